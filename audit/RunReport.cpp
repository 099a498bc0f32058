#include "audit/RunReport.h"

#include "audit/Csv.h"
#include "audit/VerifyRows.h"

#include <algorithm>
#include <deque>

namespace brenvik::audit {

namespace {

using boost::multiprecision::abs;
constexpr std::size_t npos = static_cast<std::size_t>(-1);

const char unpairedReason[] = "buy at market rate 0 or NULL: flagged DL, but the buy total leaves it out";

// Row identifiers in the order the table gave them: as numbers where both are whole numbers (the
// embedded database), else as texts.
bool rowIdBefore(const QString& a, const QString& b) {
    bool aNumber = false, bNumber = false;
    const qlonglong x = a.toLongLong(&aNumber);
    const qlonglong y = b.toLongLong(&bNumber);
    return aNumber && bNumber ? x < y : a < b;
}

QString quantityText(const db::Decimal& value) {
    return db::decimalText(value);
}

} // namespace

RunReport::RunReport(Segment segment, QString fromDate, QString toDate)
    : segment_(segment)
    , fromDate_(std::move(fromDate))
    , toDate_(std::move(toDate)) {}

QString RunReport::keyText(const std::vector<db::Value>& key) {
    QString text;
    for (const db::Value& value : key)
        text += (value.isNull() ? QStringLiteral("0") : QStringLiteral("1") + value.toText()) + QChar(0x1f);
    return text;
}

void RunReport::readLegs(db::Connection& connection, const QString& sql) {
    const int keyColumns = segment_ == Segment::Cash ? 2 : 4;
    const db::ResultSet rows = connection.query(sql);
    details_.reserve(details_.size() + rows.rowCount());
    for (const auto& r : rows.rows()) {
        const std::vector<db::Value> key(r.begin() + 1, r.begin() + 1 + keyColumns);
        const std::size_t index = details_.size();
        details_.push_back(
            {r[0].toText(), r[keyColumns + 1].toText(), r[keyColumns + 3], r[keyColumns + 2].toNumber()});
        byRowId_.emplace(details_.back().rowId, index);
        byGroup_[keyText(key)].push_back(index);
    }
}

void RunReport::beginGroup(const std::vector<db::Value>& key) {
    current_ = key;
}

std::size_t RunReport::detailOf(const QString& rowId) const {
    const auto it = byRowId_.find(rowId);
    return it == byRowId_.end() ? npos : it->second;
}

RunReport::Group& RunReport::addGroup(const std::vector<db::Value>& key, const QString& decision) {
    Group group;
    for (const db::Value& value : key)
        group.key.append(value.toText());
    group.decision = decision;
    groups_.push_back(std::move(group));
    return groups_.back();
}

std::vector<RunReport::LegLine> RunReport::legLines(const std::vector<QString>& rowIds,
                                                    const std::vector<db::Decimal>& quantities,
                                                    const std::vector<LegShare>& shares) const {
    std::vector<LegLine> lines;
    lines.reserve(rowIds.size());
    for (std::size_t i = 0; i < rowIds.size(); ++i)
        lines.push_back({detailOf(rowIds[i]), rowIds[i], quantities[i], shares[i]});
    return lines;
}

void RunReport::decided(const flagging::GroupDecision& decision) {
    const flagging::MatchInputs& inputs = decision.inputs;
    Counted counted = Counted::all(inputs);
    if (segment_ == Segment::Cash) // the cash buy total leaves out legs at market rate 0 or NULL
        for (std::size_t i = 0; i < decision.buyRows.size(); ++i)
            if (const std::size_t d = detailOf(decision.buyRows[i]); d != npos)
                counted.buys[i] = !details_[d].rate.isNull() && !details_[d].rate.toNumber().is_zero();
    Group& group = addGroup(current_, ruleText(decision.plan.rule));
    group.shares = shareOut(inputs, counted, decision.plan);
    for (const db::Decimal& q : inputs.buys)
        group.buyQuantity += abs(q);
    for (const db::Decimal& q : inputs.sells)
        group.sellQuantity += abs(q);
    group.buys = legLines(decision.buyRows, inputs.buys, group.shares.buys);
    group.sells = legLines(decision.sellRows, inputs.sells, group.shares.sells);
}

void RunReport::marked(const std::vector<db::Value>& key) {
    for (const db::Value& value : key)
        if (value.isNull())
            return; // placed as an empty text, it matched no row; the pair list skips it later
    Group& group = addGroup(key, QStringLiteral("zero sum, marked whole"));
    const auto it = byGroup_.find(keyText(key));
    if (it == byGroup_.end())
        return;
    for (const std::size_t d : it->second) {
        const Detail& detail = details_[d];
        const LegShare whole{abs(detail.quantity), 0, 0, false};
        if (detail.quantity > 0) {
            group.buyQuantity += detail.quantity;
            group.buys.push_back({d, detail.rowId, detail.quantity, whole});
            group.shares.buys.push_back(whole);
        } else if (detail.quantity < 0) {
            group.sellQuantity -= detail.quantity;
            group.sells.push_back({d, detail.rowId, detail.quantity, whole});
            group.shares.sells.push_back(whole);
        }
    }
}

// Its rows stay as they are: quantities bought and sold, nothing offset or left open by the run.
void RunReport::skipped(const std::vector<db::Value>& key) {
    Group& group = addGroup(key, QStringLiteral("skipped: NULL key, left unflagged"));
    if (const auto it = byGroup_.find(keyText(key)); it != byGroup_.end())
        for (const std::size_t d : it->second)
            (details_[d].quantity > 0 ? group.buyQuantity : group.sellQuantity) += abs(details_[d].quantity);
}

bool RunReport::writeReport(QIODevice& device) const {
    CsvWriter csv(device);
    QStringList header = segment_ == Segment::Cash
                             ? QStringList{"client", "scrip"}
                             : QStringList{"client", "security", "option_type", "strike"};
    header << "buy_quantity"
           << "sell_quantity"
           << "offset_quantity"
           << "open_quantity"
           << "open_side"
           << "unpaired_quantity"
           << "decision"
           << "rows_cut"
           << "from_date"
           << "to_date";
    csv.write(header);
    for (const Group& group : groups_) {
        db::Decimal openBuys = 0, openSells = 0;
        for (const LegShare& s : group.shares.buys)
            openBuys += s.open;
        for (const LegShare& s : group.shares.sells)
            openSells += s.open;
        const QString side = openBuys > 0    ? QStringLiteral("B")
                             : openSells > 0 ? QStringLiteral("S")
                                             : QStringLiteral("none");
        csv.write(QStringList(group.key)
                  << quantityText(group.buyQuantity) << quantityText(group.sellQuantity)
                  << quantityText(group.shares.offsetTotal()) << quantityText(openBuys + openSells) << side
                  << quantityText(group.shares.unpairedTotal()) << group.decision
                  << QString::number(group.shares.anyCut() ? 1 : 0) << fromDate_ << toDate_);
    }
    return csv.ok();
}

void RunReport::writeGroupMatches(CsvWriter& csv, const Group& group) const {
    const auto oldestFirst = [this](const LegLine* a, const LegLine* b) {
        const QString& da = a->detail == npos ? QString() : details_[a->detail].date;
        const QString& db = b->detail == npos ? QString() : details_[b->detail].date;
        if (da != db)
            return da < db;
        return rowIdBefore(a->rowId, b->rowId);
    };
    const auto legFields = [this](const LegLine& leg) {
        const bool known = leg.detail != npos;
        return QStringList{leg.rowId, known ? rows::dateText(details_[leg.detail].date) : QString(),
                           quantityText(leg.quantity),
                           known ? details_[leg.detail].rate.toText() : QString()};
    };
    const QStringList noLeg{QString(), QString(), QString(), QString()};
    std::deque<std::pair<const LegLine*, db::Decimal>> sides[2];
    std::vector<const LegLine*> unpaired;
    for (int s = 0; s < 2; ++s) {
        std::vector<const LegLine*> legs;
        for (const LegLine& leg : s == 0 ? group.buys : group.sells)
            legs.push_back(&leg);
        std::stable_sort(legs.begin(), legs.end(), oldestFirst);
        for (const LegLine* leg : legs) {
            if (leg->share.offset > 0)
                sides[s].emplace_back(leg, leg->share.offset);
            if (leg->share.unpaired > 0)
                unpaired.push_back(leg);
        }
    }
    auto& buys = sides[0];
    auto& sells = sides[1];
    while (!buys.empty() && !sells.empty()) {
        const db::Decimal matched = std::min(buys.front().second, sells.front().second);
        csv.write(QStringList(group.key) << legFields(*buys.front().first) << legFields(*sells.front().first)
                                         << quantityText(matched) << QString() << QString());
        buys.front().second -= matched;
        sells.front().second -= matched;
        if (buys.front().second.is_zero())
            buys.pop_front();
        if (sells.front().second.is_zero())
            sells.pop_front();
    }
    for (const LegLine* leg : unpaired) {
        const bool buy = leg->quantity > 0;
        csv.write(QStringList(group.key)
                  << (buy ? legFields(*leg) : noLeg) << (buy ? noLeg : legFields(*leg)) << QString()
                  << quantityText(leg->share.unpaired) << QString::fromLatin1(unpairedReason));
    }
}

bool RunReport::writeMatches(QIODevice& device) const {
    CsvWriter csv(device);
    QStringList header = segment_ == Segment::Cash
                             ? QStringList{"client", "scrip"}
                             : QStringList{"client", "security", "option_type", "strike"};
    for (const char* side : {"buy", "sell"})
        for (const char* field : {"rowid", "trade_date", "quantity", "rate"})
            header << QStringLiteral("%1_%2").arg(QLatin1String(side), QLatin1String(field));
    header << "matched_quantity"
           << "unpaired_quantity"
           << "reason";
    csv.write(header);
    for (const Group& group : groups_)
        writeGroupMatches(csv, group);
    return csv.ok();
}

} // namespace brenvik::audit
