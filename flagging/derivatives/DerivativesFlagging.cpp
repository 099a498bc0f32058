#include "flagging/derivatives/DerivativesFlagging.h"

#include "db/DbError.h"

namespace brenvik::flagging::derivatives {

namespace {
[[noreturn]] void notBuilt() { throw db::DbError(QStringLiteral("derivatives flagging is not built yet")); }
} // namespace

FlagOutcome setBFlag2(FlaggingContext&, const QString&, const QString&, const QString&, const QString&, const QString&)
{
    notBuilt();
}

FlagOutcome setBFlag(FlaggingContext&, const QString&, const QString&, const QString&, const QString&, const QString&,
                     const QString&)
{
    notBuilt();
}

void SplitTrd2(FlaggingContext&, const QString&, const QString&, const db::Decimal&, const QString&, const QString&,
               const QString&, const QString&)
{
    notBuilt();
}

void SplitTrd(FlaggingContext&, const QString&, const QString&, const db::Decimal&, const QString&, const QString&,
              const QString&, const QString&)
{
    notBuilt();
}

} // namespace brenvik::flagging::derivatives
