/*
 * Sets up the contract command for the Commodity segment, adding a --multiplier option, its check
 * and its reading, and leaves the run to runContractCommand. The check and the reading share
 * multiplierOf, so both judge the text alike.
 */
#include "cli/Commands.h"
#include "cli/ContractCommand.h"

namespace brenvik::cli {

namespace {

// An absent option gives 0, while text toInt cannot take, such as "1.5" or "2147483648", gives
// nothing.
std::optional<int> multiplierOf(const QCommandLineParser& parser) {
    if (!parser.isSet(QStringLiteral("multiplier")))
        return 0;
    bool ok = false;
    const int value = parser.value(QStringLiteral("multiplier")).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

int runFlagCommodityCommand(const QStringList& args) {
    ContractCommand command;
    command.name = QStringLiteral("commodity");
    command.segment = runs::ContractSegment::Commodity;
    command.addOptions = [](QCommandLineParser& parser) {
        parser.addOption(
            {QStringLiteral("multiplier"),
             QStringLiteral("Multiplier handed to the split (changes nothing; remainder rows copy "
                            "the cut row's)."),
             QStringLiteral("M")});
    };
    // With 'all' set the option may be left out, and the multiplier is then 0.
    command.checkOptions = [](const QCommandLineParser& parser, bool all) -> util::Problem {
        if (!all && !parser.isSet(QStringLiteral("multiplier")))
            return QStringLiteral("Missing --multiplier");
        if (!multiplierOf(parser))
            return QStringLiteral("--multiplier must be a 32-bit whole number");
        return std::nullopt;
    };
    // The dereference needs checkOptions to have accepted the same parser first.
    command.multiplier = [](const QCommandLineParser& parser) { return *multiplierOf(parser); };
    return runContractCommand(command, args);
}

} // namespace brenvik::cli
