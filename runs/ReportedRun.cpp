#include "runs/ReportedRun.h"

namespace brenvik::runs {

namespace {

// After the marking: the key, flag and quantity of every row, for a line per group with the table's totals;
// the rows of the pairs it flagged whole (the only 'DL' rows yet) and of the pairs with a NULL scrip; and
// for the matches the trade date and rate of every row left for the walks, for either
// engine. On the embedded database both reads run beside the walk, on a core of their own, on the data as
// the marking committed it (read with the bulk engine's legs, the dates and rates slowed its walk). The
// rowid and the rate are read as the database writes them as text: they are only shown and looked up, and
// a number costs more to turn back.
class ReadForReportStep final : public process::ProcessStep {
public:
    explicit ReadForReportStep(audit::RunReport& report)
        : report_(report) {}
    QString doing(const process::RunContext&) const override {
        return QStringLiteral("reading the staged rows for the report");
    }
    void run(process::RunContext& context) override {
        // First: the lines of the pairs marked whole wait for both reads, and are written after the second.
        report_.readGroupFigures(
            context.connection,
            QStringLiteral("select TRN_CLIENTCD, TRN_SCRIP, JDFLAG1, TRN_QTY from SYSADM.TRN_JDFLAG2"),
            false);
        report_.readGroupRows(
            context.connection,
            QStringLiteral("select rowid, TRN_CLIENTCD, TRN_SCRIP, TRN_DATE, TRN_QTY, TRN_MKTRATE || '' "
                           "from SYSADM.TRN_JDFLAG2 where JDFLAG1='DL' or TRN_SCRIP is null"));
        if (report_.wantsMatches())
            report_.readLegDetails(
                context.connection,
                QStringLiteral("select rowid || '', TRN_DATE, TRN_MKTRATE || '' from SYSADM.TRN_JDFLAG2 "
                               "where JDFLAG1 is null"));
    }

private:
    audit::RunReport& report_;
};

} // namespace

ReportedRun::ReportedRun(audit::RunReport* report, process::ProcessObserver& observer)
    : report_(report)
    , next_(observer) {
    if (!report_)
        return;
    reporting_.emplace(*report_, next_);
    // The run's report reads the legs' trade dates and rates beside the walk, for either engine.
    events_.emplace(*report_, false);
}

process::ProcessObserver& ReportedRun::observer() {
    return reporting_ ? static_cast<process::ProcessObserver&>(*reporting_) : next_;
}

std::unique_ptr<process::ProcessStep> ReportedRun::readStep() {
    if (!report_)
        return nullptr;
    return std::make_unique<ReadForReportStep>(*report_);
}

void ReportedRun::attach(process::RunContext& context) {
    if (events_)
        context.report = &*events_;
}

} // namespace brenvik::runs
