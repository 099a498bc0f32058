// The report's lines are made on a thread of their own while the run goes on, and its reads run beside
// the run on the embedded file: the files hold the same lines in the same order as when each is written
// at once from rows read at the moment they were asked for, however far the writing falls behind; a write
// that fails stops that file only, and a read that fails is told when the run ends.
#include "audit/ReportWriter.h"
#include "audit/RunReport.h"
#include "support/TestDatabase.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>
#include <limits>

using namespace brenvik;
using namespace brenvik::audit;

namespace {

const QString groupRowsSql = "select rowid, CLIENT, SCRIP, TRN_DATE, QTY, RATE || '' from SYSADM.LEGS where "
                             "FLAG = 'DL' or SCRIP is null";
const QString legDetailsSql = "select rowid || '', TRN_DATE, RATE || '' from SYSADM.LEGS where FLAG is null";

std::vector<db::Value> keyOf(int group) {
    return {db::Value::text(QStringLiteral("C%1").arg(group % 97)),
            db::Value::text(QStringLiteral("S%1").arg(group))};
}

// What the run tells the report of one group, in order.
struct Group {
    std::vector<db::Value> key;
    enum { Marked, Decided, Skipped } news;
    flagging::MatchInputs inputs;
    flagging::MatchPlan plan;
    std::vector<QString> buyRows;
    std::vector<QString> sellRows;
};

// A book of more groups than the report lets wait: every third marked whole, every fiftieth skipped for a
// NULL scrip, the others decided by the matching's rules from their legs.
class Book {
public:
    explicit Book(int groups) {
        QRandomGenerator random(groups);
        database_.run({"create table SYSADM.LEGS (CLIENT varchar2(10), SCRIP varchar2(10), TRN_DATE "
                       "varchar2(20), QTY number, RATE number, FLAG varchar2(2))"});
        db::BoundRows rows(6);
        for (int g = 0; g < groups; ++g) {
            Group group{keyOf(g), g % 3 == 0 ? Group::Marked : g % 50 == 1 ? Group::Skipped : Group::Decided,
                        {},       {},
                        {},       {}};
            if (group.news == Group::Skipped)
                group.key[1] = db::Value();
            const int legs = 1 + random.bounded(4);
            for (int leg = 0; leg < legs; ++leg) {
                const int quantity = (random.bounded(2) ? 1 : -1) * (1 + random.bounded(40));
                rows.add({group.key[0], group.key[1],
                          db::Value::text(QStringLiteral("2022-04-%1 00:00:00")
                                              .arg(1 + random.bounded(28), 2, 10, QChar('0'))),
                          db::Value::number(quantity), db::Value::number(random.bounded(400) / 4.0),
                          group.news == Group::Marked ? db::Value::text("DL") : db::Value()});
                const QString rowId = QString::number(++rowCount_);
                (quantity > 0 ? group.buyRows : group.sellRows).push_back(rowId);
                (quantity > 0 ? group.inputs.buys : group.inputs.sells).push_back(quantity);
                (quantity > 0 ? group.inputs.buyTotal : group.inputs.sellTotal) += std::abs(quantity);
            }
            group.plan = flagging::decideMatch(group.inputs);
            groups_.push_back(std::move(group));
        }
        database_.connection().executeBatch("insert into SYSADM.LEGS values (?, ?, ?, ?, ?, ?)", rows);
    }

    db::Connection& connection() { return database_.connection(); }

    // The groups marked whole first, as the marking comes before the reads; then the others in order.
    void tell(RunReport& report) {
        for (const Group& group : groups_)
            if (group.news == Group::Marked)
                report.marked(group.key);
        report.readGroupRows(connection(), groupRowsSql);
        if (report.wantsMatches())
            report.readLegDetails(connection(), legDetailsSql);
        // The run goes on changing the rows read; the report keeps them as they were when asked.
        database_.run({"update SYSADM.LEGS set RATE = RATE + 1, TRN_DATE = '2031-01-01 00:00:00'"});
        // One group at a time, as the described engine hands them over.
        for (const Group& group : groups_) {
            if (group.news == Group::Marked)
                continue;
            std::vector<flagging::ReportedGroup> one(1);
            flagging::ReportedGroup& reported = one.front();
            reported.key = group.key;
            reported.skipped = group.news == Group::Skipped;
            reported.inputs = group.inputs;
            reported.plan = group.plan;
            for (const auto& [texts, rows] : {std::pair{&group.buyRows, &reported.buyRows},
                                              std::pair{&group.sellRows, &reported.sellRows}})
                for (const QString& text : *texts)
                    rows->push_back(db::Value::text(text));
            report.reported(one);
        }
    }

