#include "audit/RunReport.h"

#include "audit/VerifyRows.h"

#include <algorithm>

namespace brenvik::audit {

namespace {

using boost::multiprecision::abs;

const char unpairedReason[] = "buy at market rate 0 or NULL: flagged DL, but the buy total leaves it out";

QString text(const db::Decimal& value) {
    return db::decimalText(value);
}

// A number written as text that is not 0: it has a digit other than 0 (NULL reads as the empty text).
bool nonZero(const QString& number) {
    return std::any_of(number.begin(), number.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
}

QStringList header(RunReport::Segment segment) {
    return segment == RunReport::Segment::Cash ? QStringList{"client", "scrip"}
                                               : QStringList{"client", "security", "option_type", "strike"};
}

} // namespace

RunReport::RunReport(Segment segment, QString fromDate, QString toDate, QIODevice* report, QIODevice* matches)
    : segment_(segment)
    , fromDate_(std::move(fromDate))
    , toDate_(std::move(toDate)) {
    if (report) {
        report_.emplace(*report);
        report_->write(header(segment_) << "buy_quantity"
                                        << "sell_quantity"
                                        << "offset_quantity"
                                        << "open_quantity"
                                        << "open_side"
                                        << "unpaired_quantity"
                                        << "decision"
                                        << "rows_cut"
                                        << "from_date"
                                        << "to_date");
    }
    if (matches) {
        matches_.emplace(*matches);
        QStringList fields = header(segment_);
        for (const char* side : {"buy", "sell"})
            for (const char* field : {"rowid", "trade_date", "quantity", "rate"})
                fields << QStringLiteral("%1_%2").arg(QLatin1String(side), QLatin1String(field));
        matches_->write(fields << "matched_quantity"
                               << "unpaired_quantity"
                               << "reason");
    }
}

bool RunReport::ok() const {
    return (!report_ || report_->ok()) && (!matches_ || matches_->ok());
}

QString RunReport::keyText(const std::vector<db::Value>& key) {
    QString result;
    for (const db::Value& value : key)
        result += (value.isNull() ? QStringLiteral("0") : QStringLiteral("1") + value.toText()) + QChar(0x1f);
    return result;
}

QStringList RunReport::keyFields(const std::vector<db::Value>& key) {
    QStringList fields;
    for (const db::Value& value : key)
        fields.append(value.toText());
    return fields;
}

void RunReport::readGroupRows(db::Connection& connection, const QString& sql) {
    const int keyColumns = segment_ == Segment::Cash ? 2 : 4;
    const db::ResultSet rows = connection.query(sql);
    for (const auto& r : rows.rows()) {
        const std::vector<db::Value> key(r.begin() + 1, r.begin() + 1 + keyColumns);
        groupRows_[keyText(key)].push_back({r[0].toText(), r[keyColumns + 1].toText(),
                                            r[keyColumns + 3].toText(),
                                            rows::numberOrZero(r[keyColumns + 2])});
    }
    groupRowsRead_ = true;
    for (const std::vector<db::Value>& key : markedBeforeRead_)
        writeMarked(key);
    markedBeforeRead_.clear();
}

void RunReport::readLegDetails(db::Connection& connection, const QString& sql) {
    const db::ResultSet rows = connection.query(sql);
    numberedDetails_.reserve(rows.rowCount());
    for (const auto& r : rows.rows()) {
        Detail detail{r[1].toText(), r[2].toText(), nonZero(r[2].toText())};
        const QString rowId = r[0].toText();
        bool numbered = false;
        const qlonglong number = rowId.toLongLong(&numbered);
        if (numbered)
            numberedDetails_.emplace_back(number, std::move(detail));
        else
            details_.emplace(rowId, std::move(detail));
    }
    if (!std::is_sorted(numberedDetails_.begin(), numberedDetails_.end(),
                        [](const auto& a, const auto& b) { return a.first < b.first; }))
        std::sort(numberedDetails_.begin(), numberedDetails_.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
}

const RunReport::Detail* RunReport::detailOf(const QString& rowId) const {
    bool number = false;
    const qlonglong n = rowId.toLongLong(&number);
    if (number) {
        const auto it = std::lower_bound(numberedDetails_.begin(), numberedDetails_.end(), n,
                                         [](const auto& entry, qlonglong key) { return entry.first < key; });
        if (it != numberedDetails_.end() && it->first == n)
            return &it->second;
    }
    const auto it = details_.find(rowId);
    return it == details_.end() ? nullptr : &it->second;
}

void RunReport::beginGroup(const std::vector<db::Value>& key) {
    current_ = key;
}

void RunReport::writeReportLine(const QStringList& key, const QString& decision, const db::Decimal& buys,
                                const db::Decimal& sells, const GroupTotals& totals) {
    if (!report_)
        return;
    const QString side = totals.openBuys > 0    ? QStringLiteral("B")
                         : totals.openSells > 0 ? QStringLiteral("S")
                                                : QStringLiteral("none");
    report_->write(QStringList(key) << text(buys) << text(sells) << text(totals.offset)
                                    << text(totals.openBuys + totals.openSells) << side
                                    << text(totals.unpaired) << decision
                                    << QString::number(totals.cut ? 1 : 0) << fromDate_ << toDate_);
}

std::vector<RunReport::MatchLeg> RunReport::matchLegs(const std::vector<QString>& rowIds,
                                                      const std::vector<db::Decimal>& quantities,
                                                      const std::vector<LegShare>& shares,
                                                      const std::vector<Detail>& given) const {
    std::vector<MatchLeg> legs;
    legs.reserve(rowIds.size());
    for (std::size_t i = 0; i < rowIds.size(); ++i) {
        const Detail* detail = given.empty() ? detailOf(rowIds[i]) : &given[i];
        bool number = false;
        const qlonglong rowNumber = rowIds[i].toLongLong(&number);
        legs.push_back({rowIds[i], number ? rowNumber : -1, detail, quantities[i], shares[i]});
    }
    return legs;
}

// Oldest first on both sides (trade date, then rowid); each buy's offset quantity against the sells'
// in that order. What is flagged as offset but left out of its side's total follows, with its reason.
void RunReport::writeMatches(const QStringList& key, std::vector<MatchLeg>& buys,
                             std::vector<MatchLeg>& sells) {
    const auto oldestFirst = [](const MatchLeg& a, const MatchLeg& b) {
        const QString& da = a.detail ? a.detail->date : QString();
        const QString& db = b.detail ? b.detail->date : QString();
        if (da != db)
            return da < db;
        if (a.rowNumber >= 0 && b.rowNumber >= 0)
            return a.rowNumber < b.rowNumber;
        return a.rowId < b.rowId;
    };
    const auto fields = [](const MatchLeg& leg) {
        return QStringList{leg.rowId, leg.detail ? rows::dateText(leg.detail->date) : QString(),
                           text(leg.quantity), leg.detail ? leg.detail->rate : QString()};
    };
    const QStringList none{QString(), QString(), QString(), QString()};
    std::stable_sort(buys.begin(), buys.end(), oldestFirst);
    std::stable_sort(sells.begin(), sells.end(), oldestFirst);
    std::size_t b = 0, s = 0;
    db::Decimal buyLeft = buys.empty() ? 0 : buys[0].share.offset;
    db::Decimal sellLeft = sells.empty() ? 0 : sells[0].share.offset;
    while (true) {
        while (b < buys.size() && buyLeft.is_zero() && ++b < buys.size())
            buyLeft = buys[b].share.offset;
        while (s < sells.size() && sellLeft.is_zero() && ++s < sells.size())
            sellLeft = sells[s].share.offset;
        if (b >= buys.size() || s >= sells.size())
            break;
        const db::Decimal matched = std::min(buyLeft, sellLeft);
        matches_->write(QStringList(key)
                        << fields(buys[b]) << fields(sells[s]) << text(matched) << QString() << QString());
        buyLeft -= matched;
        sellLeft -= matched;
    }
    for (const auto* side : {&buys, &sells})
        for (const MatchLeg& leg : *side)
            if (leg.share.unpaired > 0)
                matches_->write(QStringList(key)
                                << (side == &buys ? fields(leg) : none)
                                << (side == &buys ? none : fields(leg)) << QString()
                                << text(leg.share.unpaired) << QString::fromLatin1(unpairedReason));
}

std::vector<RunReport::Detail> RunReport::detailsGiven(const std::vector<flagging::LegDetail>* given) {
    std::vector<Detail> details;
    if (!given)
        return details;
    details.reserve(given->size());
    for (const flagging::LegDetail& leg : *given)
        details.push_back({leg.date, leg.rate, nonZero(leg.rate)});
    return details;
}

void RunReport::decided(const flagging::GroupDecision& decision) {
    const flagging::MatchInputs& inputs = decision.inputs;
    const QStringList key = keyFields(decision.key ? *decision.key : current_);
    db::Decimal buys = 0, sells = 0;
    for (const db::Decimal& q : inputs.buys)
        buys += abs(q);
    for (const db::Decimal& q : inputs.sells)
        sells += abs(q);
    writeReportLine(key, ruleText(decision.plan.rule), buys, sells, totalsOf(inputs, decision.plan));
    if (!matches_)
        return;
    const std::vector<Detail> buyDetails = detailsGiven(decision.buyDetails);
    const std::vector<Detail> sellDetails = detailsGiven(decision.sellDetails);
    Counted counted = Counted::all(inputs);
    if (segment_ == Segment::Cash) // the cash buy total leaves out legs at market rate 0 or NULL
        for (std::size_t i = 0; i < decision.buyRows.size(); ++i)
            if (const Detail* detail = buyDetails.empty() ? detailOf(decision.buyRows[i]) : &buyDetails[i])
                counted.buys[i] = detail->rated;
    const GroupShares shares = shareOut(inputs, counted, decision.plan);
    std::vector<MatchLeg> buyLegs = matchLegs(decision.buyRows, inputs.buys, shares.buys, buyDetails);
    std::vector<MatchLeg> sellLegs = matchLegs(decision.sellRows, inputs.sells, shares.sells, sellDetails);
    writeMatches(key, buyLegs, sellLegs);
}

void RunReport::marked(const std::vector<db::Value>& key) {
    for (const db::Value& value : key)
        if (value.isNull())
            return; // placed as an empty text, it matched no row; the pair list skips it later
    if (groupRowsRead_)
        writeMarked(key);
    else
        markedBeforeRead_.push_back(key);
}

// Every row of the pair is offset: the buys against the sells.
void RunReport::writeMarked(const std::vector<db::Value>& key) {
    const QStringList fields = keyFields(key);
    db::Decimal buys = 0, sells = 0;
    std::vector<MatchLeg> buyLegs, sellLegs;
    std::vector<Detail> rowDetails; // the dates and rates of these rows came with them
    const auto it = groupRows_.find(keyText(key));
    if (it != groupRows_.end()) {
        rowDetails.reserve(it->second.size());
        for (const GroupRow& row : it->second) {
            rowDetails.push_back({row.date, row.rate, true});
            bool number = false;
            const qlonglong rowNumber = row.rowId.toLongLong(&number);
            const MatchLeg leg{row.rowId,
                               number ? rowNumber : -1,
                               &rowDetails.back(),
                               row.quantity,
                               {abs(row.quantity), 0, 0, false}};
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
    totals.offset = buys;
    writeReportLine(fields, QStringLiteral("zero sum, marked whole"), buys, sells, totals);
    if (matches_)
        writeMatches(fields, buyLegs, sellLegs);
}

// Its rows stay as they are: the quantities bought and sold where the run read them, nothing offset or open.
void RunReport::skipped(const std::vector<db::Value>& key) {
    if (!report_)
        return;
    const auto it = groupRows_.find(keyText(key));
    if (it == groupRows_.end()) {
        report_->write(keyFields(key) << QString() << QString() << QStringLiteral("0") << QStringLiteral("0")
                                      << QStringLiteral("none") << QStringLiteral("0")
                                      << QStringLiteral("skipped: NULL key, left unflagged")
                                      << QStringLiteral("0") << fromDate_ << toDate_);
        return;
    }
    db::Decimal buys = 0, sells = 0;
    for (const GroupRow& row : it->second)
        (row.quantity > 0 ? buys : sells) += abs(row.quantity);
    writeReportLine(keyFields(key), QStringLiteral("skipped: NULL key, left unflagged"), buys, sells, {});
}

} // namespace brenvik::audit
