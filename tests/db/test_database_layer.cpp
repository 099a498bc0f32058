// The pieces of the database layer that every statement passes through: quoting, table names, exact
// numbers and error texts. What the backends do with statements is checked in test_backends.
#include "db/BoundRows.h"
#include "db/DbError.h"
#include "db/Decimal.h"
#include "db/Quoting.h"
#include "db/ResultSet.h"
#include "db/Value.h"

#include <QTest>
#include <limits>

using namespace brenvik::db;

// Checks the value types and text helpers on their own, without opening a database. Texts go
// through parseDecimal or a Value factory and are compared with the exact text that comes back;
// later tests put such values into BoundRows and ResultSet to see that sorting and packed storage
// keep both value and kind. Two failures are told apart: a table name that cannot be used throws a
// Refusal, while a value or row that cannot be read throws a DbError. Declaring Value as a
// metatype lets it be a column of a test table.
Q_DECLARE_METATYPE(brenvik::db::Value)

class DatabaseLayerTest : public QObject {
    Q_OBJECT

private slots:
    // The result of quoted is the inside of a literal, without the enclosing quotes.
    void quotedDoublesEverySingleQuote_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("inside");
        QTest::newRow("ordinary code") << "C01"
                                       << "C01";
        QTest::newRow("one quote") << "O'NEIL"
                                   << "O''NEIL";
        // The four quotes become eight, so the text stays one literal instead of ending after x.
        QTest::newRow("quote that would end the literal") << "x' or '1'='1"
                                                          << "x'' or ''1''=''1";
        QTest::newRow("empty") << ""
                               << "";
    }
    void quotedDoublesEverySingleQuote() {
        QFETCH(QString, value);
        QFETCH(QString, inside);
        QCOMPARE(quoted(value), inside);
    }

    // The rows pin both edges of the length limit, 128 accepted and 129 refused, and show that $,
    // #, _ and digits may follow the first character. A dot is refused, so a schema cannot be
    // given along with the name.
    void tableNamesMustBePlainIdentifiers_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("staging table") << "TRN_JDFLAG2" << true;
        QTest::newRow("dollar and hash") << "FO$TRADES#1" << true;
        QTest::newRow("128 characters") << QString(128, 'A') << true;
        QTest::newRow("129 characters") << QString(129, 'A') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("leading digit") << "1TRADES" << false;
        QTest::newRow("schema dot") << "SYSADM.T" << false;
        QTest::newRow("blank") << "T X" << false;
        // Doubling quotes does not help where a name stands outside a literal, so text that would
        // extend the statement has to be refused as a whole.
        QTest::newRow("statement tail") << "T set jdflag1=null --" << false;
        QTest::newRow("quote") << "T'" << false;
        // The two bytes are the UTF-8 form of the single letter É, which a Unicode letter test
        // would accept.
        QTest::newRow("non-ASCII letter") << QString::fromUtf8("TR\xc3\x89") << false;
    }
    // The check that answers yes or no and the one that throws must agree on the same name. An
    // accepted name is handed back unchanged.
    void tableNamesMustBePlainIdentifiers() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(isPlainIdentifier(name), accepted);
        if (accepted)
            QCOMPARE(requireTableName(name), name);
        else
            QVERIFY_THROWS_EXCEPTION(brenvik::util::Refusal, requireTableName(name));
    }

    void decimalsAreExact_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("sum");
        QTest::newRow("whole") << "100"
                               << "-120"
                               << "-20";
        // In binary doubles this sum comes out as 0.30000000000000004.
        QTest::newRow("tenths that binary floats miss") << "0.1"
                                                        << "0.2"
                                                        << "0.3";
        // 4294967296 is 2 to the power 32, one more than an unsigned 32-bit number can hold.
        QTest::newRow("beyond 32 bits") << "4294967296"
                                        << "1"
                                        << "4294967297";
        // The sum has 18 significant digits, more than the 15 a double is sure to keep, and the
        // change is in the last one.
        QTest::newRow("fourteen digits and four decimals") << "12345678901234.5678"
                                                           << "0.0001"
                                                           << "12345678901234.5679";
    }
    void decimalsAreExact() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, sum);
        // The results are dereferenced without a check, so a row added to the table must hold
        // texts that parse.
        const Decimal total = *parseDecimal(a) + *parseDecimal(b);
        QCOMPARE(decimalText(total), sum);
        // The text could agree after rounding in decimalText, so the values are compared as well.
        QCOMPARE(total, *parseDecimal(sum));
    }

    void aValueReadAsANumberMustBeOne_data() {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QString>("number"); // empty: an error
        QTest::newRow("number") << Value::number(Decimal(-30)) << "-30";
        QTest::newRow("whole number") << Value::integer(-30) << "-30";
        QTest::newRow("largest whole number")
            << Value::integer(std::numeric_limits<qint64>::max()) << "9223372036854775807";
        QTest::newRow("text that reads as a number") << Value::text("12.5") << "12.5";
        QTest::newRow("text that does not") << Value::text("abc") << "";
        // A reader that stopped at the first character that is not a digit would give 8 here.
        QTest::newRow("number with a unit") << Value::text("8 lots") << "";
        QTest::newRow("empty text") << Value::text("") << "";
        // NULL read as a number is an error, not zero.
        QTest::newRow("NULL") << Value() << "";
    }
    void aValueReadAsANumberMustBeOne() {
        QFETCH(Value, value);
        QFETCH(QString, number);
        if (!number.isEmpty())
            QCOMPARE(decimalText(value.toNumber()), number);
        else
            QVERIFY_THROWS_EXCEPTION(DbError, value.toNumber());
    }

    // A whole number read from the database and the same number reached by arithmetic are one value:
    // equal, the same text, sorted together; unlike a text of the same digits.
    void aWholeNumberIsTheSameValueAsItsDecimal_data() {
        QTest::addColumn<qint64>("whole");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-4200);
        QTest::newRow("beyond 32 bits") << qint64(98765432109876);
        // The smallest 64-bit number has no smaller neighbour, which the choice of values in the
        // test allows for.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min();
    }
    void aWholeNumberIsTheSameValueAsItsDecimal() {
        QFETCH(qint64, whole);
        const Value integer = Value::integer(whole);
        const Value decimal = Value::number(Decimal(static_cast<long long>(whole)));
        QVERIFY(integer == decimal);
        QVERIFY(decimal == integer);
        // Picks a different number that stays in range: 0 gives 1, -4200 gives -2100, and halving
        // the smallest value cannot overflow as subtracting 1 would.
        QVERIFY(!(integer == Value::integer(whole == 0 ? 1 : whole / 2)));
        QVERIFY(!(integer == Value::text(QString::number(whole))));
        QCOMPARE(integer.toText(), decimal.toText());
        QVERIFY(integer.isNumber());
        QCOMPARE(integer.toNumber(), decimal.toNumber());

        // Row identifiers of both kinds sort by value, whatever kind each is.
        BoundRows rows(1);
        // The rows go in with the largest first, so sortBy has to move them: for -4200 they are
        // -4199, -4200, -4201 and must end up reversed. The 1 is added in Decimal, where a 64-bit
        // limit does not apply.
        rows.add({Value::number(Decimal(static_cast<long long>(whole)) + 1)});
        rows.add({integer});
        rows.add({Value::integer(whole == std::numeric_limits<qint64>::min() ? whole : whole - 1)});
        rows.sortBy(0);
        // For the smallest value the first two rows are equal, since whole - 1 would overflow. The
        // check therefore asks for "not less" here and for a strict order only between the last
        // two rows.
        QVERIFY(!(rows.at(1, 0).toNumber() < rows.at(0, 0).toNumber()));
        QVERIFY(rows.at(1, 0) == integer);
        QVERIFY(rows.at(1, 0).toNumber() < rows.at(2, 0).toNumber());
    }

    // The whole text has to be a number: 12abc and 1;2 begin with one and are still refused. In
    // the accepted text the sign stays while the outer zeros go.
    void parseDecimalRefusesWhatIsNotANumber() {
        QVERIFY(!parseDecimal(u"12abc"));
        QVERIFY(!parseDecimal(u""));
        QVERIFY(!parseDecimal(u"1;2"));
        QCOMPARE(decimalText(*parseDecimal(u"-0030.500")), QString("-30.5"));
    }

    // Every text gives a number or nothing: no exception, no number the type cannot hold.
    void parseDecimalIsTotal_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read"); // its exact text; empty: nothing
        QTest::newRow("blanks around") << " \t12 \n"
                                       << "12";
        QTest::newRow("a point last") << "5."
                                      << "5";
        QTest::newRow("a point first") << ".5"
                                       << "0.5";
        // An exponent is read but not written back: -1.5e-3 comes out as plain -0.0015.
        QTest::newRow("an exponent") << "-1.5e-3"
                                     << "-0.0015";
        QTest::newRow("a point alone") << "."
                                       << "";
        QTest::newRow("a sign alone") << "-"
                                      << "";
        QTest::newRow("an exponent without digits") << "1e+"
                                                    << "";
        QTest::newRow("a blank inside") << "1 2"
                                        << "";
        // The exponent, 3000000000, does not even fit a signed 32-bit integer, so reading it must
        // not wrap round to a small one.
        QTest::newRow("an exponent beyond the type") << "1e3000000000"
                                                     << "";
        // This exponent has twenty digits and overflows 64 bits too. The result must be nothing,
        // not a number rounded to zero.
        QTest::newRow("a negative exponent beyond the type") << "-1e-99999999999999999999"
                                                             << "";
        QTest::newRow("infinity") << "inf"
                                  << "";
        QTest::newRow("infinity as SQLite writes it") << "-Inf"
                                                      << "";
        QTest::newRow("not a number") << "NaN"
                                      << "";
        // Unicode counts this character as a decimal digit, so a general digit test would let it
        // through.
        QTest::newRow("a digit of another script") << QString::fromUtf8("\u0663") << "";
    }

    void parseDecimalIsTotal() {
        QFETCH(QString, text);
        QFETCH(QString, read);
        const std::optional<Decimal> number = parseDecimal(text);
        // The null QString used for "nothing" compares equal to the empty text in the table.
        QCOMPARE(number ? decimalText(*number) : QString(), read);
        // Tells a text that gave nothing from one that gave a number with an empty text, which the
        // comparison above cannot do.
        QCOMPARE(bool(number), !read.isEmpty());
    }

    // A result keeps its rows packed: each value reads back as it was read, of the same kind, beside
    // values of other kinds and lengths before and after it.
    void aResultGivesBackEachValueAsRead_data() {
        QTest::addColumn<Value>("value");
        QTest::newRow("NULL") << Value();
        QTest::newRow("smallest whole number") << Value::integer(std::numeric_limits<qint64>::min());
        QTest::newRow("largest whole number") << Value::integer(std::numeric_limits<qint64>::max());
        // There are 25 digits before the point and 24 after it, far beyond what a 64-bit integer
        // or a double can hold.
        QTest::newRow("forty-nine digits")
            << Value::number(*parseDecimal(u"-1234567890123456789012345.678901234567890123456789"));
        QTest::newRow("a tenth") << Value::number(*parseDecimal(u"0.1"));
        QTest::newRow("empty text") << Value::text("");
        // Stored as a number, this text would lose its leading zeros and its kind.
        QTest::newRow("digits as text") << Value::text("007");
        // 255 is the largest length that fits in one byte; the next row is just past it, and 70000
        // is past the 65535 of two bytes.
        QTest::newRow("255 characters") << Value::text(QString(255, 'x'));
        QTest::newRow("256 characters") << Value::text(QString(256, 'y'));
        QTest::newRow("a long text") << Value::text(QString(70000, 'z'));
        // Text follows the NUL, so a length taken by searching for a terminator would lose the
        // end.
        QTest::newRow("beyond the basic plane, and a NUL")
            << Value::text(QString::fromUtf8("CÃð") + QChar(0) + "end");
    }
    // The value sits between a text and a number, and a row of other kinds lies between two copies
    // of its row. A wrong stored length or offset would therefore show in a neighbour as well.
    void aResultGivesBackEachValueAsRead() {
        QFETCH(Value, value);
        const std::vector<Value> row{Value::text("before"), value, Value::integer(-7)};
        const std::vector<Value> other{Value(), Value::number(*parseDecimal(u"2.5")), Value::text("after")};
        ResultSet result({"a", "b", "c"});
        result.append(row);
        result.append(other);
        result.append(row);
        QCOMPARE(result.rowCount(), std::size_t(3));
        for (const std::vector<Value>* expected : {&row, &other, &row}) {
            QVERIFY(!result.isEOF());
            for (int c = 0; c < 3; ++c) {
                const Value& read = result.field(c);
                const Value& want = (*expected)[static_cast<std::size_t>(c)];
                QVERIFY(read == want);
                QCOMPARE(read.isNull(), want.isNull());
                QCOMPARE(read.isText(), want.isText());
                // Whole numbers and decimals compare equal, so the equality above would not notice
                // a change from one to the other; integer() does.
                QCOMPARE(bool(read.integer()), bool(want.integer()));
                QCOMPARE(read.toText(), want.toText());
            }
            result.MoveNext();
        }
        QVERIFY(result.isEOF());
        // row takes an index and works apart from the cursor, which has already run past the end
        // here.
        QVERIFY(result.row(1) == other);
        QVERIFY(result.row(2) == row);
        // Reading a field at the end throws instead of repeating the last row, and so does an
        // index equal to the row count.
        QVERIFY_THROWS_EXCEPTION(DbError, result.field(0));
        QVERIFY_THROWS_EXCEPTION(DbError, result.row(3));
    }

    void errorsSayWhatWasBeingDone() {
        DbError error("ORA-00942: table or view does not exist");
        // Contexts are added from the inside out as a failure travels up, and the message lists
        // them the other way round, with the last one added first.
        error.addContext("while flagging client C01, scrip ABC").addContext("during the Process run");
        QCOMPARE(error.message(),
                 QString("Failed during the Process run, while flagging client C01, scrip ABC:\n"
                         "ORA-00942: table or view does not exist"));
    }
};

QTEST_GUILESS_MAIN(DatabaseLayerTest)
#include "test_database_layer.moc"