    // The same news written at once, from rows read before anything changed them.
    void writeAtOnce(ReportWriter& writer, GroupRows rows, LegDetails details) {
        for (const Group& group : groups_)
            if (group.news == Group::Marked)
                writer.marked(group.key);
        writer.setGroupRows(std::move(rows));
        writer.setLegDetails(std::move(details));
        for (const Group& group : groups_) {
            if (group.news == Group::Skipped)
                writer.skipped(group.key);
            else if (group.news == Group::Decided)
                writer.decided({group.inputs, group.buyRows, group.sellRows, group.plan, &group.key});
        }
    }

    // The keys of the report's lines, in the order they are to come.
    QStringList keysInOrder() const {
        QStringList keys;
        for (int pass : {0, 1})
            for (const Group& group : groups_)
                if ((group.news == Group::Marked) == (pass == 0))
                    keys << group.key[0].toText() + ',' + group.key[1].toText();
        return keys;
    }

    GroupRows groupRows() {
        GroupRows rows(ReportSegment::Cash);
        for (db::StreamedResult row = connection().stream(groupRowsSql); !row.isEOF(); row.MoveNext())
            rows.add({row.field(0), row.field(1), row.field(2), row.field(3), row.field(4), row.field(5)});
        return rows;
    }
    LegDetails legDetails() {
        LegDetails details;
        for (db::StreamedResult row = connection().stream(legDetailsSql); !row.isEOF(); row.MoveNext())
            details.add({row.field(0), row.field(1), row.field(2)});
        details.sort();
        return details;
    }

    const std::vector<Group>& groups() const { return groups_; }

private:
    test::TestDatabase database_;
    std::vector<Group> groups_;
    int rowCount_ = 0;
};

// Takes the first 'accepted' bytes written to it, then fails every write, as a full disk does.
class FillingDevice final : public QIODevice {
public:
    explicit FillingDevice(qint64 accepted)
        : accepted_(accepted) {
        open(QIODevice::WriteOnly);
    }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (written.size() + size > accepted_)
            return -1;
        written.append(data, size);
        return size;
    }

private:
    qint64 accepted_;
};

QList<QByteArray> linesOf(const QByteArray& csv) {
    QList<QByteArray> lines = csv.split('\n');
    lines.removeLast(); // after the last CRLF
    return lines;
}

} // namespace

class TestReportLines : public QObject {
    Q_OBJECT

private slots:
    // The table's quantities per group and flag stay exact: whole numbers past 64 bits, decimal ones, and
    // the groups nothing took come back in the order of their keys, a NULL column first.
    void groupFiguresAreExact() {
        GroupFigures figures(2);
        const auto row = [](const db::Value& scrip, const char* flag, const db::Value& quantity) {
            return std::vector<db::Value>{db::Value::text("C1"), scrip,
                                          flag ? db::Value::text(flag) : db::Value(), quantity};
        };
        const qint64 big = std::numeric_limits<qint64>::max();
        figures.add(row(db::Value::text("S1"), "DL", db::Value::integer(big)));
        figures.add(row(db::Value::text("S1"), "DL", db::Value::integer(big)));
        figures.add(row(db::Value::text("S1"), nullptr, db::Value::number(*db::parseDecimal(u"-0.25"))));
        figures.add(row(db::Value::text("S1"), "NN", db::Value::integer(-3)));
        figures.add(row(db::Value::text("S0"), "NN", db::Value::integer(7)));
        figures.add(row(db::Value(), "NN", db::Value::integer(2)));
        const std::optional<GroupFigures::Group> s1 =
            figures.take({db::Value::text("C1"), db::Value::text("S1")});
        QVERIFY(s1);
        QCOMPARE(s1->buyTotal, db::Decimal(big) * 2);
        QCOMPARE(s1->sellTotal, *db::parseDecimal(u"3.25"));
        QCOMPARE(s1->flags[FlagKind::DL], db::Decimal(big) * 2);
        QCOMPARE(s1->flags[FlagKind::Unflagged], *db::parseDecimal(u"0.25"));
        QCOMPARE(s1->flags[FlagKind::NN], db::Decimal(3));
        QVERIFY(!figures.take({db::Value::text("C1"), db::Value::text("S1")}));
        QStringList rest;
        for (const GroupFigures::Group& group : figures.rest())
            rest << (group.key[1].isNull() ? QString("NULL") : group.key[1].toText()) + ' ' +
                        db::decimalText(group.buyTotal) + (group.onlyUnder(FlagKind::NN) ? " NN only" : "");
        QCOMPARE(rest, QStringList({"NULL 2 NN only", "S0 7 NN only"}));
    }

