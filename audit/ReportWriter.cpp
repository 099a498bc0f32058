/*
 * Turns what a run tells of each group into CSV lines: one report line per group, and match lines
 * that pair offset buys with offset sells. decided(), marked() and skipped() take the group's
 * figures out of figures_ where these were read, and writeRest() writes the groups still there, so
 * it has to come last. Keys marked before setGroupRows() wait in markedBeforeRead_ until the rows
 * arrive. Figures and leg details must be set before the decisions that use them, because a
 * written line is not revisited. Either file may be absent, and its lines are then left out.
 */
#include "audit/ReportWriter.h"

#include "audit/VerifyRows.h"
#include "db/DbError.h"

#include <algorithm>

namespace brenvik::audit {

namespace {

using boost::multiprecision::abs;

const char unpairedReason[] = "buy at market rate 0 or NULL: flagged DL, but the buy total leaves it out";

QString text(const db::Decimal& value) {
    return db::decimalText(value);
}

const char skippedText[] = "skipped: NULL key, left unflagged";

// One name per key column, in key order: keyFields() writes one field per key value, so a
// different count would shift every column after it.
QStringList header(ReportSegment segment) {
    return segment == ReportSegment::Cash ? QStringList{"client", "scrip"}
                                          : QStringList{"client", "security", "option_type", "strike"};
}

} // namespace

flagging::Segment segmentOf(ReportSegment segment) {
    return segment == ReportSegment::Cash ? flagging::cashSegment() : flagging::contractSegment();
}

GroupRows::GroupRows(ReportSegment segment)
    : keyColumns_(static_cast<int>(segmentOf(segment).keyColumns.size())) {}

// The leading 0 or 1 keeps a NULL apart from an empty text, and the separator ends each value, so
// ("ab", "c") and ("a", "bc") give different texts. With | for the separator, the key ("A", NULL)
// becomes 1A|0|.
QString GroupRows::keyText(const std::vector<db::Value>& key) {
    QString result;
    for (const db::Value& value : key)
        result += (value.isNull() ? QStringLiteral("0") : QStringLiteral("1") + value.toText()) + QChar(0x1f);
    return result;
}

// The key starts at column 1 and the other columns are counted from its end. With two key columns
// a row needs six: rowid 0, key 1 and 2, date 3, quantity 4, rate 5. A shorter row throws before
// anything is stored; columns beyond these are ignored.
void GroupRows::add(const std::vector<db::Value>& row) {
    if (row.size() < static_cast<std::size_t>(keyColumns_ + 4))
        throw db::DbError(QStringLiteral("The rows of the groups read %1 columns, not %2")
                              .arg(row.size())
                              .arg(keyColumns_ + 4));
    key_.assign(row.begin() + 1, row.begin() + 1 + keyColumns_);
    // The values follow the order of Row's members, with the rate before the quantity, not the
    // order of the columns read.
    rows_[keyText(key_)].push_back({row[0].toText(), row[keyColumns_ + 1].toText(),
                                    row[keyColumns_ + 3].toText(), rows::numberOrZero(row[keyColumns_ + 2])});
}

// The pointer is into rows_ and holds until take() removes that key.
const std::vector<GroupRows::Row>* GroupRows::of(const std::vector<db::Value>& key) const {
    const auto it = rows_.find(keyText(key));
    return it == rows_.end() ? nullptr : &it->second;
}

// Moves the rows out together with their map entry, so memory shrinks as groups are written. A key
// that is absent or already taken gives an empty list.
std::vector<GroupRows::Row> GroupRows::take(const std::vector<db::Value>& key) {
    std::vector<Row> taken;
    if (auto node = rows_.extract(keyText(key)))
        taken = std::move(node.mapped());
    return taken;
}

ReportWriter::ReportWriter(ReportSegment segment, ReportRun run, QIODevice* report, QIODevice* matches)
    : segment_(segment)
    , rateZeroBuysCount_(segmentOf(segment).rateZeroBuysCount)
    , run_(std::move(run))
    , offsetKind_(flagKindOf(db::Value::text(QString::fromLatin1(segmentOf(segment).flags.offset))))
    , openKind_(flagKindOf(db::Value::text(QString::fromLatin1(segmentOf(segment).flags.open)))) {
    if (report) {
        report_.emplace(*report);
        // The columns after the key must stay in step with writeReportLine() and with the line
        // skipped() writes by itself.
        report_->write(header(segment_) << "buy_quantity"
                                        << "sell_quantity"
                                        << "offset_quantity"
                                        << "open_quantity"
                                        << "open_side"
                                        << "unpaired_quantity"
                                        << "quantity_DL"
                                        << "quantity_SP"
                                        << "quantity_NN"
                                        << "decision"
                                        << "rows_cut"
                                        << "from_date"
                                        << "to_date"
                                        << "run_id");
    }
    if (matches) {
        matches_.emplace(*matches);
        QStringList fields = QStringList{QStringLiteral("table")} + header(segment_);
        // Gives five columns for the buy and then the same five for the sell, in the order in
        // which writeMatches() fills a leg's fields.
        for (const char* side : {"buy", "sell"})
            for (const char* field : {"rowid", "trade_date", "quantity_before", "quantity_after", "rate"})
                fields << QStringLiteral("%1_%2").arg(QLatin1String(side), QLatin1String(field));
        matches_->write(fields << "matched_quantity"
                               << "unpaired_quantity"
                               << "reason"
                               << "run_id");
    }
}

// A file that was not asked for counts as written.
bool ReportWriter::ok() const {
    return (!report_ || report_->ok()) && (!matches_ || matches_->ok());
}

QStringList ReportWriter::keyFields(const std::vector<db::Value>& key) {
    QStringList fields;
    for (const db::Value& value : key)
        fields.append(value.toText());
    return fields;
}

// The rows are put in place before the loop because writeMarked() takes from them. The waiting
// keys are written in the order they were marked. This call has to come before writeRest(), or a
// group still waiting would be written there as one the run did not touch.
void ReportWriter::setGroupRows(GroupRows rows) {
    groupRows_.emplace(std::move(rows));
    for (const std::vector<db::Value>& key : markedBeforeRead_)
        writeMarked(key);
    markedBeforeRead_.clear();
}

void ReportWriter::setLegDetails(LegDetails details) {
    details_ = std::move(details);
}

void ReportWriter::setGroupFigures(GroupFigures figures, bool oneDate) {
    figures_.emplace(std::move(figures));
    oneDate_ = oneDate;
}

std::optional<GroupFigures::Group> ReportWriter::takeFigures(const std::vector<db::Value>& key) {
    return figures_ ? figures_->take(key) : std::nullopt;
}

// When details came with the decision they are read by position, so that list must run parallel to
// rowIds. Otherwise the rowid is looked up, and a leg may end up without a detail.
std::optional<flagging::LegDetail> ReportWriter::detailOf(const std::vector<QString>& rowIds,
                                                          const std::vector<flagging::LegDetail>* given,
                                                          std::size_t leg) const {
    return given ? std::optional((*given)[leg]) : details_.find(rowIds[leg]);
}

void ReportWriter::writeReportLine(const QStringList& key, const QString& decision, const db::Decimal& buys,
                                   const db::Decimal& sells, const GroupTotals& totals,
                                   const FlagQuantities& flags) {
    if (!report_)
        return;
    // Open buys are looked at first; the side is "none" only when neither total is above zero.
    // Open buys of 40 and open sells of 0 give an open quantity of 40 on side B.
    const QString side = totals.openBuys > 0    ? QStringLiteral("B")
                         : totals.openSells > 0 ? QStringLiteral("S")
                                                : QStringLiteral("none");
    report_->write(QStringList(key) << text(buys) << text(sells) << text(totals.offset)
                                    << text(totals.openBuys + totals.openSells) << side
                                    << text(totals.unpaired) << text(flags[FlagKind::DL])
                                    << text(flags[FlagKind::SP]) << text(flags[FlagKind::NN]) << decision
                                    << QString::number(totals.cut ? 1 : 0) << run_.fromDate << run_.toDate
                                    << run_.runId);
}

// The legs keep the order of rowIds, and quantities must be at least as long. A rowid that is not
// a whole number gets -1, which makes the sort compare it as text.
std::vector<ReportWriter::MatchLeg>
ReportWriter::matchLegs(const std::vector<QString>& rowIds, const std::vector<db::Decimal>& quantities,
                        const std::vector<flagging::LegDetail>* given) const {
    std::vector<MatchLeg> legs;
    legs.reserve(rowIds.size());
    for (std::size_t i = 0; i < rowIds.size(); ++i) {
        bool number = false;
        const qlonglong rowNumber = rowIds[i].toLongLong(&number);
        legs.push_back(
            {rowIds[i], number ? rowNumber : -1, detailOf(rowIds, given, i), quantities[i], {}, {}});
    }
    return legs;
}

// Oldest first on both sides (trade date, then rowid); each buy's offset quantity against the sells'
// in that order. What is flagged as offset but left out of its side's total follows, with its reason.
void ReportWriter::writeMatches(const QStringList& key, std::vector<MatchLeg>& buys,
                                std::vector<MatchLeg>& sells) {
    // Dates are compared as the text they were read as, and a leg without a detail counts as an
    // empty date, so it sorts before the dated ones. Within a date, numeric rowids compare as
    // numbers, which puts 9 before 10, where text order would not.
    const auto oldestFirst = [](const MatchLeg& a, const MatchLeg& b) {
        static const QString undated;
        const QString& da = a.detail ? a.detail->date : undated;
        const QString& db = b.detail ? b.detail->date : undated;
        if (da != db)
            return da < db;
        if (a.rowNumber >= 0 && b.rowNumber >= 0)
            return a.rowNumber < b.rowNumber;
        return a.rowId < b.rowId;
    };
    // Made once per leg: a leg can be matched on several lines. Its quantity as the run found it, and as
    // the row holds it after the run: a cut row keeps its matched part.
    const auto fields = [](MatchLeg& leg) -> const QStringList& {
        // The share must be set before the first call, since the result is kept. A leg of 100 that
        // is cut with 60 offset shows 100 before and 60 after; an uncut leg shows 100 both times.
        if (leg.fields.isEmpty())
            leg.fields = {leg.rowId, leg.detail ? rows::dateText(leg.detail->date) : QString(),
                          text(abs(leg.quantity)), text(leg.share.cut ? leg.share.offset : abs(leg.quantity)),
                          leg.detail ? leg.detail->rate : QString()};
        return leg.fields;
    };
    const QStringList none{QString(), QString(), QString(), QString(), QString()};
    const QStringList table{run_.table};
    // Sorts the caller's lists themselves: the indexes that come back from pairOffsets() refer to
    // this order, and the lines below look the legs up by them.
    std::stable_sort(buys.begin(), buys.end(), oldestFirst);
    std::stable_sort(sells.begin(), sells.end(), oldestFirst);
    const auto offsets = [](const std::vector<MatchLeg>& legs) {
        std::vector<db::Decimal> result;
        result.reserve(legs.size());
        for (const MatchLeg& leg : legs)
            result.push_back(leg.share.offset);
        return result;
    };
    // A buy of 100 offset against sells of 60 and 40 gives two lines, and the buy's fields are the
    // same on both.
    for (const flagging::Paired& paired : flagging::pairOffsets(offsets(buys), offsets(sells)))
        matches_->write(table + key << fields(buys[paired.buy]) << fields(sells[paired.sell])
                                    << text(paired.quantity) << QString() << QString() << run_.runId);
    // Only the leg's own side is filled; the five empty fields of the other side keep the columns
    // aligned, and the matched quantity stays empty.
    for (auto* side : {&buys, &sells})
        for (MatchLeg& leg : *side)
            if (leg.share.unpaired > 0)
                matches_->write(table + key << (side == &buys ? fields(leg) : none)
                                            << (side == &buys ? none : fields(leg)) << QString()
                                            << text(leg.share.unpaired) << QString::fromLatin1(unpairedReason)
                                            << run_.runId);
}

// Writes the report line from totals alone and goes into single legs only for the matches. The
// totals summed from the legs stand only where no figures were read, because the figures also
// cover rows the matching did not take.
void ReportWriter::decided(const flagging::GroupDecision& decision) {
    const flagging::MatchInputs& inputs = decision.inputs;
    const QStringList key = keyFields(*decision.key);
    db::Decimal buys = 0, sells = 0;
    for (const db::Decimal& q : inputs.buys)
        buys += abs(q);
    for (const db::Decimal& q : inputs.sells)
        sells += abs(q);
    const GroupTotals totals = totalsOf(inputs, decision.plan);
    // The rows the matching did not take keep their flags: the staged 'NN' rows, a contract's rows
    // flagged before.
    FlagQuantities flags;
    if (std::optional<GroupFigures::Group> group = takeFigures(*decision.key)) {
        buys = group->buyTotal;
        sells = group->sellTotal;
        // The rows that were unflagged are the ones the matching took, so their quantity is
        // cleared here and comes back below as offset or open. Keeping it would count them twice.
        if (!oneDate_) {
            flags = group->flags;
            flags[FlagKind::Unflagged] = 0;
        }
    }
    // The offset quantity counts once for the buys and once for the sells, the unpaired quantity
    // once. With offset 60, unpaired 10 and 40 left open, the offset flag gains 130 and the open
    // flag 40.
    flags[offsetKind_] += totals.offset + totals.offset + totals.unpaired;
    flags[openKind_] += totals.openBuys + totals.openSells;
    if (oneDate_) {
        // The cut's remainder moves from the open flag to the offset flag. An excess of 40 turns
        // 130 offset and 40 open into 170 and 0, while the open quantity column still shows 40.
        if (const std::optional<flagging::CrossingLeg> cut = flagging::fatesOf(inputs, decision.plan).cut) {
            flags[openKind_] -= abs(cut->excess);
            flags[offsetKind_] += abs(cut->excess);
        }
    }
    writeReportLine(key, ruleText(decision.plan.rule), buys, sells, totals, flags);
    // One side only: nothing is offset, nothing unpaired.
    if (!wantsLegs(decision.plan))
        return;
    std::vector<MatchLeg> buyLegs = matchLegs(decision.buyRows, inputs.buys, decision.buyDetails);
    std::vector<MatchLeg> sellLegs = matchLegs(decision.sellRows, inputs.sells, decision.sellDetails);
    Counted counted = Counted::all(inputs);
    // A buy without a detail stays counted, as its rate is not known here.
    if (!rateZeroBuysCount_) // the cash buy total leaves out legs at market rate 0 or NULL
        for (std::size_t i = 0; i < buyLegs.size(); ++i)
            if (buyLegs[i].detail)
                counted.buys[i] = nonZeroRate(buyLegs[i].detail->rate);
    // The shares come back in the order of the inputs, so they are handed to the legs by index
    // before writeMatches() sorts them.
    const GroupShares shares = shareOut(inputs, counted, decision.plan);
    for (std::size_t i = 0; i < buyLegs.size(); ++i)
        buyLegs[i].share = shares.buys[i];
    for (std::size_t i = 0; i < sellLegs.size(); ++i)
        sellLegs[i].share = shares.sells[i];
    writeMatches(key, buyLegs, sellLegs);
}

void ReportWriter::marked(const std::vector<db::Value>& key) {
    for (const db::Value& value : key)
        if (value.isNull())
            return; // placed as an empty text, it matched no row; the pair list skips it later
    // Without the rows the legs cannot be listed, so the key waits for setGroupRows().
    if (groupRows_)
        writeMarked(key);
    else
        markedBeforeRead_.push_back(key);
}

// Every row of the pair is offset: the buys against the sells.
void ReportWriter::writeMarked(const std::vector<db::Value>& key) {
    const QStringList fields = keyFields(key);
    db::Decimal buys = 0, sells = 0;
    std::vector<MatchLeg> buyLegs, sellLegs;
    // Taken: the rows of the groups marked whole are most of those read, and each is written once.
    if (groupRows_) {
        for (const GroupRows::Row& row : groupRows_->take(key)) {
            bool number = false;
            const qlonglong rowNumber = row.rowId.toLongLong(&number);
            // The whole quantity is the offset share and nothing is cut, so the matches show the
            // same quantity before and after.
            const MatchLeg leg{
                row.rowId,    number ? rowNumber : -1,          flagging::LegDetail{row.date, row.rate},
                row.quantity, {abs(row.quantity), 0, 0, false}, {}};
            // A row of quantity 0 belongs to neither side and gets no match line.
            if (row.quantity > 0) {
                buys += row.quantity;
                buyLegs.push_back(leg);
            } else if (row.quantity < 0) {
                sells -= row.quantity;
                sellLegs.push_back(leg);
            }
        }
    }
    GroupTotals totals;
    // The group sums to zero, so the bought quantity is also the offset quantity. Buys of 100
    // against sells of 100 give offset 100 and 200 under DL, as both sides carry the flag.
    totals.offset = buys;
    FlagQuantities flags;
    flags[FlagKind::DL] = buys + sells;
    // Figures replace the sums from the rows, flags included; the match lines still come from the
    // rows.
    if (std::optional<GroupFigures::Group> group = takeFigures(key)) {
        buys = group->buyTotal;
        sells = group->sellTotal;
        flags = group->flags;
        totals.offset = buys;
    }
    writeReportLine(fields, QStringLiteral("zero sum, marked whole"), buys, sells, totals, flags);
    // writeMatches() uses matches_ without testing it, so the test is made here; in decided()
    // wantsLegs() makes it.
    if (matches_)
        writeMatches(fields, buyLegs, sellLegs);
}

// Its rows stay as they are: the quantities bought and sold where the run read them, nothing offset or open.
void ReportWriter::skipped(const std::vector<db::Value>& key) {
    // A skipped group has no match lines, so without a report there is nothing to write.
    if (!report_)
        return;
    const QString decision = QString::fromLatin1(skippedText);
    // Figures are preferred, then the rows held for the key.
    if (std::optional<GroupFigures::Group> group = takeFigures(key)) {
        writeReportLine(keyFields(key), decision, group->buyTotal, group->sellTotal, {}, group->flags);
        return;
    }
    const std::vector<GroupRows::Row>* rows = groupRows_ ? groupRows_->of(key) : nullptr;
    // With neither source the bought and sold quantities are left empty, as unknown, while the
    // offset, open and flag columns are 0.
    if (!rows) {
        report_->write(keyFields(key) << QString() << QString() << QStringLiteral("0") << QStringLiteral("0")
                                      << QStringLiteral("none") << QStringLiteral("0") << QStringLiteral("0")
                                      << QStringLiteral("0") << QStringLiteral("0") << decision
                                      << QStringLiteral("0") << run_.fromDate << run_.toDate << run_.runId);
        return;
    }
    db::Decimal buys = 0, sells = 0;
    for (const GroupRows::Row& row : *rows)
        (row.quantity > 0 ? buys : sells) += abs(row.quantity);
    writeReportLine(keyFields(key), decision, buys, sells, {}, {});
}

// Nothing of these is offset or open by the run: the cash groups of brokerage type 'NN' only (staged
// flagged, never listed), and the contracts whose rows were all flagged before it.
void ReportWriter::writeRest() {
    if (!report_ || !figures_)
        return;
    // Groups already told of were taken from the figures, so those left are the ones without a
    // line.
    for (const GroupFigures::Group& group : figures_->rest()) {
        const bool onlyNN = segment_ == ReportSegment::Cash && group.onlyUnder(FlagKind::NN);
        writeReportLine(keyFields(group.key),
                        onlyNN ? QStringLiteral("type 'NN' only, left as staged")
                               : QStringLiteral("flagged before, left as it was"),
                        group.buyTotal, group.sellTotal, {}, group.flags);
    }
    // A second call then finds no figures and writes nothing.
    figures_.reset();
}

} // namespace brenvik::audit
