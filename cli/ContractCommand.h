#pragma once

#include "runs/ContractRunner.h"
#include "util/Problem.h"

#include <QCommandLineParser>
#include <QStringList>
#include <functional>
#include <optional>

namespace brenvik::cli {

// What a segment's command adds to the contract options: its name, its own options, and the segment
// it flags.
struct ContractCommand {
    QString name;
    runs::ContractSegment segment = runs::ContractSegment::Derivatives;
    bool takesDate = false;
    std::function<void(QCommandLineParser&)> addOptions;
    // Checks the segment's own options; a message when they are bad.
    std::function<util::Problem(const QCommandLineParser&, bool all)> checkOptions;
    // The commodity split's multiplier, from the options once checked.
    std::function<int(const QCommandLineParser&)> multiplier;
};

// Runs "brenvik NAME --table T (--client C --scrip S --option-type O --strike K | --all) ...": one
// contract, or every contract of the table with unflagged rows (with --date: with rows on that date), with
// the progress line and a summary (runs::runContracts). Returns the exit status.
int runContractCommand(const ContractCommand& command, const QStringList& args);

} // namespace brenvik::cli
