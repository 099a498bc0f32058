// The systemd units the package ships for scheduled runs: the service's command line, expanded from the
// example configurations as systemd expands it, runs the real binary over the days its relative dates
// name; the password reaches it as a credential file, never on its command line; systemd itself accepts
// the units and the timers' calendars.
#include "process/TradeMaster.h"
#include "support/BrenvikProcess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace brenvik;

namespace {

QString unitFolder() {
    return QFINDTESTDATA("../../packaging/systemd");
}

// Stops the whole test program when a file cannot be read: QVERIFY returns from its function
// without a value, so it cannot be used in one that returns a string.
QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

// The value of every "KEY=value" line of a unit or environment file with that key, in order.
QStringList valuesOf(const QString& text, const QString& key) {
    QStringList values;
    // The '=' belongs to the prefix, so the key Unit does not match a longer key that begins with
    // it. Without a match the list is empty, and callers that use value(0) get an empty string.
    for (const QString& line : text.split('\n'))
        if (line.startsWith(key + '='))
            values.append(line.mid(key.size() + 1));
    return values;
}

// ExecStart as systemd expands it: ${NAME} is one word, $NAME splits at blanks.
QStringList expanded(const QString& execStart, const QString& environmentFile) {
    QStringList words;
    for (const QString& word : execStart.split(' ', Qt::SkipEmptyParts)) {
        // Both patterns cover the whole word, so a variable inside a longer word stays as written.
        // For a value 'a b', ${NAME} gives one word and $NAME two; for an empty value, ${NAME}
        // still gives one empty word and $NAME none.
        const QRegularExpressionMatch whole = QRegularExpression("^\\$\\{(\\w+)\\}$").match(word);
        const QRegularExpressionMatch split = QRegularExpression("^\\$(\\w+)$").match(word);
        if (whole.hasMatch())
            words.append(valuesOf(environmentFile, whole.captured(1)).value(0));
        else if (split.hasMatch())
            words += valuesOf(environmentFile, split.captured(1)).value(0).split(' ', Qt::SkipEmptyParts);
        else
            words.append(word);
    }
    return words;
}

QString day(const QDate& date) {
    return date.toString(QStringLiteral("dd-MM-yyyy"));
}

} // namespace

class TestScheduledUnits : public QObject {
    Q_OBJECT

private slots:
    void theServiceRunsTheExampleConfigurations_data() {
        QTest::addColumn<QString>("configuration");
        QTest::addColumn<QString>("period");
        const QDate today = QDate::currentDate();
        // Counting from the first of the month copes with months of different length: on
        // 15-03-2022 the monthly period is 01-02-2022 to 28-02-2022, and the nightly one
        // 14-03-2022 to 14-03-2022.
        const QDate firstOfMonth(today.year(), today.month(), 1);
        QTest::newRow("nightly") << "nightly.conf"
                                 << day(today.addDays(-1)) + " to " + day(today.addDays(-1));
        QTest::newRow("monthly") << "monthly.conf"
                                 << day(firstOfMonth.addMonths(-1)) + " to " + day(firstOfMonth.addDays(-1));
    }

