#pragma once

#include "db/Connection.h"
#include "db/Decimal.h"
#include "db/ResultSet.h"
#include "flagging/FlaggingContext.h"
#include "session/Connect.h"
#include "ui/DateBox.h"
#include "ui/MessageSink.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace brenvik::ui {
class QueuedObserver;
}

namespace brenvik::process {
struct ProcessFigures;
}

namespace brenvik::ui {

// The progress bar's text while the pairs are flagged.
inline constexpr char groupsFormat[] = "%v of %m groups";

// The operator window. Besides its controls it owns the shared state of the program: the one
// connection CON1, the result set rs as the last Process run left it, and SqlText, the statement most
// recently built by the run or a trade split (both handed over by the run's context). The flagging and split
// operations are offered here and run over CON1.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // Opens the connection string Connect built (db::openConnection unless set).
    using ConnectionOpener = session::ConnectionOpener;
    // Asks the operator for the database password (a masked box unless set); nullopt when they decline.
    using PasswordPrompt = session::PasswordSource;

    void setMessageSink(MessageSink& messages) { messages_ = &messages; }
    MessageSink& messages() { return *messages_; }
    void setConnectionOpener(ConnectionOpener opener) { openConnection_ = std::move(opener); }
    void setPasswordPrompt(PasswordPrompt prompt) { askPassword_ = std::move(prompt); }

    // The from-date, "-", the to-date, as the two date boxes hold them now.
    QString reportTag() const;
    flagging::FlaggingContext flaggingContext();

    flagging::FlagOutcome setBFlag(const QString& TableName, const QString& TradeDate, const QString& client,
                                   const QString& Scrip, const QString& optiontype, const QString& strike);
    void COMMSplitTrd(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                      const QString& client, const QString& SYMBOL, const QString& optiontype,
                      const QString& strike, int MULTIPLIER);
    void SplitTrd(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                  const QString& client, const QString& SYMBOL, const QString& optiontype,
                  const QString& strike);
    void CAP_SplitTrd(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                      const QString& client, const QString& SYMBOL);
    void COMMSplitTrd2(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                       const QString& client, const QString& SYMBOL, const QString& optiontype,
                       const QString& strike, int MULTIPLIER);
    void SplitTrd2(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                   const QString& client, const QString& SYMBOL, const QString& optiontype,
                   const QString& strike);
    void CAP_SplitTrd2(const QString& TableName, const QString& ROWID, const db::Decimal& QTY,
                       const QString& client, const QString& SYMBOL);
    flagging::FlagOutcome setBFlag2(const QString& TableName, const QString& client, const QString& Scrip,
                                    const QString& optiontype, const QString& strike);
    flagging::FlagOutcome cap_setBFlag2(const QString& TableName, const QString& client,
                                        const QString& Scrip);
    flagging::FlagOutcome CommsetBFlag2(const QString& TableName, const QString& client, const QString& Scrip,
                                        const QString& optiontype, const QString& strike, int MULTIPLIER);

    // Event handlers.
    void Command1_Click();
    void Command5_Click();
    void file_LostFocus();
    void Text2_LostFocus();

    // For the Process run: lock the operator's inputs while it works, and show where it is; the run
    // paints Text5, Text6 and the bar at the pace of the screen, by the paint clock (a steady clock unless
    // set).
    void setInputsEnabled(bool enabled);
    void showCurrentPair(const QString& clientCode, const QString& scrip);
    using PaintClock = std::function<qint64()>;
    void setPaintClock(PaintClock clock) { paintClock_ = std::move(clock); }
    const PaintClock& paintClock() const { return paintClock_; }
    QProgressBar* progressBar() const { return runProgress_; }
    QLabel* runSummary() const { return runSummary_; }
    bool processRunning() const { return processRunning_; }
    // Asked when the window is closed during a Process run; true stops the run after the current group, or
    // at once in a statement that can be cut (a question box unless set). The run goes on while it is
    // asked: it works on a thread of its own.
    using StopQuestion = std::function<bool()>;
    void setStopQuestion(StopQuestion question) { askToStop_ = std::move(question); }

    std::unique_ptr<db::Connection> CON1;
    db::ResultSet rs;
    QString SqlText;

    QLabel* Label2;
    QLineEdit* Text1;
    QPushButton* Command5;
    QLabel* Label3;
    QLabel* Label4;
    QLineEdit* Text5;
    QLabel* Label5;
    QLineEdit* Text6;
    QLabel* Label1;
    DateBox* file;
    DateBox* Text2;
    QPushButton* Command1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void showFigures(const process::ProcessFigures& figures);

    MessageBoxSink messageBoxes_;
    MessageSink* messages_;
    ConnectionOpener openConnection_;
    PasswordPrompt askPassword_;
    QProgressBar* runProgress_;
    QLabel* runSummary_;
    StopQuestion askToStop_;
    PaintClock paintClock_;
    bool processRunning_ = false;
    bool closeAfterRun_ = false;
    QueuedObserver* runEvents_ = nullptr; // the run's, while it works
    // The data source (as the run log names it) and user ID of CON1.
    struct ConnectedTo {
        QString dataSource;
        QString userId;
    } connectedTo_;
};

} // namespace brenvik::ui
