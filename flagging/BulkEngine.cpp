#include "flagging/GroupEngine.h"

#include "db/AtomicGroup.h"
#include "db/BoundRows.h"
#include "db/DbError.h"

#include <QElapsedTimer>
#include <optional>
#include <tuple>

namespace brenvik::flagging {

namespace {
// One row of a group as the ordered query returned it, beside what the matching reads of it.
struct GroupRow {
    db::Value rowId;
    db::Value flag;    // before any reset
    db::Value newFlag; // after the matching; NULL until a rule flags the row
    LegDetail detail;  // read only for a report
};

// The writes of whole groups, sent together.
class Batch {
public:
    Batch(db::Connection& connection, const BulkSegment& segment, QString reportTag, GroupEvents& events)
        : connection_(connection)
        , segment_(segment)
        , reportTag_(std::move(reportTag))
        , events_(events) {}

    void flag(const db::Value& rowId, const db::Value& flag) { flags_.add({flag, rowId}); }
    void cut(const db::Value& rowId, const db::Value& flag, const db::Decimal& matchedPart) {
        cuts_.add({flag, db::Value::number(matchedPart), rowId});
    }
    void remainder(const db::Value& rowId, const db::Decimal& excess) {
        remainders_.add({db::Value::text(reportTag_), db::Value::number(excess), rowId});
    }
    void groupDone(const QStringList& key) {
        if (firstKey_.isEmpty())
            firstKey_ = key;
        lastKey_ = key;
    }
    std::size_t rows() const { return flags_.size() + cuts_.size() + remainders_.size(); }
    // A group for the report, told once the batch that holds it is written.
    ReportedGroup& report() { return reported_.emplace_back(); }

    // The cut goes before its remainder row, as in the per-group flagging; neither copies the other's
    // columns, so the order of the three statements changes no row. The updates go in row identifier
    // order, the remainder rows in group order: they take their serial numbers as the groups come.
    void send() {
        if (rows() != 0)
            write();
        if (!reported_.empty()) {
            const std::size_t held = reported_.size();
            events_.decided(std::move(reported_));
            // The groups handed back were those of a batch written before: freed here, on the thread
            // that allocated them (freed on the report's, they made the two threads take turns at the
            // allocator). The next batch holds about as many: room for them at once.
            events_.spent();
            reported_ = {};
            reported_.reserve(held + held / 4);
        }
    }

private:
    void write() {
        try {
            const db::NoInterrupt whole(connection_); // its groups are counted as written
            db::AtomicGroup group(connection_);
            flags_.sortBy(1);
            cuts_.sortBy(2);
            connection_.executeBatch(segment_.flagUpdate, flags_);
            connection_.executeBatch(segment_.cutUpdate, cuts_);
            connection_.executeBatch(segment_.remainderInsert, remainders_);
            group.commit();
        } catch (util::Failure& error) {
            error.addContext(QStringLiteral("writing the flags of the groups %1 to %2")
                                 .arg(firstKey_.join(QLatin1Char('/')), lastKey_.join(QLatin1Char('/'))));
            throw;
        }
        flags_.clear();
        cuts_.clear();
        remainders_.clear();
        firstKey_.clear();
    }

