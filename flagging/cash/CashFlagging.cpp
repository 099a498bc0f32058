#include "flagging/cash/CashFlagging.h"

#include "db/DbError.h"

namespace brenvik::flagging::cash {

FlagOutcome cap_setBFlag2(FlaggingContext&, const QString&, const QString&, const QString&)
{
    throw db::DbError(QStringLiteral("cash flagging is not built yet"));
}

void CAP_SplitTrd2(FlaggingContext&, const QString&, const QString&, const db::Decimal&, const QString&, const QString&)
{
    throw db::DbError(QStringLiteral("cash split is not built yet"));
}

void CAP_SplitTrd(FlaggingContext&, const QString&, const QString&, const db::Decimal&, const QString&, const QString&)
{
    throw db::DbError(QStringLiteral("cash split is not built yet"));
}

} // namespace brenvik::flagging::cash
