// The click of "Process": the Process run over CON1, shown on the window as it goes.
#include "db/DbError.h"
#include "process/RunDates.h"
#include "runs/ProcessRunner.h"
#include "session/Settings.h"
#include "ui/Form1.h"
#include "ui/PacedPainting.h"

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

// Writes each pair into Text5 and Text6, moves the progress bar, and lets the window handle its messages
// after every pair: the only moment the operator can act during a run. The three are painted at the pace
// of the screen: a paint for every pair would take most of the run's time.
class WindowProgress final : public process::ProcessObserver {
public:
    WindowProgress(Form1& window, const bool& stopAfterPair)
        : window_(window)
        , stopAfterPair_(stopAfterPair)
        , painting_(std::in_place, QList<QWidget*>{window.Text5, window.Text6, window.progressBar()},
                    window.paintClock()) {}

    // Before the pairs: the step's name on the bar, painted at once (the statement may run a while).
    void stepStarted(const QString& step) override {
        QProgressBar* bar = window_.progressBar();
        bar->setRange(0, 1);
        bar->setValue(0);
        bar->setFormat(step.left(1).toUpper() + step.mid(1) + QStringLiteral("..."));
        bar->repaint();
    }
    void pairsListed(std::size_t total) override {
        QProgressBar* bar = window_.progressBar();
        bar->setFormat(QLatin1String(pairsFormat));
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
        QCoreApplication::processEvents();
    }
    bool stopRequested() override { return stopAfterPair_; }
    // Paints the last state and lets the three update as usual again.
    void endPainting() { painting_.reset(); }

private:
    Form1& window_;
    const bool& stopAfterPair_;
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
    stopAfterPair_ = false;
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
    };
    auto endRunOnUnexpectedError = qScopeGuard(endRun);

    WindowProgress progress(*this, stopAfterPair_);
    runs::ProcessRequest request{
        {QStringLiteral("window process"), connectedTo_.dataSource, connectedTo_.userId},
        fromDate,
        toDate,
        engine,
        runs::reportFolderPaths(toDate)};
    request.reportTag = [this] { return reportTag(); };
    request.statementBuilt = [this](const QString& sql) { SqlText = sql; };
    runs::ProcessOutcome outcome = runs::runProcess(
        request, [this]() -> db::Connection& { return *CON1; }, progress);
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
// current pair, or at once where a statement can be cut), and close once the run has ended.
void Form1::closeEvent(QCloseEvent* event) {
    if (!processRunning_) {
        event->accept();
        return;
    }
    event->ignore();
    if (stopAfterPair_)
        return;
    const bool stop = askToStop_
                          ? askToStop_()
                          : QMessageBox::question(this, QCoreApplication::applicationName(),
                                                  QStringLiteral("A Process run is working. Stop it after "
                                                                 "the current pair and close the window?\n"
                                                                 "A stopped run writes no archive table.")) ==
                                QMessageBox::Yes;
    if (stop) {
        stopAfterPair_ = true;
        closeAfterRun_ = true;
        // The statement under way, and the reads beside it, end too, as for a stop signal.
        if (CON1)
            CON1->interrupt();
    }
}

} // namespace brenvik::ui
