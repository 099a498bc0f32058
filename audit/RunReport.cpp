#include "audit/RunReport.h"

#include "db/DbError.h"
#include "db/ErrorContext.h"

namespace brenvik::audit {

namespace {

// News the run may tell before the line thread takes them: a group each from the described loop (a few
// kilobytes at most), a written batch each from the bulk engine (its few thousand groups in one).
constexpr std::size_t queuedGroups = 4096;

void awaitRead(const db::AsideRead& read) {
    db::withContext(QStringLiteral("reading the rows of the run for the report"), [&read] { read.wait(); });
}

} // namespace

RunReport::RunReport(Segment segment, ReportRun run, QIODevice* report, QIODevice* matches)
    : writer_(segment, std::move(run), report, matches)
    , segment_(segment)
    , lines_(queuedGroups) {}

RunReport::~RunReport() {
    lines_.join();
    reads_.clear();
}

void RunReport::readGroupRows(db::Connection& connection, const QString& sql) {
    auto rows = std::make_shared<GroupRows>(segment_);
    const db::AsideRead* read = &reads_.emplace_back(
        connection.streamAside(sql, [rows](const std::vector<db::Value>& row) { rows->add(row); }));
    lines_.give([this, read, rows] {
        awaitRead(*read);
        writer_.setGroupRows(std::move(*rows));
    });
}

void RunReport::readLegDetails(db::Connection& connection, const QString& sql) {
    auto details = std::make_shared<LegDetails>();
    const db::AsideRead* read = &reads_.emplace_back(
        connection.streamAside(sql, [details](const std::vector<db::Value>& row) { details->add(row); }));
    lines_.give([this, read, details] {
        awaitRead(*read);
        details->sort();
        writer_.setLegDetails(std::move(*details));
    });
}

void RunReport::readGroupFigures(db::Connection& connection, const QString& sql, bool oneDate) {
    auto figures = std::make_shared<GroupFigures>(static_cast<int>(segmentOf(segment_).keyColumns.size()));
    const db::AsideRead* read = &reads_.emplace_back(
        connection.streamAside(sql, [figures](const std::vector<db::Value>& row) { figures->add(row); }));
    lines_.give([this, read, figures, oneDate] {
        awaitRead(*read);
        writer_.setGroupFigures(std::move(*figures), oneDate);
    });
}

void RunReport::reported(std::vector<flagging::ReportedGroup>& groups) {
    const std::size_t weight = groups.size();
    auto batch = std::make_shared<std::vector<flagging::ReportedGroup>>(std::move(groups));
    groups.clear();
    lines_.give(
        [this, batch] {
            std::vector<QString> buyRows, sellRows;
            for (const flagging::ReportedGroup& group : *batch) {
                if (group.skipped)
                    writer_.skipped(group.key);
                else
                    writer_.decided(group.view(buyRows, sellRows));
            }
            const std::lock_guard lock(spentMutex_);
            spent_.push_back(std::move(*batch));
        },
        weight);
    // Once the queue had room: where the run waited for the batch before this one, its groups go back
    // now, not a batch later. Any others done are freed here too, on the run's thread.
    std::vector<std::vector<flagging::ReportedGroup>> done;
    {
        const std::lock_guard lock(spentMutex_);
        done.swap(spent_);
    }
    if (!done.empty())
        groups = std::move(done.back());
}

void RunReport::marked(const std::vector<db::Value>& key) {
    lines_.give([this, key] { writer_.marked(key); });
}

util::Problem RunReport::finish() {
    if (!restGiven_) {
        restGiven_ = true;
        lines_.give([this] { writer_.writeRest(); });
    }
    const std::exception_ptr failure = lines_.drain();
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const util::Failure& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
}

bool RunReport::ok() {
    return !finish() && writer_.ok();
}

} // namespace brenvik::audit
