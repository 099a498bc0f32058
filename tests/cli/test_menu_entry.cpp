// The menu entry the package installs: its command line, read as a desktop environment reads it, starts
// the real window in ~/.local/share/brenvik where that folder exists (so the default data source
// VAZERIV.db is found there), else in the home folder; and the entry is valid where the validator exists.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString entryPath() {
    return QFINDTESTDATA("../../packaging/brenvik.desktop");
}

// The Exec key's arguments, unquoted as the desktop entry specification says: blanks split them outside
// double quotes; inside, a backslash escapes the next character.
QStringList execArguments() {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read the desktop entry");
    QString exec;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n'))
        if (line.startsWith("Exec="))
            exec = line.mid(5);
    QStringList arguments{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted && c == '\\' && i + 1 < exec.size())
            arguments.last() += exec[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            arguments.append(QString());
        else
            arguments.last() += c;
    }
    return arguments;
}

// Where the window the entry started works: the folder of the process once it has become brenvik.
QString windowFolder(const QString& home) {
    QTemporaryDir bin;
    QFile::link(qEnvironmentVariable("BRENVIK_BINARY"), bin.filePath("brenvik"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home);
    environment.insert("PATH", bin.path() + ':' + environment.value("PATH"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    QStringList arguments = execArguments();
    QProcess entry;
    entry.setProcessEnvironment(environment);
    entry.setWorkingDirectory("/");
    entry.start(arguments.takeFirst(), arguments);
    if (!entry.waitForStarted())
        return QStringLiteral("<not started>");
    const QString proc = QStringLiteral("/proc/%1/").arg(entry.processId());
    QString folder = QStringLiteral("<never became brenvik>");
    for (int tries = 0; tries < 600; ++tries) {
        if (QFileInfo(proc + "exe").canonicalFilePath() ==
            QFileInfo(qEnvironmentVariable("BRENVIK_BINARY")).canonicalFilePath()) {
            folder = QFileInfo(proc + "cwd").symLinkTarget();
            break;
        }
        QTest::qWait(50);
    }
    entry.kill();
    entry.waitForFinished();
    return folder;
}

} // namespace

class TestMenuEntry : public QObject {
    Q_OBJECT

private slots:
    void startsWhereTheDataSourcesAre_data() {
        QTest::addColumn<bool>("dataFolder");
        QTest::newRow("data folder made") << true;
        QTest::newRow("no data folder") << false;
    }

    void startsWhereTheDataSourcesAre() {
        QFETCH(bool, dataFolder);
        QTemporaryDir home;
        const QString data = home.filePath(".local/share/brenvik");
        if (dataFolder)
            QVERIFY(QDir().mkpath(data));
        QCOMPARE(windowFolder(home.path()), dataFolder ? data : home.path());
    }

    void theEntryIsValid() {
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QProcess validate;
        validate.start(validator, {entryPath()});
        QVERIFY(validate.waitForFinished(60000));
        const QString said =
            QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
        QVERIFY2(validate.exitCode() == 0 && said.isEmpty(), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestMenuEntry)
#include "test_menu_entry.moc"
