/*
 * Checks how values become CSV text at three levels: one field, one record, and a writer that puts
 * records on a device. The field and record functions are compared with exact strings, because
 * quoting and line ends are what a reader depends on. Random records are then read back with the
 * tests' own parser, which covers mixtures the fixed rows do not. The writer is checked by its
 * bytes and by how it reports a device that cannot be written. The tests share no state and can
 * run in any order.
 */
#include "support/CsvReader.h"
#include "util/Csv.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

using namespace brenvik;

// The CSV the report and the matches are written in: RFC 4180, UTF-8.
class TestCsv : public QObject {
    Q_OBJECT

private slots:
    void quotesOnlyWhatNeedsIt_data();
    void quotesOnlyWhatNeedsIt();
    void recordsEndInCrLf();
    void oneEmptyFieldIsNotABlankLine();
    void readsBackAsWritten();
    void writesUtf8WithoutAMark();
    void tellsAFailedWrite();
};

// A comma, a double quote, a newline or a carriage return puts the field in quotes; the other
// values come out unchanged, with their blanks and digits as they were.
void TestCsv::quotesOnlyWhatNeedsIt_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "A0003"
                           << "A0003";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks kept") << " NIFTY "
                                 << " NIFTY ";
    QTest::newRow("exact decimal") << "-12345678901234.5678"
                                   << "-12345678901234.5678";
    QTest::newRow("comma") << "TATA,STEEL"
                           << "\"TATA,STEEL\"";
    QTest::newRow("quote") << "O\"Neil"
                           << "\"O\"\"Neil\"";
    // Four quotes from one: the quote inside is doubled, and a pair goes around it.
    QTest::newRow("only a quote") << "\""
                                  << "\"\"\"\"";
    QTest::newRow("newline") << "a\nb"
                             << "\"a\nb\"";
    QTest::newRow("carriage return") << "a\rb"
                                     << "\"a\rb\"";
    QTest::newRow("single quote is plain") << "D'SOUZA"
                                           << "D'SOUZA";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Zürich ₹") << QString::fromUtf8("Zürich ₹");
}

void TestCsv::quotesOnlyWhatNeedsIt() {
    QFETCH(QString, value);
    QFETCH(QString, field);
    QCOMPARE(util::csvField(value), field);
}

void TestCsv::recordsEndInCrLf() {
    // The empty last field still counts: it shows as the comma just before the line end.
    QCOMPARE(util::csvRecord({"client", "scrip,x", ""}), QString("client,\"scrip,x\",\r\n"));
    QCOMPARE(util::csvRecord({}), QString("\r\n"));
}

void TestCsv::oneEmptyFieldIsNotABlankLine() {
    // A reader such as Python's csv module reads a blank line as a record of no fields.
    QCOMPARE(util::csvRecord({""}), QString("\"\"\r\n"));
    // Read back, it is one record with one empty field, unlike the bare line end that a record of
    // no fields gives.
    QCOMPARE(test::parseCsv(util::csvRecord({""})), QList<QStringList>{QStringList{""}});
}

void TestCsv::readsBackAsWritten() {
    // Random fields over the characters that matter, and some that do not.
    const QString alphabet = QString::fromUtf8("ab ,\"\r\n'1-é");
    // A fixed seed gives the same fields on each run, so a failure can be repeated.
    QRandomGenerator random(20260412);
    for (int round = 0; round < 500; ++round) {
        QStringList fields;
        // One to six fields. None at all is left out, since that record is a blank line.
        const int count = 1 + random.bounded(6);
        for (int f = 0; f < count; ++f) {
            QString field;
            // Lengths run from 0 to 7, so empty fields turn up among the others.
            for (int length = random.bounded(8); length > 0; --length)
                field += alphabet[random.bounded(alphabet.size())];
            fields.append(field);
        }
        const QList<QStringList> parsed = test::parseCsv(util::csvRecord(fields));
        // A line break inside a quoted field must not end the record, so one record written has to
        // be one record read.
        QCOMPARE(parsed.size(), 1);
        QCOMPARE(parsed.first(), fields);
    }
}

void TestCsv::writesUtf8WithoutAMark() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    util::CsvWriter writer(buffer);
    writer.write({QString::fromUtf8("é"), "1"});
    writer.write({"x"});
    QVERIFY(writer.ok());
    // The é takes the two bytes c3 a9, and they come first: no byte order mark stands before them.
    QCOMPARE(buffer.data(), QByteArray("\xc3\xa9,1\r\nx\r\n"));
}

void TestCsv::tellsAFailedWrite() {
    QBuffer closed; // never opened: every write fails
    util::CsvWriter writer(closed);
    // The call itself returns normally; a caller learns of the failure by asking ok() afterwards.
    writer.write({"a"});
    QVERIFY(!writer.ok());
    QVERIFY(!writer.errorString().isEmpty());
}

QTEST_GUILESS_MAIN(TestCsv)
#include "test_csv.moc"