    db::Connection& connection_;
    const BulkSegment& segment_;
    const QString reportTag_;
    GroupEvents& events_;
    std::vector<ReportedGroup> reported_;
    db::BoundRows flags_{2};
    db::BoundRows cuts_{3};
    db::BoundRows remainders_{3};
    QStringList firstKey_;
    QStringList lastKey_;
};

// The per-group flagging's statements name the group by its key texts between quotes: a NULL cannot be
// named, and an empty text is Oracle's NULL, which matches no row.
bool matchesNoRow(const std::vector<db::Value>& key) {
    for (const db::Value& value : key)
        if (value.isText() && value.toText().isEmpty())
            return true;
    return false;
}

bool hasNull(const std::vector<db::Value>& key) {
    for (const db::Value& value : key)
        if (value.isNull())
            return true;
    return false;
}

QStringList keyTexts(const std::vector<db::Value>& key) {
    QStringList texts;
    for (const db::Value& value : key)
        texts.append(value.toText());
    return texts;
}

// The flag each fate gives a row: the segment's codes, NULL where it stays as it was.
struct FateFlags {
    explicit FateFlags(const GroupFlags& flags)
        : offset(db::Value::text(QString::fromLatin1(flags.offset)))
        , open(db::Value::text(QString::fromLatin1(flags.open))) {}
    const db::Value& of(Fate fate) const {
        switch (fate) {
        case Fate::Offset:
        case Fate::Cut:
            return offset;
        case Fate::Open:
            return open;
        case Fate::Untouched:
            break;
        }
        return untouched;
    }
    const db::Value offset, open, untouched;
};

// Each row's flag after the matching, from its fate.
void applyFates(const GroupFates& fates, const FateFlags& flags, std::vector<GroupRow>& rows,
                const GroupInputs& legs) {
    for (GroupRow& row : rows)
        row.newFlag = flags.of(fates.noQuantity);
    for (std::size_t i = 0; i < legs.buyRows.size(); ++i)
        rows[legs.buyRows[i]].newFlag = flags.of(fates.buys[i].fate);
    for (std::size_t i = 0; i < legs.sellRows.size(); ++i)
        rows[legs.sellRows[i]].newFlag = flags.of(fates.sells[i].fate);
}

// Keeps what the group's matching read for the report: the legs by row identifier, with their details
// where they were read (moved: the rows are read afresh for the next group).
void keepForReport(ReportedGroup& reported, std::vector<GroupRow>& rows, const std::vector<std::size_t>& buys,
                   const std::vector<std::size_t>& sells, bool legDetails) {
    for (auto [legs, ids, details] : {std::tuple{&buys, &reported.buyRows, &reported.buyDetails},
                                      std::tuple{&sells, &reported.sellRows, &reported.sellDetails}}) {
        if (legDetails)
            details->emplace();
        for (std::size_t index : *legs) {
            ids->push_back(rows[index].rowId);
            if (legDetails)
                (*details)->push_back(std::move(rows[index].detail));
        }
    }
}

// What the walk works out for each group, kept from group to group rather than allocated for each.
struct GroupScratch {
    std::vector<RowRead> reads; // one per row of the group
    GroupInputs legs;
    GroupFates fates;
};

// Decides one group and adds its writes to the batch; true when a leg was cut. With 'reported', keeps
// what it read (the legs as asked) and decided there: a copy of the exact size.
bool flagGroupInBulk(std::vector<GroupRow>& rows, const FateFlags& flags, Batch& batch, GroupScratch& scratch,
                     ReportedGroup* reported, DecisionsKept kept) {
    GroupInputs& legs = scratch.legs;
    inputsOf(scratch.reads, legs);
    const MatchPlan plan = decideMatch(legs.inputs);
    fatesOf(legs.inputs, plan, scratch.fates);
    applyFates(scratch.fates, flags, rows, legs);
    if (reported) {
        reported->inputs = legs.inputs;
        reported->plan = plan;
        if (kept.legRows)
            keepForReport(*reported, rows, legs.buyRows, legs.sellRows, kept.legDetails);
    }

    const std::optional<CrossingLeg>& cut = scratch.fates.cut;
    std::optional<std::size_t> cutRow;
    if (cut)
        cutRow = (*scratch.fates.cutSide == Side::Buy ? legs.buyRows : legs.sellRows)[cut->index];
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i == cutRow)
            batch.cut(rows[i].rowId, rows[i].newFlag, cut->matchedPart);
        else if (!(rows[i].newFlag == rows[i].flag))
            batch.flag(rows[i].rowId, rows[i].newFlag);
    }
    if (cutRow)
        batch.remainder(rows[*cutRow].rowId, cut->excess);
    return cutRow.has_value();
}

// The group count asked for beside the walk, told once it is in.
class GroupCount {
public:
    GroupCount(db::Connection& connection, const BulkSegment& segment, GroupEvents& events, bool wanted,
               GroupTally& tally)
        : events_(events)
        , tally_(tally) {
        if (wanted)
            pending_ = connection.queryAside(segment.groupCount);
    }
    // 'wait': the walk is over, the count is needed now.
    void tell(bool wait = false) {
        if (counted || !pending_.asked() || (!wait && !pending_.ready()))
            return;
        const db::ResultSet result = pending_.result();
        counted = result.isEOF() ? 0 : result.field(0).toNumber().convert_to<std::size_t>();
        tally_.listed = *counted;
        events_.listed(*counted);
    }
    std::optional<std::size_t> counted;

private:
    GroupEvents& events_;
    GroupTally& tally_;
    db::PendingQuery pending_;
};

} // namespace

