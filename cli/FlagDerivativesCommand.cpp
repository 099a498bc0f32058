/*
 * Runs the contract command for the Derivatives segment with takesDate set, leaving the work to
 * runContractCommand.
 */
#include "cli/Commands.h"
#include "cli/ContractCommand.h"

namespace brenvik::cli {

int runFlagDerivativesCommand(const QStringList& args) {
    ContractCommand command;
    command.name = QStringLiteral("derivatives");
    command.segment = runs::ContractSegment::Derivatives;
    command.takesDate = true;
    return runContractCommand(command, args);
}

} // namespace brenvik::cli
