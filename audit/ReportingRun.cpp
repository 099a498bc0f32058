/*
 * Connects a run to its report, or leaves the run as it is when the report pointer is null.
 * ReportingObserver tells the report of a pair first and then passes the call on to the run's own
 * observer. ReportedRun supplies that observer, the list of steps with the report's read put in,
 * and the decision callback of the context. writeWholeFile() stands apart from these and replaces
 * a file as a whole.
 */
#include "audit/ReportingRun.h"

#include "process/StagingStep.h"

#include <QSaveFile>

namespace brenvik::audit {

namespace {

class ReadLegsStep final : public process::ProcessStep {
public:
    explicit ReadLegsStep(RunReport& report)
        : report_(report) {}
    QString doing(const process::RunContext&) const override {
        return QStringLiteral("reading the staged rows for the report");
    }
    void run(process::RunContext& context) override {
        report_.readLegs(
            context.connection,
            QStringLiteral("select rowid, TRN_CLIENTCD, TRN_SCRIP, TRN_DATE, TRN_QTY, TRN_MKTRATE "
                           "from SYSADM.TRN_JDFLAG2"));
    }

private:
    RunReport& report_;
};

} // namespace

ReportingObserver::ReportingObserver(RunReport& report, process::ProcessObserver& next)
    : report_(report)
    , next_(next) {}

void ReportingObserver::groupMarked(const db::Value& client, const db::Value& scrip) {
    report_.marked({client, scrip});
    next_.groupMarked(client, scrip);
}

void ReportingObserver::pairSkipped(const db::Value& client, const db::Value& scrip) {
    report_.skipped({client, scrip});
    next_.pairSkipped(client, scrip);
}

void ReportingObserver::pairsListed(std::size_t total) {
    next_.pairsListed(total);
}

void ReportingObserver::pairStarted(const QString& client, const QString& scrip, std::size_t index,
                                    std::size_t total) {
    report_.beginGroup({db::Value::text(client), db::Value::text(scrip)});
    next_.pairStarted(client, scrip, index, total);
}

void ReportingObserver::pairFinished(std::size_t done, std::size_t total) {
    next_.pairFinished(done, total);
}

bool ReportingObserver::stopRequested() {
    return next_.stopRequested();
}

ReportedRun::ReportedRun(RunReport* report, process::ProcessObserver& observer)
    : report_(report)
    , next_(observer) {
    if (report_)
        reporting_.emplace(*report_, next_);
}

// With a report, the reference points into this object, so it must not outlive the ReportedRun.
process::ProcessObserver& ReportedRun::observer() {
    return reporting_ ? static_cast<process::ProcessObserver&>(*reporting_) : next_;
}

process::ProcessSteps ReportedRun::steps() {
    process::ProcessSteps steps = process::describedSteps();
    if (!report_)
        return steps;
    // The read goes directly after the staging step: staging, next becomes staging, read, next.
    // The loop leaves at once because the insertion may invalidate the iterator. Without a staging
    // step the list stays as described.
    for (auto it = steps.begin(); it != steps.end(); ++it) {
        if (dynamic_cast<const process::StagingStep*>(it->get())) {
            steps.insert(it + 1, std::make_unique<ReadLegsStep>(*report_));
            break;
        }
    }
    return steps;
}

// The callback holds the report's pointer, not this object, so the report must live as long as
// decisions can arrive.
void ReportedRun::attach(process::RunContext& context) {
    if (report_)
        context.flagging.decided = [report = report_](const flagging::GroupDecision& decision) {
            report->decided(decision);
        };
}

std::optional<QString> writeWholeFile(const QString& path, const std::function<bool(QIODevice&)>& write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    // QSaveFile writes to a temporary file until commit() renames it. When the writer returns
    // false, commit() is not reached and a file already at the path keeps its contents.
    if (!write(file) || !file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace brenvik::audit
