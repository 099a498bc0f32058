// The bash completion that the package installs, run by bash against the built program: commands,
// a command's options, and files for the options that take a file.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The words bash hands the completion for a command line typed up to its end ("" is a new word), and the
// words it offers back.
// The ODBC data sources are those of the user file odbcIni; there are no system ones.
QStringList complete(const QString& line, const QString& workDir = QDir::currentPath(),
                     const QString& odbcIni = QStringLiteral("/nonexistent/odbc.ini")) {
    // Empty parts are kept, so a trailing space yields a new word: "brenvik process --from "
    // becomes four words, the last one empty, and COMP_CWORD is 3.
    QStringList words = line.split(' ');
    words[0] = qEnvironmentVariable("BRENVIK_BINARY");
    QString script = QStringLiteral("source \"$1\"; COMP_WORDS=(");
    // Single quotes keep bash from expanding a word, and keep the empty word as an element of its
    // own. A word must therefore hold no single quote itself.
    for (const QString& word : words)
        script += QLatin1Char('\'') + word + QStringLiteral("' ");
    // With nothing to offer, printf still prints one blank line; it is dropped when the output is
    // split, so the result is an empty list.
    script += QStringLiteral("); COMP_CWORD=%1; _brenvik; printf '%s\\n' \"${COMPREPLY[@]}\"")
                  .arg(words.size() - 1);
    QProcess bash;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ODBCINI"), odbcIni);
    environment.insert(QStringLiteral("ODBCSYSINI"), QStringLiteral("/nonexistent"));
    bash.setProcessEnvironment(environment);
    bash.setWorkingDirectory(workDir);
    // After -c and the script, the next argument becomes $0 and the one after it $1, the
    // completion file that the script sources.
    bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral("bash"),
                                        QFINDTESTDATA("../../packaging/brenvik.bash-completion")});
    if (!bash.waitForFinished(60000))
        qFatal("bash did not finish");
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Sorted by character code, so expected lists must be too: dashes before letters, and capitals
    // before small letters, as VAZERIV before archive.
    offered.sort();
    return offered;
}

} // namespace

class TestBashCompletion : public QObject {
    Q_OBJECT

private slots:
    void offersWhatFits_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("commands") << "brenvik " << QStringList{"--help", "--version",      "check",
                                                               "demo",   "flag-commodity", "flag-derivatives",
                                                               "help",   "process",        "runs",
                                                               "verify"};
        QTest::newRow("command begun") << "brenvik flag-d" << QStringList{"flag-derivatives"};
        QTest::newRow("after help") << "brenvik help pr" << QStringList{"process"};
        QTest::newRow("option begun") << "brenvik process --fr" << QStringList{"--from"};
        QTest::newRow("option of another command")
            << "brenvik flag-commodity --mul" << QStringList{"--multiplier"};
        // The row above shows that flag-commodity has this option; here the same beginning finds
        // nothing, because process lacks it.
        QTest::newRow("option not of this command") << "brenvik process --mul" << QStringList{};
        QTest::newRow("options named in the help's text too, offered once")
            << "brenvik flag-derivatives --ta" << QStringList{"--table", "--tag-from", "--tag-to"};
        // The value is not a file, so nothing is offered, not even the names in the working
        // directory.
        QTest::newRow("value of a date") << "brenvik process --from " << QStringList{};
    }

    void offersWhatFits() {
        QFETCH(QString, line);
        QFETCH(QStringList, offered);
        QCOMPARE(complete(line), offered);
    }

    void offersFilesForFileOptions() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const char* name : {"books.db", "notes.txt"}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(folder.path()).mkdir("archive"));
        // notes.txt is left out because it is no database file, while the folder stays, as a
        // database may lie inside it.
        QCOMPARE(complete("brenvik process --data-source ", folder.path()),
                 (QStringList{"archive", "books.db"}));
        QFile odbcIni(folder.filePath("odbc.ini"));
        QVERIFY(odbcIni.open(QIODevice::WriteOnly));
        odbcIni.write("[VAZERIV]\nDriver = Oracle\n");
        // Closing writes the buffered text out before bash, another process, reads the file.
        odbcIni.close();
        QCOMPARE(complete("brenvik flag-derivatives --data-source ", folder.path(), odbcIni.fileName()),
                 (QStringList{"VAZERIV", "archive", "books.db"}));
        // A trace may be any file, so notes.txt and the odbc.ini made above now appear as well.
        QCOMPARE(complete("brenvik process --trace ", folder.path()),
                 (QStringList{"archive", "books.db", "notes.txt", "odbc.ini"}));
    }
};

QTEST_GUILESS_MAIN(TestBashCompletion)
#include "test_bash_completion.moc"
