#include "db/sqlite/PageCache.h"

#include "db/sqlite/SqliteExec.h"

#include <algorithm>
#include <cctype>
#include <sqlite3.h>
#include <thread>

namespace brenvik::db::sqlite {

namespace {

// One processor is left to the connection's own thread, which fills the runs the workers sort.
int sortThreads() {
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 0, pageCache::mostSortThreads);
}

} // namespace

void PageCache::growForBatches() {
    if (grown_ || !grows_)
        return;
    exec(db_, pageCache::writerForBatches);
    grown_ = true;
}

// Only the writer builds tables; a reader's statement runs as the reader is set.
PageCache::Build::Build(PageCache& cache, bool builds) {
    if (!builds || !cache.grows_)
        return;
    exec(cache.db_, pageCache::writerForBuilds);
    cache_ = &cache;
    sqlite3_limit(cache.db_, SQLITE_LIMIT_WORKER_THREADS, sortThreads());
}

// Setting a cache size allocates nothing and cannot fail on an open connection.
PageCache::Build::~Build() {
    if (!cache_)
        return;
    sqlite3_limit(cache_->db_, SQLITE_LIMIT_WORKER_THREADS, 0);
    const char* own = cache_->grown_ ? pageCache::writerForBatches : pageCache::writerAtOpen;
    sqlite3_exec(cache_->db_, own, nullptr, nullptr, nullptr);
}

bool buildsWholeTable(const char* sql) {
    auto word = [&sql](const char* expected) {
        while (std::isspace(static_cast<unsigned char>(*sql)))
            ++sql;
        const char* at = sql;
        for (; *expected; ++expected, ++at)
            if (std::tolower(static_cast<unsigned char>(*at)) != *expected)
                return false;
        if (std::isalnum(static_cast<unsigned char>(*at)) || *at == '_')
            return false;
        sql = at;
        return true;
    };
    if (!word("create"))
        return false;
    if (word("unique") || word("index"))
        return true;
    return word("table");
}

} // namespace brenvik::db::sqlite
