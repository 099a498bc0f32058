/*
 * Gives the headless commands their shared steps: parsing options, connecting with an optional
 * trace, reporting failures and drawing progress on stderr. The parsing helpers print their own
 * message and return a status, false or an empty optional, so a caller only has to stop. A
 * ProgressLine redraws a single terminal line, and finish or interrupt must close it before other
 * text goes to stderr.
 */
#include "cli/Common.h"

#include "cli/Commands.h"
#include "db/ConnectionString.h"
#include "db/DataSource.h"
#include "db/Settings.h"
#include "process/RunDates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace brenvik::cli {

namespace {

// Talks to the controlling terminal rather than stdin and stdout, so the prompt works while those
// are redirected. Returns an empty password when there is no such terminal, as in a scheduled job.
QString promptPassword(const QString& dataSource) {
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty)
        return {};
    std::fprintf(tty, "Password for %s: ", dataSource.toLocal8Bit().constData());
    // The stream is open for both writing and reading, and C requires a flush between the two. It
    // also makes the prompt appear before the wait.
    std::fflush(tty);
    termios saved{};
    const int fd = fileno(tty);
    const bool haveTerminal = tcgetattr(fd, &saved) == 0;
    if (haveTerminal) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH drops what was typed before the echo went off, so only keys pressed after this
        // point enter the password.
        tcsetattr(fd, TCSAFLUSH, &silent);
    }
    QByteArray line;
    // c is an int so that EOF stays distinct from the byte 0xFF. End of input ends the password
    // just as Enter does.
    for (int c; (c = std::fgetc(tty)) != EOF && c != '\n';)
        line.append(static_cast<char>(c));
    // The saved settings must go back before the terminal is closed, or the user's shell would be
    // left without echo.
    if (haveTerminal)
        tcsetattr(fd, TCSAFLUSH, &saved);
    // The user's Enter was not echoed, so the line is ended here.
    std::fprintf(tty, "\n");
    std::fclose(tty);
    const QString password = QString::fromLocal8Bit(line);
    line.fill('\0');
    return password;
}

