#include "support/PostgresServer.h"

#include "db/Quoting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QVersionNumber>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace brenvik::test {

namespace {

[[noreturn]] void fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// The newest /usr/lib/postgresql/<version>/bin that holds the server programs (Debian's layout).
QString findServerBinaries() {
    QString best;
    QVersionNumber bestVersion;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (QFile::exists(bin + QStringLiteral("/initdb")) &&
            QFile::exists(bin + QStringLiteral("/pg_ctl")) && number > bestVersion) {
            best = bin;
            bestVersion = number;
        }
    }
    if (best.isEmpty())
        fail(QStringLiteral(
            "The ODBC tests need a real PostgreSQL server, but initdb and pg_ctl were not found "
            "under /usr/lib/postgresql/*/bin. Install the packages postgresql and "
            "odbc-postgresql (bash scripts/install-deps.sh)."));
    return best;
}

QString findPsqlOdbcDriver() {
    for (const char* path :
         {"/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so", "/usr/lib/aarch64-linux-gnu/odbc/psqlodbcw.so",
          "/usr/lib/odbc/psqlodbcw.so", "/usr/lib64/psqlodbcw.so"}) {
        if (QFile::exists(QLatin1String(path)))
            return QLatin1String(path);
    }
    // Else ask the system's driver list where the PostgreSQL Unicode driver lives.
    QProcess odbcinst;
    odbcinst.start(QStringLiteral("odbcinst"), {QStringLiteral("-q"), QStringLiteral("-d"),
                                                QStringLiteral("-n"), QStringLiteral("PostgreSQL Unicode")});
    if (odbcinst.waitForFinished(10000)) {
        for (const QString& line :
             QString::fromUtf8(odbcinst.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Driver"), Qt::CaseInsensitive) &&
                line.contains(QLatin1Char('='))) {
                const QString path = line.section(QLatin1Char('='), 1).trimmed();
                if (QFile::exists(path))
                    return path;
            }
        }
    }
    fail(QStringLiteral(
        "The ODBC tests need Debian's PostgreSQL ODBC driver (psqlodbcw.so), which was not found. "
        "Install the package odbc-postgresql (bash scripts/install-deps.sh)."));
}

// A port nobody listens on now: the kernel picks one for a socket bound to port 0.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        fail(QStringLiteral("Cannot open a socket to find a free port"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!ok)
        fail(QStringLiteral("Cannot find a free port on 127.0.0.1"));
    return ntohs(address.sin_port);
}

// Random letters and digits around the characters that OLE DB and ODBC connection strings and SQL treat
// specially, so that a successful login proves every layer passes the password on untouched.
QString generatePassword() {
    static const QString alphabet =
        QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 20; ++i)
        password += alphabet[QRandomGenerator::system()->bounded(alphabet.size())];
    return password.left(10) + QStringLiteral(";}{=\"' ") + password.mid(10);
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

void writeFile(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        fail(QStringLiteral("Cannot write %1").arg(path));
}

} // namespace

PostgresServer::PostgresServer()
    : dir_(QDir::tempPath() + QStringLiteral("/brenvik-pg-XXXXXX")) {
    binDir_ = findServerBinaries();
    driverPath_ = findPsqlOdbcDriver();
    if (!dir_.isValid())
        fail(QStringLiteral("Cannot create a temporary folder for the PostgreSQL server"));
    dataDir_ = dir_.filePath(QStringLiteral("data"));
    password_ = generatePassword();
    handFolderToServer();
    startWatchdog();
    initialise();
    start();
    try {
        setPassword();
        defineDataSources();
    } catch (...) {
        stop(); // the destructor does not run for an object whose constructor threw
        throw;
    }
}

PostgresServer::~PostgresServer() {
    stop();
    const auto restore = [](const char* name, const std::optional<QByteArray>& saved) {
        if (saved)
            qputenv(name, *saved);
        else
            qunsetenv(name);
    };
    restore("ODBCSYSINI", savedOdbcSysIni_);
    restore("ODBCINI", savedOdbcIni_);
}

