// The click of "Process": the Process run over CON1, shown on the window as it goes.
#include "db/DbError.h"
#include "process/RunDates.h"
#include "runs/ProcessRunner.h"
#include "session/Settings.h"
#include "ui/Form1.h"
#include "ui/PacedPainting.h"
#include "ui/ThreadedRun.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTextStream>
#include <algorithm>
#include <climits>
#include <optional>

namespace brenvik::ui {

namespace {

int progressValue(std::size_t count) {
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
}

// Writes each pair into Text5 and Text6 and moves the progress bar, on the window's thread, as the run on its
// own thread tells of them. The three are painted at the pace of the screen: a paint for every pair would
// take the window's thread most of its time.
class WindowProgress final : public process::ProcessObserver {
public:
    explicit WindowProgress(Form1& window)
        : window_(window)
        , painting_(std::in_place, QList<QWidget*>{window.Text5, window.Text6, window.progressBar()},
                    window.paintClock()) {}

    // Before the pairs: the step's name on the bar, painted at once.
    void stepStarted(const QString& step) override {
        QProgressBar* bar = window_.progressBar();
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setFormat(step.left(1).toUpper() + step.mid(1) + QStringLiteral("..."));
        painting_->changedNow(); // the bar's updates are held between frames: a plain repaint would not paint
    }
    void pairsListed(std::size_t total) override {
        QProgressBar* bar = window_.progressBar();
        bar->setFormat(QLatin1String(groupsFormat));
        bar->setRange(0, progressValue(total));
        bar->setValue(0);
    }
    void pairStarted(const QString& client, const QString& scrip, std::size_t, std::size_t) override {
        window_.showCurrentPair(client, scrip);
        painting_->changed();
    }
    void pairFinished(std::size_t done, std::size_t) override {
        window_.progressBar()->setValue(progressValue(done));
        painting_->changed();
    }
    // Paints the last state and lets the three update as usual again.
    void endPainting() { painting_.reset(); }

private:
    Form1& window_;
    std::optional<PacedPainting> painting_;
};

} // namespace

void Form1::Command1_Click() {
    if (processRunning_)
        return;
    const QString fromDate = file->text();
    const QString toDate = Text2->text();
    try {
        process::requireRunDates(fromDate, toDate);
    } catch (const process::RunRefused& refused) {
        messages().show(refused.message(), QString(), MessageIcon::None);
        return;
    }
    if (!CON1) {
        messages().show(QString::fromLatin1(process::notConnectedMessage), QString(), MessageIcon::Warning);
        return;
    }
    session::Engine engine = session::Engine::Described;
    try {
        engine = session::Settings::load().processEngine();
    } catch (const util::Failure& error) {
        messages().show(error.message(), QString(), MessageIcon::Warning);
        return;
    }

    // The dates, the report tag and the connection must not change under the run.
    processRunning_ = true;
    closeAfterRun_ = false;
    // What the last run left goes at once, before the first statement, which may take a while.
    setInputsEnabled(false);
    runSummary_->clear();
    runSummary_->setToolTip(QString());
    runSummary_->hide();
    Text5->clear();
    Text6->clear();
    runProgress_->setValue(0);
    runProgress_->show();
    repaint();
    const auto endRun = [this] {
        runProgress_->hide();
        runSummary_->setVisible(!runSummary_->text().isEmpty()); // a finished run's report
        setInputsEnabled(true);
        processRunning_ = false;
        runEvents_ = nullptr;
    };
    auto endRunOnUnexpectedError = qScopeGuard(endRun);

    // The run works on a thread of its own, so that the window paints and takes a close at any time; its
    // events come back to this thread, where the controls are written. What the run reads of the window is
    // copied first: the inputs are locked while it works.
    WindowProgress progress(*this);
    QueuedObserver events(*this, progress);
    runEvents_ = &events;
    runs::ProcessRequest request{
        {QStringLiteral("window process"), connectedTo_.dataSource, connectedTo_.userId},
        fromDate,
        toDate,
        engine,
        runs::reportFolderPaths(toDate)};
    request.reportTag = [tag = reportTag()] { return tag; };
    std::optional<QString> lastBuilt; // written by the run's thread only, read once it has ended
    request.statementBuilt = [&lastBuilt](const QString& sql) { lastBuilt = sql; };
    db::Connection& connection = *CON1;
    runs::ProcessOutcome outcome;
    runBesideEventLoop(*this, [&] {
        outcome = runs::runProcess(
            request, [&connection]() -> db::Connection& { return connection; }, events);
    });
    if (lastBuilt)
        SqlText = *lastBuilt;
    QString text = QLatin1String(process::successMessage);
    QString title = QStringLiteral("Message");
    MessageIcon icon = MessageIcon::Information;
    switch (outcome.ending) {
    case runs::Ending::Finished:
        showFigures(*outcome.figures);
        break;
    case runs::Ending::Stopped:
        text = QStringLiteral("The Process run was %1.").arg(outcome.stoppedText());
        title.clear();
        icon = MessageIcon::Warning;
        break;
    case runs::Ending::Failed:
        text = outcome.failure->message();
        title.clear();
        icon = MessageIcon::Warning;
        break;
    }
    const QStringList notWritten = outcome.notWritten.lines();
    for (const QString& problem : notWritten)
        QTextStream(stderr) << problem << "\n";
    rs = std::move(outcome.results); // the run's result set, as the run left it
    progress.endPainting();          // the last pair on show before any message box opens
    endRunOnUnexpectedError.dismiss();
    endRun();
    messages().show(text, title, icon);
    if (!notWritten.isEmpty())
        messages().show(notWritten.join(QLatin1Char('\n')), QString(), MessageIcon::Warning);
    if (closeAfterRun_)
        close();
}

void Form1::showFigures(const process::ProcessFigures& figures) {
    runSummary_->setText(process::figuresBrief(figures));
    runSummary_->setToolTip(process::figuresText(figures).trimmed());
}

// Closing the window during a run would pull the connection from under it: ask to stop instead (after the
// current pair, or at once where a statement can be cut: the run works on a thread of its own), and close
// once the run has ended.
void Form1::closeEvent(QCloseEvent* event) {
    if (!processRunning_) {
        event->accept();
        return;
    }
    event->ignore();
    if (!runEvents_ || runEvents_->stopAsked())
        return;
    const bool stop = askToStop_
                          ? askToStop_()
                          : QMessageBox::question(this, QCoreApplication::applicationName(),
                                                  QStringLiteral("A Process run is working. Stop it after "
                                                                 "the current group and close the window?\n"
                                                                 "A stopped run writes no archive table.")) ==
                                QMessageBox::Yes;
    if (stop && runEvents_) { // the run may have ended while the question was open
        runEvents_->requestStop();
        closeAfterRun_ = true;
        // The statement under way, and the reads beside it, end too, as for a stop signal.
        if (CON1)
            CON1->interrupt();
    }
}

} // namespace brenvik::ui