// Rounds to whole seconds first, then picks the form: 89.6 becomes 90 and gives "1m30s", 3725
// gives "1h02m" with the seconds dropped, and 3599.5 already counts as an hour, "1h00m".
QString formatSeconds(double seconds) {
    const qint64 s = static_cast<qint64>(seconds + 0.5);
    return s >= 3600 ? QStringLiteral("%1h%2m").arg(s / 3600).arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1m%2s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

void addConnectionOptions(QCommandLineParser& parser) {
    parser.addOption(
        {QStringLiteral("data-source"),
         QStringLiteral("The data source: an ODBC data source name, or an embedded database file "
                        "(NAME.db in the data directory, or a path)."),
         QStringLiteral("NAME")});
    parser.addOption({QStringLiteral("user"),
                      QStringLiteral("Database user ID (default: the setting, SYSADM)."),
                      QStringLiteral("ID")});
    parser.addOption({QStringLiteral("trace"),
                      QStringLiteral("Write every statement sent to FILE, one JSON string per line."),
                      QStringLiteral("FILE")});
}

// Returns the status to end with, or nothing when the command should go on. The caller must have
// added its options before, as the help text and the parse depend on them.
std::optional<int> parseArguments(QCommandLineParser& parser, const QString& command,
                                  const QStringList& args) {
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    // parse, unlike QCommandLineParser::process, does not exit the program on an error, so the
    // status stays ours. It skips the first string as the program name, which is why one is put in
    // front.
    if (!parser.parse(QStringList{QStringLiteral("brenvik ") + command} + args))
        return reportBadInput(parser.errorText() +
                              QStringLiteral("\nRun \"brenvik %1 --help\".").arg(command));
    // Help comes before the check for stray arguments, so a command line with both still prints
    // the help. An unknown option has already ended the parse with an error.
    if (parser.isSet(help)) {
        // Qt names only the program in its usage line; name the command too.
        QString text = parser.helpText();
        const qsizetype endOfFirstLine = text.indexOf(QLatin1Char('\n'));
        text.replace(0, endOfFirstLine, QStringLiteral("Usage: brenvik %1 [options]").arg(command));
        QTextStream(stdout) << text;
        return exitSuccess;
    }
    if (!parser.positionalArguments().isEmpty())
        return reportBadInput(
            QStringLiteral("Unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
    return std::nullopt;
}

bool requireOptions(const QCommandLineParser& parser, const QStringList& names) {
    for (const QString& name : names) {
        // An option that is absent and one given an empty value look the same here, and both count
        // as missing.
        if (parser.value(name).isEmpty()) {
            reportBadInput(QStringLiteral("Missing --%1").arg(name));
            return false;
        }
    }
    return true;
}

// An absent option passes, so the caller decides whether the date is needed. One that is given
// must be a valid run date, even if its text is empty.
bool requireRunDateOption(const QCommandLineParser& parser, const QString& name) {
    const QString text = parser.value(name);
    if (!parser.isSet(name) || process::isRunDate(text))
        return true;
    reportBadInput(QStringLiteral("%1: --%2 \"%3\" is not a day written DD-MM-YYYY")
                       .arg(QLatin1String(process::invalidDateMessage), name, text));
    return false;
}

void addEngineOption(QCommandLineParser& parser) {
    parser.addOption({QStringLiteral("engine"),
                      QStringLiteral("described (the statements group by group) or bulk (one ordered read, "
                                     "prepared writes in batches); default: the setting process/engine, "
                                     "else described."),
                      QStringLiteral("ENGINE")});
}

// The option wins over the setting, which is not even loaded when the option is given. An empty
// result means that the message is already printed.
std::optional<db::Engine> engineOption(const QCommandLineParser& parser) {
    if (parser.isSet(QStringLiteral("engine"))) {
        const QString name = parser.value(QStringLiteral("engine"));
        if (const auto engine = db::engineNamed(name))
            return engine;
        reportBadInput(QStringLiteral("--engine \"%1\" must be described or bulk").arg(name));
        return std::nullopt;
    }
    try {
        return db::Settings::load().processEngine();
    } catch (const db::DbError& error) {
        reportBadInput(error.message());
        return std::nullopt;
    }
}

TraceFile::TraceFile(const QString& path)
    : file_(path) {
    // Truncate drops the trace of an earlier run with the same path.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw db::DbError(
            QStringLiteral("Cannot write the trace file %1: %2").arg(path, file_.errorString()));
}

void TraceFile::write(const QString& sql) {
    // A one-element JSON array without its brackets is the JSON string of the text.
    const QByteArray array = QJsonDocument(QJsonArray{sql}).toJson(QJsonDocument::Compact);
    // For the text select 1 the array is ["select 1"], 12 bytes, and mid(1, 10) leaves "select 1"
    // with its quotes. Line breaks in a statement are escaped by JSON, so each statement stays on
    // one line.
    file_.write(array.mid(1, array.size() - 2));
    file_.write("\n");
    // Flushed per statement, so the last one sent is in the file even if the program dies while it
    // runs.
    file_.flush();
}

CommandConnection connect(const QCommandLineParser& parser) {
    const db::Settings settings = db::Settings::load();
    const QString dataSource = parser.value(QStringLiteral("data-source"));
    const QString userId =
        parser.isSet(QStringLiteral("user")) ? parser.value(QStringLiteral("user")) : settings.userId;
    QString password = db::passwordFromEnvironment();
    const auto resolved = db::resolveDataSource(dataSource.trimmed(), settings.dataDirectoryOrCurrent());
    // The terminal is asked only for an ODBC source with no password in the environment. An
    // embedded file opens without a question.
    if (password.isEmpty() && resolved.kind == db::ResolvedDataSource::Kind::Odbc)
        password = promptPassword(dataSource.trimmed());

    CommandConnection result;
    if (parser.isSet(QStringLiteral("trace")))
        result.trace = std::make_unique<TraceFile>(parser.value(QStringLiteral("trace")));
    result.connection = db::openConnection(db::buildConnectionString(userId, password, dataSource),
                                           settings.dataDirectoryOrCurrent());
    password.fill(QLatin1Char('\0'));
    if (result.trace)
        result.connection->setTraceHook(
            [trace = result.trace.get()](const QString& sql) { trace->write(sql); });
    return result;
}

int reportFailure(const db::DbError& error) {
    QTextStream(stderr) << error.message() << "\n";
    return exitDatabaseFailure;
}

int reportBadInput(const QString& message) {
    QTextStream(stderr) << message << "\n";
    return exitBadInput;
}

bool ProgressLine::shown() {
    return isatty(STDERR_FILENO) == 1;
}

ProgressLine::ProgressLine(QString what, qint64 total)
    : what_(std::move(what))
    , total_(total)
    , enabled_(shown()) {
    clock_.start();
}

void ProgressLine::update(qint64 done) {
    if (!enabled_)
        return;
    const qint64 now = clock_.elapsed();
    // At most one redraw in 200 ms, so fast work is not slowed by the terminal. The last count is
    // exempt and is drawn at once.
    if (now - lastDrawMs_ < 200 && done < total_)
        return;
    lastDrawMs_ = now;
    draw(done);
}

void ProgressLine::finish() {
    if (!enabled_)
        return;
    // Draws the full total unless it is already on screen, so a finished run does not end on a
    // throttled, older count.
    if (drawn_ != total_)
        draw(total_);
    std::fputs("\n", stderr);
    std::fflush(stderr);
    drawn_ = -1;
}

// Ends the line where it stands, so an error message starts on a line of its own. A negative
// drawn_ means no line is open, which also makes a second call, or one after finish, do nothing.
void ProgressLine::interrupt() {
    if (!enabled_ || drawn_ < 0)
        return;
    std::fputs("\n", stderr);
    std::fflush(stderr);
    drawn_ = -1;
}

// The rate is the average since construction: 500 of 2000 after 10 s is 50/s, and the other 1500
// take 30 s, shown as "0m30s". While the rate is 0 a "?" stands in for the division. The carriage
// return goes back to the line's start, and the closing escape clears what a longer earlier text
// left behind.
void ProgressLine::draw(qint64 done) {
    const double seconds = static_cast<double>(clock_.elapsed()) / 1000.0;
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    const QString left =
        rate > 0 ? formatSeconds(static_cast<double>(total_ - done) / rate) : QStringLiteral("?");
    const QString line = QStringLiteral("\r%1 %2 of %3, %4/s, %5 left\x1b[K")
                             .arg(what_)
                             .arg(done)
                             .arg(total_)
                             .arg(rate, 0, 'f', 0)
                             .arg(left);
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    drawn_ = done;
}

} // namespace brenvik::cli
