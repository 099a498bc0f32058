// The settings file as an operator writes it: ~/.config/Brenvik/brenvik.ini, read from a home of the
// test's own.
#include "session/Settings.h"
#include "util/Failure.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace brenvik;

class TestSettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home_;

    void writeSettings(const QByteArray& lines) {
        QDir().mkpath(home_.filePath(".config/Brenvik"));
        QFile file(home_.filePath(".config/Brenvik/brenvik.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write("[database]\n" + lines) >= 0 && file.flush());
        // QSettings reads a file again only when its size or time changed: two writes of one size within
        // a second must still differ.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(++writes_),
                                 QFileDevice::FileModificationTime));
    }
    int writes_ = 0;

private slots:
    void initTestCase() {
        QVERIFY(home_.isValid());
        qputenv("HOME", QFile::encodeName(home_.path()));
        qunsetenv("XDG_CONFIG_HOME");
    }

    void dataDirectoryReadsTheHomeFolder_data() {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("directory"); // HOME stands for the home folder
        QTest::newRow("home folder alone") << QByteArray("~") << "HOME";
        QTest::newRow("below the home folder") << QByteArray("~/books") << "HOME/books";
        QTest::newRow("absolute path") << QByteArray("/srv/brenvik") << "/srv/brenvik";
        QTest::newRow("tilde inside the path") << QByteArray("/srv/~books") << "/srv/~books";
        QTest::newRow("another user's home is not guessed") << QByteArray("~broker/books") << "~broker/books";
        QTest::newRow("not set") << QByteArray() << "";
    }

    void dataDirectoryReadsTheHomeFolder() {
        QFETCH(QByteArray, setting);
        QFETCH(QString, directory);
        writeSettings(setting.isNull() ? QByteArray() : "dataDirectory=" + setting + "\n");
        QCOMPARE(session::Settings::load().dataDirectory,
                 QString(directory).replace("HOME", QDir::homePath()));
    }

    void engineSettingNamesTheEngine_data() {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("engine"); // or the message of the failure
        QTest::newRow("not set") << QByteArray() << "described";
        QTest::newRow("described") << QByteArray("described") << "described";
        QTest::newRow("bulk in another letter case") << QByteArray("Bulk") << "bulk";
        QTest::newRow("no such engine")
            << QByteArray("fast") << "The setting process/engine is \"fast\": it must be described or bulk";
        QTest::newRow("empty") << QByteArray("\"\"")
                               << "The setting process/engine is \"\": it must be described or bulk";
    }

    // A setting that names no engine is bad input, not a database failure: the command refuses it with exit
    // status 2 and the window shows the message.
    void engineSettingNamesTheEngine() {
        QFETCH(QByteArray, setting);
        QFETCH(QString, engine);
        writeSettings(setting.isNull() ? QByteArray() : "[process]\nengine=" + setting + "\n");
        try {
            const session::Engine named = session::Settings::load().processEngine();
            QCOMPARE(named == session::Engine::Bulk ? "bulk" : "described", engine);
        } catch (const util::Refusal& bad) {
            QCOMPARE(bad.message(), engine);
        }
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