    void sameLinesInTheRunsOrder_data() {
        QTest::addColumn<bool>("matches");
        QTest::newRow("report") << false;
        QTest::newRow("report and matches") << true;
    }
    void sameLinesInTheRunsOrder() {
        QFETCH(bool, matches);
        Book book(9000);
        QBuffer expectedReport, expectedMatches, report, matchesFile;
        for (QBuffer* buffer : {&expectedReport, &expectedMatches, &report, &matchesFile})
            buffer->open(QIODevice::WriteOnly);
        ReportWriter atOnce(ReportSegment::Cash, {"SYSADM.LEGS", "01-04-2022", "30-04-2022", "run"},
                            &expectedReport, matches ? &expectedMatches : nullptr);
        book.writeAtOnce(atOnce, book.groupRows(), book.legDetails());
        {
            RunReport run(RunReport::Segment::Cash, {"SYSADM.LEGS", "01-04-2022", "30-04-2022", "run"},
                          &report, matches ? &matchesFile : nullptr);
            book.tell(run);
            QVERIFY(!run.finish());
            QVERIFY(run.ok());
        }
        QCOMPARE(report.data(), expectedReport.data());
        QCOMPARE(matchesFile.data(), expectedMatches.data());
        const QList<QByteArray> lines = linesOf(report.data());
        const QStringList keys = book.keysInOrder();
        QCOMPARE(lines.size(), keys.size() + 1);
        for (qsizetype i = 0; i < keys.size(); ++i)
            QVERIFY2(lines[i + 1].startsWith(keys[i].toUtf8() + ','), lines[i + 1].constData());
        if (matches)
            QVERIFY(matchesFile.data().count('\n') > qsizetype(book.groups().size()) / 2);
    }

    // The report's device fills half way: its lines stop there, in order, the matches are written whole,
    // and the run is not held up.
    void aFailedWriteStopsThatFileOnly() {
        Book book(6000);
        QBuffer expectedReport, expectedMatches, matchesFile;
        for (QBuffer* buffer : {&expectedReport, &expectedMatches, &matchesFile})
            buffer->open(QIODevice::WriteOnly);
        ReportWriter atOnce(ReportSegment::Cash, {"SYSADM.LEGS", "01-04-2022", "30-04-2022", "run"},
                            &expectedReport, &expectedMatches);
        book.writeAtOnce(atOnce, book.groupRows(), book.legDetails());
        FillingDevice report(expectedReport.data().size() / 2);
        {
            RunReport run(RunReport::Segment::Cash, {"SYSADM.LEGS", "01-04-2022", "30-04-2022", "run"},
                          &report, &matchesFile);
            book.tell(run);
            QVERIFY(!run.finish());
            QVERIFY(!run.ok());
        }
        QVERIFY(report.written.size() > 0);
        QVERIFY(report.written.size() <= expectedReport.data().size() / 2);
        QVERIFY(expectedReport.data().startsWith(report.written));
        QVERIFY(report.written.endsWith("\r\n"));
        QCOMPARE(matchesFile.data(), expectedMatches.data());
    }

    // A read that fails beside the run: finish() tells it, with the database's text and what was read,
    // and writes nothing after it.
    void aFailedReadIsToldAtTheEnd() {
        Book book(300);
        QBuffer expected, report;
        for (QBuffer* buffer : {&expected, &report})
            buffer->open(QIODevice::WriteOnly);
        const ReportWriter header(ReportSegment::Cash, {"SYSADM.LEGS", "01-04-2022", "30-04-2022", "run"},
                                  &expected, nullptr);
        {
            RunReport run(RunReport::Segment::Cash, {"SYSADM.LEGS", "01-04-2022", "30-04-2022", "run"},
                          &report, nullptr);
            run.marked(keyOf(0));
            run.readGroupRows(book.connection(), "select rowid from SYSADM.NO_SUCH_TABLE");
            std::vector<flagging::ReportedGroup> skipped(1);
            skipped.front().key = keyOf(1);
            skipped.front().skipped = true;
            run.reported(skipped);
            const util::Problem problem = run.finish();
            QVERIFY(bool(problem));
            QVERIFY2(problem->contains("no such table: NO_SUCH_TABLE"), qPrintable(*problem));
            QVERIFY2(problem->contains("reading the rows of the run for the report"), qPrintable(*problem));
            QVERIFY(!run.ok());
        }
        QCOMPARE(report.data(), expected.data());
    }
};

QTEST_GUILESS_MAIN(TestReportLines)
#include "test_report_lines.moc"
