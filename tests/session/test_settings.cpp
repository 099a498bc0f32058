// The settings file as an operator writes it: ~/.config/Brenvik/brenvik.ini, read from a home of the
// test's own.
#include "session/Settings.h"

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
        file.write("[database]\n" + lines);
    }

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
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
