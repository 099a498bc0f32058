/*
 * Turns a finished run into one ordered list of figures, and that list into text.
 * readProcessFigures copies the run's summary and adds counts read from the database; itemsOf then
 * builds the list for both forms of figureItems, with fewer entries when there are no database
 * reads to draw on. figuresText walks the same list, so an item added there appears in the text
 * too, while figuresBrief picks its own few numbers. The archive items are recognised by key, so a
 * key renamed in itemsOf must be renamed in figuresText as well.
 */
#include "process/ProcessFigures.h"

#include <algorithm>
#include <cstring>

namespace brenvik::process {

namespace {

// Brings counters of different integer types to qint64, so that the counts in the list hold one
// type whatever the counter was.
QVariant count(auto n) {
    return QVariant::fromValue(static_cast<qint64>(n));
}

// The groups of the staging table (client and scrip) that no run lists: every row of brokerage type 'NN',
// staged flagged. The others are marked whole or listed, never both.
qint64 groupsNNOnly(const ProcessFigures& figures) {
    // With 10 groups in the table, 2 marked whole and 5 listed, 3 are left as 'NN' only. The floor
    // of 0 keeps a negative count out of the figures should the run's counts exceed the table's.
    const auto reached = static_cast<qint64>(figures.run.groupsMarked + figures.run.pairs.listed);
    return std::max<qint64>(0, figures.groupsInTable - reached);
}

// The figures in the text summary's order; the staging table's counts and the trades not taken where they
// were read. The groups: those of the table are marked whole, of type 'NN' only, or listed; those listed
// are flagged or skipped. The report has a line for each group of the table, its decision saying which.
std::vector<FigureItem> itemsOf(const ProcessSummary& run, const ProcessFigures* read,
                                quint64 statementsSent) {
    // A null 'read' means there are no database counts: the items that need them are then left out
    // instead of shown as 0.
    const StagedFlags* flags = read ? &read->flags : nullptr;
    const TradesNotTaken* notTaken = read ? &read->notTaken : nullptr;
    std::vector<FigureItem> items;
    if (read)
        items.push_back({"groupsInTable", QStringLiteral("Groups in the table"), count(read->groupsInTable)});
    items.push_back({"groupsMarkedWhole", QStringLiteral("Groups marked whole 'DL' (sum zero)"),
                     count(run.groupsMarked)});
    if (read)
        items.push_back(
            {"groupsNNOnly", QStringLiteral("Groups of type 'NN' only"), count(groupsNNOnly(*read))});
    items.insert(items.end(), {{"groupsListed", QStringLiteral("Groups listed"), count(run.pairs.listed)},
                               {"groupsFlagged", QStringLiteral("Groups flagged"), count(run.pairs.flagged)},
                               {"groupsSkipped", QStringLiteral("Groups skipped (NULL client code or scrip)"),
                                count(run.pairs.skipped)}});
    if (flags)
        items.insert(items.end(),
                     {{"rowsDL", QStringLiteral("Rows flagged 'DL'"), count(flags->DL)},
                      {"rowsSP", QStringLiteral("Rows flagged 'SP'"), count(flags->SP)},
                      {"rowsNN", QStringLiteral("Rows flagged 'NN'"), count(flags->NN)},
                      {"rowsUnflagged", QStringLiteral("Rows left unflagged"), count(flags->unflagged)}});
    items.push_back({"rowsCut", QStringLiteral("Rows cut"), count(run.pairs.legsCut)});
    if (notTaken)
        items.insert(
            items.end(),
            {{"tradesClientNotInPartymst", QStringLiteral("Trades not taken, client missing from partymst"),
              count(notTaken->clientNotInPartymst)},
             {"tradesFundFlagNotY", QStringLiteral("Trades not taken, fund flag not 'Y'"),
              count(notTaken->fundFlagNotY)}});
    if (flags) {
        items.push_back({"archiveTable", QStringLiteral("Archive table"), run.archiveTable});
        const bool dry = run.dryRun;
        // An empty archiveReplacedRows becomes a null value, which is not the same as a count of
        // 0: null says there was no archive to replace, 0 that there was one without rows.
        items.push_back(
            {"archiveReplacedRows",
             dry ? QStringLiteral("Archive it would replace") : QStringLiteral("Archive replaced"),
             run.archiveReplacedRows ? count(*run.archiveReplacedRows) : QVariant()});
        // Kept as UTC text in ISO form, which figuresText parses and turns into local time;
        // another format here would break that parse.
        items.push_back({"archiveReplacedWritten", QStringLiteral("Replaced archive written"),
                         run.archiveReplacedWritten.isValid()
                             ? QVariant(run.archiveReplacedWritten.toUTC().toString(Qt::ISODate))
                             : QVariant()});
    }
    items.push_back({"statementsSent", QStringLiteral("Statements sent"), count(statementsSent)});
    return items;
}

} // namespace

ProcessFigures readProcessFigures(db::Connection& connection, RunContext& context) {
    ProcessFigures figures;
    figures.run = context.summary;
    RunContext::ReadsAside& aside = context.aside;
    // asked() tells whether a step has already sent this read: its answer is then taken, otherwise
    // the count is made now on the connection.
    figures.flags =
        aside.stagedFlags.asked() ? takeStagedFlags(aside.stagedFlags) : countStagedFlags(connection);
    figures.groupsInTable =
        aside.stagedGroups.asked() ? takeStagedGroups(aside.stagedGroups) : countStagedGroups(connection);
    // The client count stands for the pair: when it was asked for, both counts are taken from the
    // reads set aside.
    figures.notTaken = aside.notTaken.clientNotInPartymst.asked()
                           ? takeTradesNotTaken(aside.notTaken)
                           : countTradesNotTaken(connection, context.fromDate, context.toDate);
    // Read after the counts above, so that statements sent for them are included.
    figures.statementsSent = connection.statementsSent();
    // The last moment before a front end tells of success.
    context.requireDatabaseInPlace();
    return figures;
}

std::vector<FigureItem> figureItems(const ProcessFigures& figures) {
    return itemsOf(figures.run, &figures, figures.statementsSent);
}

std::vector<FigureItem> figureItems(const ProcessSummary& run, quint64 statementsSent) {
    return itemsOf(run, nullptr, statementsSent);
}

QString figuresText(const ProcessFigures& figures) {
    QString text;
    if (figures.run.dryRun)
        text += QLatin1String(dryRunHeading) + QLatin1Char('\n');
    for (const FigureItem& item : figureItems(figures)) {
        QString value = item.value.toString();
        // The key is a plain char pointer, so == would compare addresses and not the text.
        if (!std::strcmp(item.key, "archiveReplacedRows"))
            value = item.value.isNull() ? QStringLiteral("none (no archive of this to-date)")
                                        : QStringLiteral("%1 rows").arg(value);
        else if (!std::strcmp(item.key, "archiveReplacedWritten"))
            value = item.value.isNull() ? QStringLiteral("not in the run log")
                                        : QDateTime::fromString(value, Qt::ISODate)
                                              .toLocalTime()
                                              .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // With no archive replaced, the line before has already said none, so the time is dropped
        // from the text; figureItems still lists it.
        if (!std::strcmp(item.key, "archiveReplacedWritten") && !figures.run.archiveReplacedRows)
            continue;
        // Label and colon are padded to 24 characters: "Rows cut: " has 10 and gets 14 spaces. A
        // longer label is not cut, and its value follows directly.
        text += (item.label + QStringLiteral(": ")).leftJustified(24) + value + QLatin1Char('\n');
    }
    return text + QLatin1String(figures.run.dryRun ? dryRunMessage : successMessage) + QLatin1Char('\n');
}

QString figuresBrief(const ProcessFigures& figures) {
    const ProcessSummary& run = figures.run;
    // Ends in a line break, so either return below has just the second line to add.
    const QString first = QStringLiteral("Groups flagged %1, whole 'DL' %2, skipped %3; rows cut %4\n")
                              .arg(run.pairs.flagged)
                              .arg(run.groupsMarked)
                              .arg(run.pairs.skipped)
                              .arg(run.pairs.legsCut);
    // Where the run replaced an archive, the second line makes room to say so.
    if (run.archiveReplacedRows)
        return first + QStringLiteral("Not taken: partymst %1, fund flag %2; archive replaced: %3 rows")
                           .arg(figures.notTaken.clientNotInPartymst)
                           .arg(figures.notTaken.fundFlagNotY)
                           .arg(*run.archiveReplacedRows);
    return first + QStringLiteral("Trades not taken: client missing from partymst %1, fund flag not 'Y' %2")
                       .arg(figures.notTaken.clientNotInPartymst)
                       .arg(figures.notTaken.fundFlagNotY);
}

} // namespace brenvik::process
