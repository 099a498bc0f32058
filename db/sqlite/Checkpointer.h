#pragma once

#include "util/OrderedWorker.h"

#include <QString>
#include <atomic>
#include <memory>

struct sqlite3;

namespace brenvik::db::sqlite {

// Copies the write-ahead log into the database file after each commit of the writer, in a thread and on
// a connection of its own, so that the writer's commits do not wait for the copy and its fsyncs. PASSIVE
// checkpoints never block the writer or a reader: what one cannot copy yet (a reader still reads it),
// the next copies. The writer turns its own automatic checkpoints off; closing the last connection of
// the file copies what is left, so the file alone holds everything once the writer has closed.
class Checkpointer {
public:
    // Null where the file cannot be opened a second time: the writer then checkpoints as it commits.
    static std::unique_ptr<Checkpointer> open(const QString& path);
    ~Checkpointer();
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Takes over the writer's automatic checkpoints: each of its commits that leaves at least
    // 'framesToCopy' pages in the log wakes the copy.
    void watch(sqlite3* writer);
    static constexpr int framesToCopy = 1000;

private:
    explicit Checkpointer(sqlite3* db);
    static int committed(void* checkpointer, sqlite3* writer, const char* schema, int framesInLog);
    void copy();

    sqlite3* db_;
    sqlite3* writer_ = nullptr;
    // At most one copy waits beside the one under way: the commits after it are in the log it copies.
    std::atomic<bool> copyWaiting_ = false;
    util::OrderedWorker copies_{2}; // never full: the writer's commit never waits for it
};

} // namespace brenvik::db::sqlite
