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
} // namespace pageCache

// The writer's cache, grown once at its first batch; a reader's stays as opened.
class PageCache {
public:
    PageCache(sqlite3* db, bool grows)
        : db_(db)
        , grows_(grows) {}
    // Throws DbError.
    void growForBatches();

private:
    sqlite3* db_;
    bool grows_;
    bool grown_ = false;
};

} // namespace brenvik::db::sqlite