    void theServiceRunsTheExampleConfigurations() {
        QFETCH(QString, configuration);
        QFETCH(QString, period);
        const QString service = readText(unitFolder() + "/brenvik-process@.service");
        QString environmentFile = readText(unitFolder() + '/' + configuration);
        test::TestDatabase database;
        // The tables hold a client but no trades: the run must succeed over a period with nothing
        // in it.
        test::createTradeTables(database, {"A1"});
        // Multiline mode lets ^ and $ match at each line, so just this setting is replaced and the
        // rest of the example stays as shipped.
        environmentFile.replace(QRegularExpression("^DATA_SOURCE=.*$", QRegularExpression::MultilineOption),
                                "DATA_SOURCE=" + database.path());

        QStringList command = expanded(valuesOf(service, "ExecStart").value(0), environmentFile);
        QCOMPARE(command.takeFirst(), QStringLiteral("/usr/bin/brenvik"));
        for (const QString& word : command)
            QVERIFY2(!word.contains("password", Qt::CaseInsensitive), qPrintable(word));
        QTemporaryDir credentials;
        QFile password(credentials.filePath("password"));
        QVERIFY(password.open(QIODevice::WriteOnly)); // the embedded database takes none: left empty
        password.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A password inherited from the tester's environment is taken out, so that the variable
        // set next is what points the run to one.
        environment.remove("BRENVIK_PASSWORD");
        environment.insert("BRENVIK_PASSWORD_FILE", password.fileName());
        environment.insert("XDG_STATE_HOME", credentials.path());
        const test::BrenvikRun run = test::runBrenvik(command, environment);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith("Period: " + period + "\n"), qPrintable(run.out));
    }

    // The password is a credential read from a file: systemd hands it over, the command line never has it.
    void thePasswordIsACredential() {
        const QString service = readText(unitFolder() + "/brenvik-process@.service");
        // %i is the instance name, so brenvik-process@nightly reads nightly.password. systemd puts
        // the copy under the credential id 'password' in a folder that %d names, which is why the
        // environment line below ends in /password.
        QCOMPARE(valuesOf(service, "LoadCredential"), QStringList{"password:/etc/brenvik/%i.password"});
        QVERIFY(valuesOf(service, "Environment").contains("BRENVIK_PASSWORD_FILE=%d/password"));
        // The '=' right after the name keeps BRENVIK_PASSWORD_FILE= from matching.
        QVERIFY(!service.contains("BRENVIK_PASSWORD="));
    }

    void systemdAcceptsTheUnits() {
        const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
        if (analyze.isEmpty())
            QSKIP("systemd-analyze is not installed");
        QTemporaryDir folder;
        for (const char* name :
             {"brenvik-process@.service", "brenvik-nightly@.timer", "brenvik-monthly@.timer"}) {
            QString text = readText(unitFolder() + '/' + name);
            // systemd-analyze checks that the program of ExecStart exists, and the package need
            // not be installed where the tests run.
            text.replace("/usr/bin/brenvik", qEnvironmentVariable("BRENVIK_BINARY"));
            // Closed at the end of each pass, so the text is written out before systemd-analyze
            // reads it.
            QFile copy(folder.filePath(name));
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write(text.toUtf8());
        }
        QProcess verify;
        verify.setWorkingDirectory(folder.path());
        verify.start(analyze, {"verify", "--man=no", "brenvik-process@nightly.service",
                               "brenvik-nightly@nightly.timer", "brenvik-monthly@monthly.timer"});
        QVERIFY(verify.waitForFinished(60000));
        const QString said =
            QString::fromUtf8(verify.readAllStandardError() + verify.readAllStandardOutput());
        // Warnings can come with exit code 0, so any output at all fails the test.
        QVERIFY2(verify.exitCode() == 0 && said.isEmpty(), qPrintable(said));
    }

    void theTimersFireWhenTheyShould_data() {
        QTest::addColumn<QString>("timer");
        QTest::addColumn<QString>("normalised");
        QTest::newRow("nightly") << "brenvik-nightly@.timer"
                                 << "*-*-* 02:00:00";
        QTest::newRow("monthly") << "brenvik-monthly@.timer"
                                 << "*-*-01 03:00:00";
    }

    void theTimersFireWhenTheyShould() {
        QFETCH(QString, timer);
        QFETCH(QString, normalised);
        const QString text = readText(unitFolder() + '/' + timer);
        // The timer hands its own instance name on, so brenvik-nightly@x starts brenvik-process@x.
        QCOMPARE(valuesOf(text, "Unit"), QStringList{"brenvik-process@%i.service"});
        const QStringList calendar = valuesOf(text, "OnCalendar");
        QCOMPARE(calendar.size(), 1);
        const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
        // The checks above need no systemd tool, so they have run before the test is skipped.
        if (analyze.isEmpty())
            QSKIP("systemd-analyze is not installed");
        QProcess parse;
        parse.start(analyze, {"calendar", calendar.first()});
        QVERIFY(parse.waitForFinished(60000));
        QCOMPARE(parse.exitCode(), 0);
        // Comparing the normalised form makes the check independent of how the calendar is written
        // in the unit.
        QVERIFY2(QString::fromUtf8(parse.readAllStandardOutput()).contains("Normalized form: " + normalised),
                 qPrintable(calendar.first()));
    }
};

QTEST_GUILESS_MAIN(TestScheduledUnits)
#include "test_scheduled_units.moc"