namespace {

// Runs one server program, as the postgres system user when we are root. Its output goes into the
// error only when 'showOutput' is set: the step that sets the password must not echo it.
QString runServerProgram(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                         bool showOutput = true) {
    QString executable = program;
    QStringList args = arguments;
    if (runningAsRoot()) {
        const QString runuser = QStandardPaths::findExecutable(
            QStringLiteral("runuser"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
        if (runuser.isEmpty())
            fail(QStringLiteral("runuser (util-linux) is needed to start PostgreSQL as the postgres user"));
        args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} +
               arguments;
        executable = runuser;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(executable, args);
    if (!process.waitForStarted(10000))
        fail(QStringLiteral("Cannot start %1").arg(program));
    process.write(input);
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(120000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString message = QStringLiteral("%1 failed").arg(QFileInfo(program).fileName());
        if (showOutput)
            message += QStringLiteral(":\n") + QString::fromLocal8Bit(process.readAll());
        fail(message);
    }
    return QString::fromLocal8Bit(process.readAll());
}

} // namespace

void PostgresServer::handFolderToServer() {
    if (runningAsRoot()) {
        const passwd* postgres = ::getpwnam("postgres");
        if (!postgres)
            fail(QStringLiteral("The system user postgres is missing: install the package postgresql"));
        if (::chown(QFile::encodeName(dir_.path()).constData(), postgres->pw_uid, postgres->pw_gid) != 0)
            fail(QStringLiteral("Cannot hand %1 to the postgres user").arg(dir_.path()));
    }
}

void PostgresServer::initialise() {
    // Local (socket) logins are trusted only to set the password; the socket lives in the private folder.
    runServerProgram(binDir_ + QStringLiteral("/initdb"),
                     {QStringLiteral("-D"), dataDir_, QStringLiteral("-U"), user_, QStringLiteral("-E"),
                      QStringLiteral("UTF8"), QStringLiteral("--locale=C"), QStringLiteral("--no-sync"),
                      QStringLiteral("--auth-local=trust"), QStringLiteral("--auth-host=scram-sha-256")});
}

void PostgresServer::start() {
    port_ = freeLoopbackPort();
    const QString options =
        QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(port_).arg(dir_.path());
    runServerProgram(binDir_ + QStringLiteral("/pg_ctl"),
                     {QStringLiteral("-D"), dataDir_, QStringLiteral("-l"),
                      dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"), QStringLiteral("-t"),
                      QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")});
    running_ = true;
}

// A test program that crashes or is killed by a time-out never reaches the destructor. A detached
// shell waits for this process to end and then stops the server and removes its folder, so no server
// or folder outlives its test program; after a normal end it finds nothing left to do.
void PostgresServer::startWatchdog() {
    QStringList stop{
        binDir_ + QStringLiteral("/pg_ctl"), QStringLiteral("-D"),  dataDir_, QStringLiteral("-m"),
        QStringLiteral("immediate"),         QStringLiteral("stop")};
    if (runningAsRoot())
        stop = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("postgres"),
                           QStringLiteral("--")} +
               stop;
    QProcess watchdog;
    watchdog.setProgram(QStringLiteral("/bin/sh"));
    watchdog.setArguments(
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("dir=$1; shift; while kill -0 \"$0\" 2>/dev/null; do sleep 1; done; "
                                   "\"$@\"; rm -rf \"$dir\""),
                    QString::number(QCoreApplication::applicationPid()), dir_.path()} +
        stop);
    watchdog.setStandardInputFile(QProcess::nullDevice());
    watchdog.setStandardOutputFile(QProcess::nullDevice());
    watchdog.setStandardErrorFile(QProcess::nullDevice());
    if (!watchdog.startDetached())
        fail(QStringLiteral("Cannot start the watchdog that stops the PostgreSQL server"));
}

void PostgresServer::setPassword() {
    // The statement travels on psql's standard input, so the password shows in no process list.
    const QString sql = QStringLiteral("ALTER ROLE %1 PASSWORD '%2';\n").arg(user_, db::quoted(password_));
    runServerProgram(binDir_ + QStringLiteral("/psql"),
                     {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                      QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), dir_.path(),
                      QStringLiteral("-p"), QString::number(port_), QStringLiteral("-U"), user_,
                      QStringLiteral("-d"), QStringLiteral("postgres")},
                     sql.toUtf8(), false);
}

void PostgresServer::defineDataSources() {
    const QString driverName = QStringLiteral("Brenvik PostgreSQL Unicode");
    writeFile(dir_.filePath(QStringLiteral("odbcinst.ini")),
              QStringLiteral("[%1]\nDriver = %2\n").arg(driverName, driverPath_));
    // No user or password here: they travel in the connection string.
    const auto dataSource = [&](const QString& name) {
        return QStringLiteral("[%1]\nDriver = %2\nServername = 127.0.0.1\nPort = %3\nDatabase = postgres\n"
                              "SSLmode = disable\n\n")
            .arg(name, driverName)
            .arg(port_);
    };
    writeFile(dir_.filePath(QStringLiteral("odbc.ini")), dataSource(systemDataSource_));
    const QString userIni = dir_.filePath(QStringLiteral("user-odbc.ini"));
    writeFile(userIni, dataSource(userDataSource_));
    const auto saved = [](const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    };
    savedOdbcSysIni_ = saved("ODBCSYSINI");
    savedOdbcIni_ = saved("ODBCINI");
    qputenv("ODBCSYSINI", QFile::encodeName(dir_.path()));
    qputenv("ODBCINI", QFile::encodeName(userIni));
}

void PostgresServer::stop() {
    if (!running_)
        return;
    running_ = false;
    try {
        runServerProgram(binDir_ + QStringLiteral("/pg_ctl"),
                         {QStringLiteral("-D"), dataDir_, QStringLiteral("-m"), QStringLiteral("immediate"),
                          QStringLiteral("-w"), QStringLiteral("stop")});
    } catch (const std::exception&) {
        // The folder goes anyway; a server left behind loses its files and stops on its own.
    }
}

} // namespace brenvik::test
