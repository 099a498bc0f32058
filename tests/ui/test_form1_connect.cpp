// Connect on a real embedded database, and "Process" without a connection.
#include "db/ConnectionString.h"
#include "db/DataSource.h"
#include "db/DbError.h"
#include "support/PostgresServer.h"
#include "support/RecordingMessages.h"
#include "support/TestDatabase.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using brenvik::test::RecordingMessages;
using brenvik::test::TestDatabase;
using brenvik::ui::Form1;
namespace db = brenvik::db;

namespace {

// A window whose boxes are recorded, which remembers the connection strings it opened with and whether
// the previous connection was already gone at that moment.
struct ConnectFixture {
    ConnectFixture() {
        window.setMessageSink(messages);
        // The prompt answers as a Cancel would and notes that it was asked; an embedded database
        // must connect without it.
        window.setPasswordPrompt([this](const QString&, const QString&) {
            prompted = true;
            return std::optional<QString>();
        });
        // Notes the string and whether CON1 still holds a connection before the real open, so the
        // window's order of release and open can be checked.
        window.setConnectionOpener(
            [this](const QString& connectionString, const db::ResolvedDataSource& source) {
                connectionStrings << connectionString;
                heldWhenOpening << bool(window.CON1);
                return db::openConnection(connectionString, source);
            });
        window.show();
    }

    void connect(const QString& dataSource) {
        window.Text1->setText(dataSource);
        QTest::mouseClick(window.Command5, Qt::LeftButton);
    }

    RecordingMessages messages;
    Form1 window;
    QStringList connectionStrings;
    QList<bool> heldWhenOpening;
    bool prompted = false;
};

// What the database layer itself says about a data source the window cannot open.
QString databaseError(const QString& dataSource) {
    // Opening the same data source here takes the expected text from the database layer instead of
    // repeating its wording. Only a Refusal is turned into text. An empty result means that the
    // open succeeded, which the caller must rule out.
    try {
        db::openConnection(db::buildConnectionString(QStringLiteral("SYSADM"), QString(), dataSource),
                           QDir::currentPath());
    } catch (const brenvik::util::Refusal& error) {
        return error.message();
    }
    return QString();
}

} // namespace

