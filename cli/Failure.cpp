#include "cli/Failure.h"

#include "cli/Commands.h"
#include "db/Printable.h"

#include <QTextStream>

namespace brenvik::cli {

int reportFailure(const db::DbError& error) {
    QTextStream(stderr) << error.message() << "\n";
    return error.kind() == db::DbError::Kind::BadInput ? exitBadInput : exitDatabaseFailure;
}

int reportBadInput(const QString& message) {
    QTextStream(stderr) << db::printableMessage(message) << "\n";
    return exitBadInput;
}

} // namespace brenvik::cli
