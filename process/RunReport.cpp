/*
 * Gathers the figures of a run and lays them out for its readers. reportRun combines the run's
 * summary with counts read from the database; reportItems turns the result into an ordered list,
 * which reportText prints line by line, while reportBrief picks its few figures straight from the
 * report.
 */
#include "process/RunReport.h"

namespace brenvik::process {

RunReport reportRun(db::Connection& connection, RunContext& context) {
    RunReport report;
    report.run = context.summary;
    RunContext::ReadsAside& aside = context.aside;
    // A read already asked for is taken, which uses up no second query; otherwise the count is
    // made now on the given connection.
    report.flags =
        aside.stagedFlags.asked() ? takeStagedFlags(aside.stagedFlags) : countStagedFlags(connection);
    // The first read stands for the whole set: when it was asked for, the others are taken with
    // it.
    report.notTaken = aside.notTaken.clientNotInPartymst.asked()
                          ? takeTradesNotTaken(aside.notTaken)
                          : countTradesNotTaken(connection, context.fromDate, context.toDate);
    // Read after the counts above, so whatever they add to the connection's counter is included.
    report.statementsSent = connection.statementsSent();
    return report;
}

std::vector<ReportItem> reportItems(const RunReport& report) {
    const ProcessSummary& run = report.run;
    // The figures come in different integer types; one cast gives every count the same QVariant
    // type.
    const auto count = [](auto n) { return QVariant::fromValue(static_cast<qint64>(n)); };
    return {
        {"pairsMarkedWhole", QStringLiteral("Pairs marked whole 'DL' (sum zero)"), count(run.groupsMarked)},
        {"pairsListed", QStringLiteral("Pairs listed"), count(run.pairsListed)},
        {"pairsFlagged", QStringLiteral("Pairs flagged"), count(run.pairsFlagged)},
        {"pairsSkipped", QStringLiteral("Pairs skipped (NULL client code or scrip)"),
         count(run.pairsSkipped)},
        {"rowsDL", QStringLiteral("Rows flagged 'DL'"), count(report.flags.DL)},
        {"rowsSP", QStringLiteral("Rows flagged 'SP'"), count(report.flags.SP)},
        {"rowsNN", QStringLiteral("Rows flagged 'NN'"), count(report.flags.NN)},
        {"rowsUnflagged", QStringLiteral("Rows left unflagged"), count(report.flags.unflagged)},
        {"rowsCut", QStringLiteral("Rows cut"), count(run.legsCut)},
        {"tradesClientNotInPartymst", QStringLiteral("Trades not taken, client missing from partymst"),
         count(report.notTaken.clientNotInPartymst)},
        {"tradesFundFlagNotY", QStringLiteral("Trades not taken, fund flag not 'Y'"),
         count(report.notTaken.fundFlagNotY)},
        {"archiveTable", QStringLiteral("Archive table"), run.archiveTable},
        {"statementsSent", QStringLiteral("Statements sent"), count(report.statementsSent)},
    };
}

QString reportText(const RunReport& report) {
    QString text;
    // The label is padded to 24 characters, so short ones line up: "Rows cut: " gets 14 spaces. A
    // longer label is not cut, and its value follows directly.
    for (const ReportItem& item : reportItems(report))
        text +=
            (item.label + QStringLiteral(": ")).leftJustified(24) + item.value.toString() + QLatin1Char('\n');
    return text + QLatin1String(successMessage) + QLatin1Char('\n');
}

QString reportBrief(const RunReport& report) {
    const ProcessSummary& run = report.run;
    // The arguments fill %1 to %6 in the order of the calls, so a figure moved in the text needs
    // its number kept in step.
    return QStringLiteral("Pairs flagged %1, whole 'DL' %2, skipped %3; rows cut %4\n"
                          "Trades not taken: client missing from partymst %5, fund flag not 'Y' %6")
        .arg(run.pairsFlagged)
        .arg(run.groupsMarked)
        .arg(run.pairsSkipped)
        .arg(run.legsCut)
        .arg(report.notTaken.clientNotInPartymst)
        .arg(report.notTaken.fundFlagNotY);
}

} // namespace brenvik::process
