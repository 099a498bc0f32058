#include "audit/RunReport.h"

#include "db/DbError.h"
#include "db/ErrorContext.h"

namespace brenvik::audit {

namespace {

// Groups of news the run may tell before the line thread takes them: the bulk engine tells those of a
// batch of writes at once, a few thousand; a few megabytes of decisions.
constexpr std::size_t queuedGroups = 4096;

// What a decision holds, owned, for the line thread: the run's own goes on to the next group.
struct DecisionCopy {
    flagging::MatchInputs inputs;
    flagging::MatchPlan plan;
    std::vector<db::Value> key;
    std::vector<QString> buyRows;
    std::vector<QString> sellRows;
    std::optional<std::vector<flagging::LegDetail>> buyDetails;
    std::optional<std::vector<flagging::LegDetail>> sellDetails;

    flagging::GroupDecision view() const {
        return {inputs,
                buyRows,
                sellRows,
                plan,
                &key,
                buyDetails ? &*buyDetails : nullptr,
                sellDetails ? &*sellDetails : nullptr};
    }
};

void awaitRead(const db::AsideRead& read) {
    db::withContext(QStringLiteral("reading the rows of the run for the report"), [&read] { read.wait(); });
}

} // namespace

RunReport::RunReport(Segment segment, QString fromDate, QString toDate, QIODevice* report, QIODevice* matches)
    : writer_(segment, std::move(fromDate), std::move(toDate), report, matches)
    , segment_(segment)
    , lines_(queuedGroups) {}

void RunReport::readGroupRows(db::Connection& connection, const QString& sql) {
    auto rows = std::make_shared<GroupRows>(segment_);
    const db::AsideRead read =
        connection.streamAside(sql, [rows](const std::vector<db::Value>& row) { rows->add(row); });
    lines_.give([this, read, rows] {
        awaitRead(read);
        writer_.setGroupRows(std::move(*rows));
    });
}

void RunReport::readLegDetails(db::Connection& connection, const QString& sql) {
    auto details = std::make_shared<LegDetails>();
    const db::AsideRead read =
        connection.streamAside(sql, [details](const std::vector<db::Value>& row) { details->add(row); });
    lines_.give([this, read, details] {
        awaitRead(read);
        details->sort();
        writer_.setLegDetails(std::move(*details));
    });
}

void RunReport::beginGroup(const std::vector<db::Value>& key) {
    current_ = key;
}

void RunReport::decided(const flagging::GroupDecision& decision) {
    DecisionCopy copy{
        decision.inputs, decision.plan, decision.key ? *decision.key : current_, {}, {}, {}, {}};
    // The legs' rows and details only where the matches will show them.
    if (writer_.wantsLegs(decision.plan)) {
        copy.buyRows = decision.buyRows;
        copy.sellRows = decision.sellRows;
        if (decision.buyDetails)
            copy.buyDetails = *decision.buyDetails;
        if (decision.sellDetails)
            copy.sellDetails = *decision.sellDetails;
    }
    lines_.give([this, copy = std::move(copy)] { writer_.decided(copy.view()); });
}

void RunReport::marked(const std::vector<db::Value>& key) {
    lines_.give([this, key] { writer_.marked(key); });
}

void RunReport::skipped(const std::vector<db::Value>& key) {
    lines_.give([this, key] { writer_.skipped(key); });
}

std::optional<QString> RunReport::finish() {
    const std::exception_ptr failure = lines_.drain();
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const db::DbError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

bool RunReport::ok() {
    return !finish() && writer_.ok();
}

} // namespace brenvik::audit
