/*
 * Streams one query in a worker thread and hands its failure, if any, to whoever waits.
 */
#include "db/AsideRead.h"

#include "db/Backend.h"
#include "db/RowStream.h"
#include "util/OrderedWorker.h"

namespace brenvik::db {

// Kept behind a pointer so that moving an AsideRead leaves the address the job holds unchanged.
struct AsideRead::Running {
    std::unique_ptr<Backend> reader;
    util::OrderedWorker worker{1};

    // The job reaches the reader through a raw pointer, so its thread must have ended before the
    // members go.
    ~Running() { worker.join(); }
};

AsideRead::AsideRead() = default;
AsideRead::AsideRead(AsideRead&&) noexcept = default;
AsideRead& AsideRead::operator=(AsideRead&&) noexcept = default;
AsideRead::~AsideRead() = default;

AsideRead::AsideRead(std::unique_ptr<Backend> reader, QString sql, RowSink perRow)
    : running_(std::make_unique<Running>()) {
    Running* running = running_.get();
    running->reader = std::move(reader);
    running->worker.give([running, sql = std::move(sql), perRow = std::move(perRow)] {
        // Closed once the rows are given, however the read ends: its read transaction would hold back
        // the checkpoints of the writer's log.
        const std::unique_ptr<Backend> open = std::move(running->reader);
        streamRows(*open, sql, perRow);
    });
}

void AsideRead::wait() const {
    // No state means a read that has already run, or one moved from: nothing to wait for.
    if (!running_)
        return;
    if (const std::exception_ptr failure = running_->worker.drain())
        std::rethrow_exception(failure);
}

void streamRows(Backend& backend, const QString& sql, const RowSink& perRow) {
    const std::unique_ptr<RowStream> rows = backend.stream(sql);
    // One vector serves every row, so a sink must copy what it keeps beyond its call.
    std::vector<Value> row;
    while (rows->next(row))
        perRow(row);
}

} // namespace brenvik::db
