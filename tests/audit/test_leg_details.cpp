// The trade dates and rates the matches take their legs' details from: every row read is found by its
// rowid, whatever gaps the rowids have, and no other.
#include "audit/LegDetails.h"
#include "support/TestDatabase.h"

#include <QRandomGenerator>
#include <QTest>

using namespace brenvik;

namespace {

// As a run reads them: streamed beside the connection, every row added, then sorted for the lookups.
void readInto(audit::LegDetails& details, db::Connection& connection, const QString& sql) {
    connection.streamAside(sql, [&details](const std::vector<db::Value>& row) { details.add(row); }).wait();
    details.sort();
}

} // namespace

class TestLegDetails : public QObject {
    Q_OBJECT

private slots:
    void findsEveryRowReadAndNoOther_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("keepOneIn"); // of the rows in the middle third; 1 keeps them all
        QTest::newRow("one row") << 1 << 1;
        QTest::newRow("rowids without gaps") << 3000 << 1;
        QTest::newRow("a wide gap in the middle") << 3000 << 400;
        QTest::newRow("gaps everywhere") << 3000 << 3;
    }
    void findsEveryRowReadAndNoOther() {
        QFETCH(int, rows);
        QFETCH(int, keepOneIn);
        test::TestDatabase database;
        QRandomGenerator random(rows + keepOneIn);
        QStringList statements{"create table SYSADM.LEGS (D varchar2(30), R number)"};
        for (int i = 0; i < rows; ++i)
            statements.append(QStringLiteral("insert into SYSADM.LEGS values ('2022-04-%1 00:00:00', %2)")
                                  .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                  .arg(random.bounded(4) == 0 ? QStringLiteral("NULL")
                                                              : QString::number(random.bounded(500) / 4.0)));
        // A wide middle gap, and rows kept here and there in it, and a run taken off the end.
        statements.append(QStringLiteral("delete from SYSADM.LEGS where rowid > %1 and rowid <= %2 and "
                                         "mod(rowid, %3) <> 0")
                              .arg(rows / 3)
                              .arg(2 * rows / 3)
                              .arg(keepOneIn));
        statements.append(QStringLiteral("delete from SYSADM.LEGS where rowid > %1").arg(rows - rows / 10));
        database.run(statements);
        const QString sql = QStringLiteral("select rowid || '', D, R || '' from SYSADM.LEGS");

        audit::LegDetails details;
        readInto(details, database.connection(), sql);
        QMap<QString, QPair<QString, QString>> expected;
        for (db::ResultSet read = database.connection().query(sql); !read.isEOF(); read.MoveNext())
            expected.insert(read.field(0).toText(), {read.field(1).toText(), read.field(2).toText()});
        QVERIFY(!expected.isEmpty());
        for (int rowId = -1; rowId <= rows + 2; ++rowId) {
            const QString id = QString::number(rowId);
            const std::optional<flagging::LegDetail> found = details.find(id);
            QCOMPARE(found.has_value(), expected.contains(id));
            if (found) {
                QCOMPARE(found->date, expected[id].first);
                QCOMPARE(found->rate, expected[id].second);
            }
        }
        QVERIFY(!details.find(QStringLiteral("AAAB")).has_value());
    }

    // The rowids of a database that does not number its rows, as an ODBC data source's are.
    void findsRowidsThatAreNotNumbers() {
        test::TestDatabase database;
        database.run({"create table SYSADM.LEGS (ID varchar2(20), D varchar2(30), R number)",
                      "insert into SYSADM.LEGS values ('AAAB01', '2022-04-04 00:00:00', 12.5)",
                      "insert into SYSADM.LEGS values ('7', '2022-04-05 00:00:00', NULL)"});
        audit::LegDetails details;
        readInto(details, database.connection(), "select ID, D, R || '' from SYSADM.LEGS");
        QCOMPARE(details.find("AAAB01")->date, "2022-04-04 00:00:00");
        QCOMPARE(details.find("AAAB01")->rate, "12.5");
        QCOMPARE(details.find("7")->rate, "");
        QVERIFY(!details.find("8").has_value());
    }
};

QTEST_GUILESS_MAIN(TestLegDetails)
#include "test_leg_details.moc"
