#include "cli/Commands.h"
#include "cli/ContractCommand.h"
#include "flagging/derivatives/DerivativesFlagging.h"

namespace brenvik::cli {

int runFlagDerivativesCommand(const QStringList& args) {
    ContractCommand command;
    command.name = QStringLiteral("derivatives");
    command.takesDate = true;
    command.flag = [](const flagging::FlaggingContext& context, const QCommandLineParser&,
                      const QString& table, const QString& date, const ContractArguments& c) {
        if (!date.isNull())
            return flagging::derivatives::setBFlag(context, table, date, c.client, c.scrip, c.optiontype,
                                                   c.strike);
        return flagging::derivatives::setBFlag2(context, table, c.client, c.scrip, c.optiontype, c.strike);
    };
    command.bulkSegment = [](const QString& table, const QString& date) {
        return flagging::derivatives::derivativesBulkSegment(table, date);
    };
    return runContractCommand(command, args);
}

} // namespace brenvik::cli
