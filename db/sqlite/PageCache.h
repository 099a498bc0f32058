#pragma once

struct sqlite3;

namespace brenvik::db::sqlite {

// How much page cache a connection holds. The writer's starts small: the sorts of the set-based
// statements (the staging's grouping) take memory in step with it, and with a large one a bigger book's
// staging takes more. Writes bound row by row touch pages all over a table and read them again in the
// next batch: those get a large one, from the first batch on. A reader's queries scan once: it holds
// less than the writer.
namespace pageCache {
inline constexpr char writerAtOpen[] = "PRAGMA cache_size=-8192;";
inline constexpr char writerForBatches[] = "PRAGMA cache_size=-32768";
inline constexpr char readerAtOpen[] = "PRAGMA cache_size=-2048;";
// A statement that builds a whole table or index reads its source once and sorts it: its sorts run on
// worker threads, each sorting runs of the cache's size, so a small cache keeps their memory flat.
inline constexpr char writerForBuilds[] = "PRAGMA cache_size=-2048";
inline constexpr int mostSortThreads = 4;
} // namespace pageCache

// The writer's cache, grown once at its first batch; a reader's stays as opened.
class PageCache {
public:
    PageCache(sqlite3* db, bool grows)
        : db_(db)
        , grows_(grows) {}
    // Throws DbError.
    void growForBatches();

    // The settings for one statement that builds a table or index, the connection's own back once it is
    // done (or failed).
    class Build {
    public:
        Build(PageCache& cache, bool builds);
        ~Build();
        Build(const Build&) = delete;
        Build& operator=(const Build&) = delete;

    private:
        PageCache* cache_ = nullptr;
    };

private:
    sqlite3* db_;
    bool grows_;
    bool grown_ = false;
};

// CREATE TABLE and CREATE INDEX: those made from a query or a table read and write it whole (a table made
// from its columns alone is as quick either way).
bool buildsWholeTable(const char* sql);

} // namespace brenvik::db::sqlite
