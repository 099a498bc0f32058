/*
 * Checks how TableExists looks up a table by name and owner: the answer it gives and the exact SQL
 * it sends. One test asks about a small schema of one table and one view, built anew for each row;
 * the other records the statements through the connection's trace hook and ignores the answers.
 */
#include "process/TableExists.h"
#include "support/TestDatabase.h"

#include <QTest>

using namespace brenvik;

class TestTableExists : public QObject {
    Q_OBJECT

private slots:
    void answersFromTheDictionary_data();
    void answersFromTheDictionary();
    void sendsTheProbeAsWritten();
};

void TestTableExists::answersFromTheDictionary_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("exists");

    QTest::newRow("table as written") << "TRN_JDFLAG2"
                                      << "SYSADM" << true;
    // The probe wraps both names in upper(), so lower case finds the dictionary's upper-case
    // entries.
    QTest::newRow("names in lower case") << "trn_jdflag2"
                                         << "sysadm" << true;
    QTest::newRow("a view answers too") << "PAIR_VIEW"
                                        << "SYSADM" << true;
    // TRN_JDFLAG2 exists and is the start of this name, so the row also shows that the whole name
    // has to match.
    QTest::newRow("missing table") << "TRN_JDFLAG2_30042022"
                                   << "SYSADM" << false;
    QTest::newRow("another owner") << "TRN_JDFLAG2"
                                   << "SCOTT" << false;
    // Put in without doubling its quotes, this text would end the literal and add a condition that
    // is true for every row, and the answer would turn to true.
    QTest::newRow("quote in the name stays one literal") << "X') or ('1'='1"
                                                         << "SYSADM" << false;
    QTest::newRow("quote in the owner stays one literal") << "TRN_JDFLAG2"
                                                          << "S') or ('1'='1" << false;
}

void TestTableExists::answersFromTheDictionary() {
    QFETCH(QString, table);
    QFETCH(QString, owner);
    QFETCH(bool, exists);

    test::TestDatabase database;
    database.run(
        {QStringLiteral("CREATE TABLE SYSADM.TRN_JDFLAG2 (TRN_CLIENTCD VARCHAR2(20))"),
         QStringLiteral("CREATE VIEW SYSADM.PAIR_VIEW AS SELECT TRN_CLIENTCD FROM SYSADM.TRN_JDFLAG2")});
    QCOMPARE(process::TableExists(database.connection(), table, owner), exists);
}

void TestTableExists::sendsTheProbeAsWritten() {
    test::TestDatabase database;
    QStringList sent;
    database.connection().setTraceHook([&sent](const QString& sql) { sent.append(sql); });
    process::TableExists(database.connection(), QStringLiteral("TRNMAST_GREEK"), QStringLiteral("SYSADM"));
    process::TableExists(database.connection(), QStringLiteral("O'HARA"), QStringLiteral("SYSADM"));
    // The comparison is exact, down to the two blanks before "and" and the one at the end. O'HARA
    // has to arrive as O''HARA, the SQL spelling of a quote inside a literal.
    QCOMPARE(sent, QStringList({
                       "select table_name from dba_tab_columns where table_name=upper('TRNMAST_GREEK')  and "
                       "owner=upper('SYSADM') ",
                       "select table_name from dba_tab_columns where table_name=upper('O''HARA')  and "
                       "owner=upper('SYSADM') ",
                   }));
}

QTEST_GUILESS_MAIN(TestTableExists)
#include "test_table_exists.moc"