class TestForm1Connect : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QApplication::setApplicationName(QStringLiteral("Brenvik"));
        // Moves the standard paths to a test location, away from the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        // A password set in the developer's shell must not change the outcome.
        qunsetenv("BRENVIK_PASSWORD");
    }

    void connectOpensTheTypedDatabase() {
        TestDatabase database;
        // This row is written through another connection to the same file, so reading it back
        // through CON1 shows that the typed path was opened.
        database.run({QStringLiteral("CREATE TABLE SYSADM.PROBE (X VARCHAR2(10))"),
                      QStringLiteral("INSERT INTO SYSADM.PROBE (X) VALUES ('here')")});
        ConnectFixture fixture;
        fixture.connect(database.path());

        QVERIFY(fixture.messages.boxes.empty());
        QVERIFY(!fixture.prompted);
        QCOMPARE(fixture.window.Label3->text(), QStringLiteral("Database Connected..."));
        QCOMPARE(fixture.window.Label3->toolTip(), QStringLiteral("embedded database ") + database.path());
        QCOMPARE(fixture.window.windowTitle(), QStringLiteral("Form1"));
        QVERIFY(fixture.window.CON1);
        db::ResultSet rows = fixture.window.CON1->query(QStringLiteral("SELECT X FROM SYSADM.PROBE"));
        QCOMPARE(rows.field(0).toText(), QStringLiteral("here"));
    }

    void secondConnectReleasesTheFirst() {
        TestDatabase database;
        database.run({QStringLiteral("CREATE TABLE SYSADM.PROBE (X VARCHAR2(10))")});
        ConnectFixture fixture;
        fixture.connect(database.path());
        // The first connection holds the file's write lock until it is released.
        fixture.window.CON1->begin();
        // No commit follows, so the row vanishes when the first connection is closed.
        fixture.window.CON1->execute(QStringLiteral("INSERT INTO SYSADM.PROBE (X) VALUES ('first')"));

        fixture.connect(database.path());

        // False twice: at the second open CON1 was already empty, so the old connection went
        // before the new one came.
        QCOMPARE(fixture.heldWhenOpening, (QList<bool>{false, false}));
        QCOMPARE(fixture.window.Label3->text(), QStringLiteral("Database Connected..."));
        QVERIFY(fixture.window.CON1);
        // Another connection can write only once the first has let go of the lock.
        database.run({QStringLiteral("INSERT INTO SYSADM.PROBE (X) VALUES ('other')")});
        // A count of 0 means that the open transaction was rolled back, not committed, on release.
        QCOMPARE(database.scalar(QStringLiteral("SELECT COUNT(*) FROM SYSADM.PROBE WHERE X = 'first'")),
                 QStringLiteral("0"));
        QCOMPARE(fixture.window.CON1->query(QStringLiteral("SELECT X FROM SYSADM.PROBE")).rowCount(), 1u);
    }

    void blanksAroundTheDataSourceReachTheConnectionString() {
        TestDatabase database;
        ConnectFixture fixture;
        const QString typed = QStringLiteral("  ") + database.path() + QStringLiteral(" ");
        fixture.connect(typed);

        QCOMPARE(fixture.connectionStrings.size(), 1);
        QVERIFY(fixture.connectionStrings.first().startsWith(QStringLiteral("Provider=MSDAORA.1;User ID=")));
        // The format puts one blank of its own after "Data Source=", so with the two typed ones
        // three stand before the path; the typed blank at the end is kept as well.
        QVERIFY(fixture.connectionStrings.first().endsWith(QStringLiteral(";Data Source= ") + typed +
                                                           QStringLiteral(";Persist Security Info=False ")));
        // The blanks do not stop the file from being found.
        QVERIFY(fixture.window.CON1);
        QCOMPARE(fixture.window.Label3->text(), QStringLiteral("Database Connected..."));
    }

    void failedConnectShowsTheDatabaseErrorAndLeavesNoConnection_data() {
        QTest::addColumn<QString>("fileName");
        // Rows with true connect to a good file first, so the failure has a connection and a
        // status text to take away.
        QTest::addColumn<bool>("connectedBefore");
        QTest::newRow("missing file, first press") << "missing.db" << false;
        QTest::newRow("missing file, after a good connect") << "missing.db" << true;
        // In a connection string a semicolon separates the fields, so this name could be read as a
        // second Provider.
        QTest::newRow("name holding a semicolon") << "x;Provider=other" << true;
        QTest::newRow("empty name") << "" << false;
    }

    // The connection held before is released first: after a failure the window is not connected, and
    // Label3 no longer says it is.
    void failedConnectShowsTheDatabaseErrorAndLeavesNoConnection() {
        QFETCH(QString, fileName);
        QFETCH(bool, connectedBefore);
        TestDatabase database;
        ConnectFixture fixture;
        if (connectedBefore)
            fixture.connect(database.path());
        // Checks the starting point: Label3 holds text exactly when a connection was made before.
        QCOMPARE(!fixture.window.Label3->text().isEmpty(), connectedBefore);
        const QString dataSource =
            fileName.isEmpty() ? QString() : database.folder() + QLatin1Char('/') + fileName;

        fixture.connect(dataSource);

        QCOMPARE(fixture.messages.boxes.size(), std::size_t(1));
        const QString expected = databaseError(dataSource);
        // Without this, an open that succeeds here would leave nothing to compare the window's
        // message with.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(fixture.messages.boxes.front().text, expected);
        QCOMPARE(fixture.messages.boxes.front().icon, brenvik::ui::MessageIcon::Warning);
        QVERIFY(!fixture.window.CON1);
        QCOMPARE(fixture.window.Label3->text(), QString());
        QCOMPARE(fixture.window.Label3->toolTip(), QString());
        QCOMPARE(fixture.window.windowTitle(), QStringLiteral("Form1"));
        QVERIFY(fixture.window.isVisible());
    }

    // An ODBC data source takes a password: the window's masked box names the user and the data source
    // as typed, and a Cancel there opens nothing and says nothing.
    void odbcDataSourceAsksForThePasswordOfTheUser() {
        // ConnectFixture is not used, because its prompt would take the place of the dialog under
        // test.
        brenvik::test::PostgresServer server;
        RecordingMessages messages;
        Form1 window;
        window.setMessageSink(messages);
        window.show();
        QString asked;
        // Starts as Normal, so the later comparison passes only if the dialog was really read.
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        // Set before the click, because the modal dialog runs its own event loop and the click
        // returns only after the dialog closes; the timer fires inside that loop and cancels the
        // dialog.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            asked = dialog->labelText();
            echo = dialog->textEchoMode();
            dialog->reject();
        });
        window.Text1->setText(server.userDataSource());
        QTest::mouseClick(window.Command5, Qt::LeftButton);

        QCOMPARE(asked, QStringLiteral("Password for SYSADM on %1:").arg(server.userDataSource()));
        QCOMPARE(echo, QLineEdit::Password);
        QVERIFY(messages.boxes.empty());
        QVERIFY(!window.CON1);
        QCOMPARE(window.Label3->text(), QString());
    }

    void processWithoutConnectionSaysSo() {
        ConnectFixture fixture;
        // Both dates are valid and set without typing, so the missing connection is the only thing
        // left to report.
        fixture.window.file->setText(QStringLiteral("01-04-2022"));
        fixture.window.Text2->setText(QStringLiteral("30-04-2022"));
        QTest::mouseClick(fixture.window.Command1, Qt::LeftButton);

        // The list has one entry, so no other box came before or after.
        QCOMPARE(fixture.messages.texts(), QStringList{QStringLiteral("Not connected to the database")});
        QVERIFY(!fixture.window.CON1);
    }
};

QTEST_MAIN(TestForm1Connect)
#include "test_form1_connect.moc"
