#include "db/sqlite/PageCache.h"

#include "db/sqlite/SqliteExec.h"

namespace brenvik::db::sqlite {

void PageCache::growForBatches() {
    if (grown_ || !grows_)
        return;
    exec(db_, pageCache::writerForBatches);
    grown_ = true;
}

} // namespace brenvik::db::sqlite