BulkEngine::BulkEngine(db::Connection& connection, BulkSegment segment, QString reportTag, BatchLimits limits)
    : connection_(connection)
    , segment_(std::move(segment))
    , reportTag_(std::move(reportTag))
    , limits_(limits) {}

GroupTally BulkEngine::flagAll(GroupEvents& events, const EventsWanted& wanted) {
    tally_ = {};
    GroupCount count(connection_, segment_, events, wanted.count, tally_);
    count.tell(); // a server's count goes before the walk, as it always has
    Batch batch(connection_, segment_, reportTag_, events);
    QElapsedTimer sinceSent;
    sinceSent.start();
    const int keyEnd = 1 + segment_.keyColumns;
    const bool reporting = wanted.decisions.has_value();
    const DecisionsKept kept = wanted.decisions.value_or(DecisionsKept{});
    std::size_t reached = 0;
    std::size_t decided = 0; // flagged in memory; tally_.flagged counts those written
    const auto send = [&] {
        batch.send();
        tally_.flagged = decided;
    };

    try {
        db::StreamedResult legs =
            connection_.stream(kept.legDetails ? segment_.legsQueryWithDetails : segment_.legsQuery);
        std::vector<db::Value> key;
        std::vector<GroupRow> rows;
        GroupScratch scratch;
        const FateFlags flags(segment_.flags);
        while (!legs.isEOF()) {
            key.clear();
            for (int c = 1; c < keyEnd; ++c)
                key.push_back(legs.field(c));
            rows.clear();
            scratch.reads.clear();
            bool unflaggedRow = false;
            for (bool sameGroup = true; !legs.isEOF() && sameGroup;) {
                const db::Value& quantity = legs.field(keyEnd);
                scratch.reads.push_back(
                    {quantity.isNull() ? std::nullopt : std::optional(quantity.toNumber()),
                     legs.field(keyEnd + 2).toNumber() != 0});
                GroupRow row{legs.field(0), legs.field(keyEnd + 1), db::Value(), {}};
                if (kept.legDetails)
                    row.detail = {legs.field(keyEnd + 3).toText(), legs.field(keyEnd + 4).toText()};
                unflaggedRow = unflaggedRow || row.flag.isNull();
                rows.push_back(std::move(row));
                legs.MoveNext();
                for (int c = 1; sameGroup && !legs.isEOF() && c < keyEnd; ++c)
                    sameGroup = legs.field(c) == key[static_cast<std::size_t>(c - 1)];
            }
            if (segment_.needsUnflaggedRow && !unflaggedRow)
                continue;
            ReportedGroup* reported = reporting ? &batch.report() : nullptr;
            if (reported)
                reported->key = key;
            if (hasNull(key)) {
                ++tally_.skipped;
                if (reported)
                    reported->skipped = true;
                events.skipped(key);
            } else {
                const QStringList texts = keyTexts(key);
                events.groupStarted(texts);
                if (matchesNoRow(key)) {
                    if (reported) // its statements match no row: nothing read, the rule of an empty group
                        reported->plan = decideMatch(reported->inputs);
                } else if (flagGroupInBulk(rows, flags, batch, scratch, reported, kept)) {
                    ++tally_.legsCut;
                }
                ++decided;
                batch.groupDone(texts);
            }
            events.finished(++reached);
            count.tell();
            if (batch.rows() >= limits_.rows || sinceSent.elapsed() >= limits_.milliseconds) {
                send();
                sinceSent.restart();
            }
            if (!legs.isEOF() && events.stopAsked()) {
                tally_.stopped = true;
                break;
            }
        }
    } catch (const db::DbError& error) {
        if (!error.interrupted() || !connection_.interrupted())
            throw;
        tally_.stopped = true;
    }
    send();
    try {
        count.tell(true);
    } catch (const db::DbError& error) {
        // The stop cuts the count beside the walk too: the groups reached are known, their total is not.
        if (!tally_.stopped || !error.interrupted() || !connection_.interrupted())
            throw;
    }
    // Stopped, the count says how many there were; else every group was reached.
    tally_.counted = !tally_.stopped || count.counted.has_value();
    if (!tally_.stopped || !count.counted)
        tally_.listed = reached;
    return tally_;
}

} // namespace brenvik::flagging
