// The window's flagging and split operations over CON1, on a real embedded database.
#include "db/DbError.h"
#include "db/sqlite/SqliteBackend.h"
#include "support/TestDatabase.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QtTest>

using namespace brenvik;

namespace {

// One staged cash pair, B2/CR: a buy of 100, a sell of 60; the window's dates set the report tag.
struct OperationsFixture {
    // The table is built through database before the window gets its connection, so the trace hook
    // set further down does not see these statements. One row is +100 and the other -60: the sign
    // of TRN_QTY tells a buy from a sell.
    OperationsFixture() {
        database.run(
            {"create table SYSADM.TRN_JDFLAG2 (REPDATE VARCHAR2(21), TRN_SCRIP VARCHAR2(20), TRN_DATE "
             "DATE, TRN_CLIENTCD VARCHAR2(20), TRN_SLNO NUMBER, TRN_QTY NUMBER, TRN_MKTRATE NUMBER, "
             "TRN_NETRATE NUMBER, TRN_ORGCLIENTID VARCHAR2(20), JDFLAG1 VARCHAR2(2))",
             "insert into SYSADM.TRN_JDFLAG2 values ('-', 'CR', TO_DATE('01-04-2022','DD-MM-YYYY'), "
             "'B2', 0, 100, 10, 10, 'NORMAL', NULL)",
             "insert into SYSADM.TRN_JDFLAG2 values ('-', 'CR', TO_DATE('02-04-2022','DD-MM-YYYY'), "
             "'B2', 0, -60, 10, 10, 'NORMAL', NULL)"});
        window.CON1 = std::make_unique<db::Connection>(db::sqlite::openBackend(database.path()));
        // From here on sent collects, in order, what goes through CON1. The tests' own look-ups go
        // through database and do not add to it, which lets a test count the statements an
        // operation sent.
        window.CON1->setTraceHook([this](const QString& sql) { sent << sql; });
        window.file->setText("01-04-2022");
        window.Text2->setText("30-04-2022");
    }

    // Members are destroyed in reverse order, so window closes its connection before the database
    // under it goes away.
    test::TestDatabase database;
    ui::Form1 window;
    QStringList sent;
};

} // namespace

class TestForm1Operations : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName("Brenvik"); }

    // A split builds its insert into SqlText and sends that text.
    void aSplitLeavesItsInsertInSqlText() {
        OperationsFixture fixture;
        // A split names its row by rowid. The quantity 100 picks out the buy, since the other row
        // holds -60.
        const QString rowId =
            fixture.database.scalar("select rowid from SYSADM.TRN_JDFLAG2 where TRN_QTY = 100");
        fixture.window.CAP_SplitTrd2("TRN_JDFLAG2", rowId, 40, "B2", "CR");

        QCOMPARE(fixture.sent.size(), 1);
        QCOMPARE(fixture.window.SqlText, fixture.sent.last());
        QVERIFY2(fixture.window.SqlText.startsWith(" insert into SYSADM.TRN_JDFLAG2("),
                 qPrintable(fixture.window.SqlText));
        // The three columns are joined so that one scalar checks them together. The tag is the
        // window's two dates with a dash between: 01-04-2022 and 30-04-2022 give
        // 01-04-2022-30-04-2022.
        QCOMPARE(fixture.database.scalar(
                     "select REPDATE || ' ' || TRN_QTY || ' ' || JDFLAG1 from SYSADM.TRN_JDFLAG2 "
                     "where TRN_QTY = 40"),
                 "01-04-2022-30-04-2022 40 SP");
    }

    // The flagging leaves in SqlText only what its split built: nothing when no leg is cut.
    void aFlaggingLeavesTheSplitTextOnly() {
        OperationsFixture fixture;
        // A marker that no statement equals, to tell an SqlText that was rewritten from one left
        // alone.
        fixture.window.SqlText = "before";
        QVERIFY(fixture.window.cap_setBFlag2("TRN_JDFLAG2", "B2", "CR").legCut);
        // value(0) gives an empty string when no insert was sent, so the comparison fails with a
        // message instead of reading past the list.
        QCOMPARE(fixture.window.SqlText, fixture.sent.filter(" insert into ").value(0));

        // The second flagging works on the rows the first one left. They need no further cut, so
        // the marker must still be there afterwards.
        fixture.window.SqlText = "before";
        QVERIFY(!fixture.window.cap_setBFlag2("TRN_JDFLAG2", "B2", "CR").legCut);
        QCOMPARE(fixture.window.SqlText, "before");
    }

    void anOperationWithoutAConnectionSaysSo() {
        // CON1 is left null here. QFAIL returns from the test, so the handler below runs only when
        // the refusal was thrown.
        ui::Form1 window;
        try {
            window.cap_setBFlag2("TRN_JDFLAG2", "B2", "CR");
            QFAIL("no error without a connection");
        } catch (const util::Refusal& error) {
            QCOMPARE(error.message(), "Not connected to the database");
        }
    }
};

QTEST_MAIN(TestForm1Operations)
#include "test_form1_operations.moc"
