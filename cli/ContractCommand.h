#pragma once

#include "flagging/BulkFlagging.h"
#include "flagging/FlaggingContext.h"

#include <QCommandLineParser>
#include <QStringList>
#include <functional>
#include <optional>

namespace brenvik::cli {

// One contract of a derivatives or commodity table, as the command line or the table gives it.
struct ContractArguments {
    QString client;
    QString scrip;
    QString optiontype;
    QString strike;
};

// What a segment's command adds to the contract options: its name, its own options, and the call that
// flags one contract (with --date given or not, as the segment allows).
struct ContractCommand {
    QString name;
    bool takesDate = false;
    std::function<void(QCommandLineParser&)> addOptions;
    // Checks the segment's own options; a message when they are bad.
    std::function<std::optional<QString>(const QCommandLineParser&, bool all)> checkOptions;
    // 'date': the --date given as DD-MM-YYYY, null without it.
    std::function<flagging::FlagOutcome(const flagging::FlaggingContext&, const QCommandLineParser&,
                                        const QString& table, const QString& date, const ContractArguments&)>
        flag;
    // What the bulk engine needs for --all (date null without --date).
    std::function<flagging::BulkSegment(const QString& table, const QString& date)> bulkSegment;
};

// Runs "brenvik NAME --table T (--client C --scrip S --option-type O --strike K | --all) ...": one
// contract, or every contract of the table with unflagged rows (with --date: with rows on that date), one
// call each, with the progress line and a summary; with --engine bulk, every contract in one bulk run.
// Returns the exit status.
int runContractCommand(const ContractCommand& command, const QStringList& args);

} // namespace brenvik::cli
