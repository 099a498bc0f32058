// What brenvik verify reads from the file: values with no exact decimal are refused, naming the column,
// never taken for some number.
#include "sample/SampleDatabase.h"
#include "support/OtherProcesses.h"

#include <QTemporaryDir>
#include <QTest>

using namespace brenvik;

class TestVerifyReads : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(qEnvironmentVariable("BRENVIK_BINARY")),
                 "BRENVIK_BINARY names the built brenvik");
    }

    // A trade's rate so large that the day's weighted sum is no finite number: the run is refused naming
    // the trade, and the file stays as the finished run left it.
    void aRunOverARateBeyondTheLargestNumberIsRefused() {
        QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/verify-reads-XXXXXX");
        const QString path = dir.filePath("VAZERIV.db");
        sample::createSampleDatabase(path);
        const QStringList process{"process",    "--data-source", path,        "--from",
                                  "01-04-2022", "--to",          "31-05-2022"};
        QCOMPARE(test::runBrenvik(process).exitCode, 0);
        const QString staged = test::sqlite3(path, "select group_concat(TRN_MKTRATE) from TRN_JDFLAG2");
        QCOMPARE(test::sqlite3(path, "update trnmast set TRN_MKTRATE=1e308 where rowid=2; select TRN_QTY "
                                     "between -1 and 1 from trnmast where rowid=2"),
                 "0");

        const test::BrenvikResult refused = test::runBrenvik(process);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("SYSADM.trnmast rowid 2, TRN_MKTRATE*TRN_QTY: '"),
                 qPrintable(refused.err));
        QCOMPARE(test::sqlite3(path, "select group_concat(TRN_MKTRATE) from TRN_JDFLAG2"), staged);
        const test::BrenvikResult verify = test::runBrenvik({"verify", "--data-source", path});
        QVERIFY2(verify.exitCode == 0 && verify.out.endsWith("All checks hold.\n"),
                 qPrintable(verify.out + verify.err));
    }

    void aStagedValueThatIsNoNumberIsNamed_data() {
        QTest::addColumn<QString>("table"); // one buy's market rate is set there
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("said");
        QTest::newRow("infinity staged") << "TRN_JDFLAG2"
                                         << "9e999"
                                         << "Column TRN_MKTRATE holds inf, which is not a finite number";
        QTest::newRow("minus infinity staged")
            << "TRN_JDFLAG2"
            << "-9e999"
            << "Column TRN_MKTRATE holds -inf, which is not a finite number";
        QTest::newRow("infinity in the snapshot") << "TRNMAST_GREEK"
                                                  << "9e999"
                                                  << "holds inf, which is not a finite number";
    }

    // Such a staging table can only come from outside a run (by hand, or an earlier version): the check
    // fails, naming what it found, never says all holds, and exits as a check that could not be made.
    void aStagedValueThatIsNoNumberIsNamed() {
        QFETCH(QString, table);
        QFETCH(QString, value);
        QFETCH(QString, said);
        QTemporaryDir dir(qEnvironmentVariable("BRENVIK_TEST_TMP") + "/verify-reads-XXXXXX");
        const QString path = dir.filePath("VAZERIV.db");
        sample::createSampleDatabase(path);
        QCOMPARE(
            test::runBrenvik({"process", "--data-source", path, "--from", "01-04-2022", "--to", "30-04-2022"})
                .exitCode,
            0);
        QCOMPARE(
            test::sqlite3(path, "update TRN_JDFLAG2 set TRN_MKTRATE=" + value +
                                    " where rowid=(select min(rowid) from TRN_JDFLAG2 where TRN_QTY > 0)"),
            QString());

        const test::BrenvikResult verify = test::runBrenvik({"verify", "--data-source", path});
        QCOMPARE(verify.exitCode, 3);
        QVERIFY2(!verify.out.contains("All checks hold"), qPrintable(verify.out));
        QVERIFY2((verify.out + verify.err).contains(said), qPrintable(verify.out + verify.err));
    }
};

QTEST_GUILESS_MAIN(TestVerifyReads)
#include "test_verify_reads.moc"
