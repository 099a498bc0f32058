#include "flagging/commodity/CommodityFlagging.h"

#include "db/DbError.h"

namespace brenvik::flagging::commodity {

namespace {
[[noreturn]] void notBuilt() { throw db::DbError(QStringLiteral("commodity flagging is not built yet")); }
} // namespace

FlagOutcome CommsetBFlag2(FlaggingContext&, const QString&, const QString&, const QString&, const QString&,
                          const QString&, int)
{
    notBuilt();
}

void COMMSplitTrd2(FlaggingContext&, const QString&, const QString&, const db::Decimal&, const QString&, const QString&,
                   const QString&, const QString&, int)
{
    notBuilt();
}

void COMMSplitTrd(FlaggingContext&, const QString&, const QString&, const db::Decimal&, const QString&, const QString&,
                  const QString&, const QString&, int)
{
    notBuilt();
}

} // namespace brenvik::flagging::commodity
