// brenvik check on a server reached over ODBC (PostgreSQL through psqlODBC standing in for the broker's
// Oracle database, with Oracle's dictionary views made over its own catalog): the objects found, missing
// and refused to a login, the rights to create, index and drop a table in SYSADM, and no trial table left.
//
// PostgreSQL refuses an index named with its schema, which the run's CREATE INDEX is: the check says so,
// as a Process run on this server would fail there.
#include "support/BrenvikProcess.h"
#include "support/OdbcFixture.h"

#include <QTest>
#include <memory>
#include <optional>

using namespace brenvik;

namespace {

const char readerPassword[] = "re'ad;er{pw}";

QStringList lines(const QString& out) {
    QStringList result;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        result.append(line.simplified());
    return result;
}

// The printed line that starts with the status and the object.
QString lineOf(const QStringList& printed, const QString& start) {
    for (const QString& line : printed)
        if (line == start || line.startsWith(start + ':'))
            return line;
    return QStringLiteral("<none>");
}

} // namespace

class TestCheckOdbc : public QObject {
    Q_OBJECT

private:
    std::optional<test::OdbcFixture> odbc_;
    std::unique_ptr<test::BackendUnderTest> backend_;

    test::BrenvikRun check(const QString& user, const QString& password) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("BRENVIK_PASSWORD"), password);
        return test::runBrenvik({"check", "--data-source", odbc_->server().userDataSource(), "--user", user},
                                environment);
    }

    test::BrenvikRun checkAsOwner() const {
        return check(odbc_->server().user(), odbc_->server().password());
    }

    QString trialTablesLeft() {
        return backend_->scalar("SELECT count(*) FROM pg_tables WHERE schemaname='sysadm' AND tablename LIKE "
                                "'brenvik_check%'");
    }

private slots:
    // The dictionary, which lists every table whoever may read it, is open to the reader too.
    void initTestCase() {
        QVERIFY_THROWS_NO_EXCEPTION(odbc_.emplace(test::brenvikOnDictionary));
        test::BackendUnderTest setup(QStringLiteral("odbc"), &odbc_->server());
        setup.run(
            {"GRANT SELECT ON public.dba_tables, public.dba_tab_columns, public.all_sequences TO PUBLIC",
             QStringLiteral("CREATE ROLE brenvik_reader LOGIN PASSWORD '%1'")
                 .arg(QString::fromLatin1(readerPassword).replace("'", "''"))});
    }

    void cleanupTestCase() { odbc_.reset(); }

    // A fresh schema SYSADM with the sequence, the trade and client masters, readable by the reader.
    void init() {
        backend_ = odbc_->freshSchema();
        backend_->run({"CREATE TABLE sysadm.trnmast (fund_flag text, trn_date timestamp, trn_scrip text, "
                       "trn_clientcd text, trn_qty numeric, trn_mktrate numeric, trn_netrate numeric, "
                       "trn_broktype text)",
                       "CREATE TABLE sysadm.partymst (par_code text, par_name text)",
                       "GRANT USAGE ON SCHEMA sysadm TO brenvik_reader",
                       "GRANT SELECT ON sysadm.trnmast, sysadm.partymst TO brenvik_reader",
                       "GRANT SELECT, USAGE ON sysadm.sysdbsequence TO brenvik_reader"});
    }
    void cleanup() { backend_.reset(); }

    void theOwnerFindsEverythingButTheIndexStatement() {
        const test::BrenvikRun run = checkAsOwner();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
        const QStringList printed = lines(run.out);
        for (const char* found : {"found DBA_TABLES.OWNER", "found dba_tab_columns.table_name",
                                  "found SYSADM.trnmast.TRN_NETRATE", "found SYSADM.partymst.par_code",
                                  "found SYSADM.sysdbsequence", "allowed create a table in SYSADM",
                                  "allowed drop a table in SYSADM"})
            QVERIFY2(printed.contains(QLatin1String(found)), qPrintable(found + ("\nnot in:\n" + run.out)));
        QVERIFY2(lineOf(printed, "not allowed create an index in SYSADM").contains("syntax error"),
                 qPrintable(run.out));
        QCOMPARE(printed.filter(QStringLiteral("index")).size(), 1); // no index advice on a server
        QVERIFY2(printed.last().endsWith(": a run cannot go through (1 problem above)."),
                 qPrintable(printed.last()));
        QCOMPARE(trialTablesLeft(), "0");
    }

    void aLoginWithoutTheRightToCreateIsTold() {
        const test::BrenvikRun run = check("brenvik_reader", QString::fromLatin1(readerPassword));
        QCOMPARE(run.exitCode, 1);
        const QStringList printed = lines(run.out);
        QVERIFY2(printed.contains("found SYSADM.trnmast.TRN_QTY"), qPrintable(run.out));
        QVERIFY2(lineOf(printed, "not allowed create a table in SYSADM").contains("permission denied"),
                 qPrintable(run.out));
        QCOMPARE(lineOf(printed, "allowed drop a table in SYSADM"), QStringLiteral("<none>"));
        QVERIFY2(!run.out.contains(QLatin1String(readerPassword)), "the password is never printed");
        QCOMPARE(trialTablesLeft(), "0");
    }

    // A table the dictionary lists but the login may not read is refused, not missing; one it does not
    // list is missing; so is a column and a sequence that is not there.
    void missingAndRefusedObjects() {
        backend_->run({"REVOKE SELECT ON sysadm.partymst FROM brenvik_reader",
                       "ALTER TABLE sysadm.trnmast DROP COLUMN trn_broktype",
                       "DROP SEQUENCE sysadm.sysdbsequence"});
        const test::BrenvikRun run = check("brenvik_reader", QString::fromLatin1(readerPassword));
        QCOMPARE(run.exitCode, 1);
        const QStringList printed = lines(run.out);
        QVERIFY2(lineOf(printed, "not allowed SYSADM.partymst").contains("permission denied"),
                 qPrintable(run.out));
        QVERIFY2(lineOf(printed, "missing SYSADM.trnmast.TRN_BROKTYPE").contains("trn_broktype"),
                 qPrintable(run.out));
        QCOMPARE(lineOf(printed, "missing SYSADM.sysdbsequence"),
                 QStringLiteral("missing SYSADM.sysdbsequence: all_sequences lists no such sequence"));

        backend_->run({"DROP TABLE sysadm.partymst"});
        const QStringList owner = lines(checkAsOwner().out);
        QVERIFY2(lineOf(owner, "missing SYSADM.partymst").contains("does not exist"),
                 qPrintable(owner.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestCheckOdbc)
#include "test_check_odbc.moc"
