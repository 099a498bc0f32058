#include "db/Connection.h"

#include "db/DbError.h"

namespace brenvik::db {

class Connection::AsideReaders {
public:
    // A reader in its thread, between its opening and its closing: told of a stop while it works.
    class Lease {
    public:
        Lease(AsideReaders& readers, Backend& reader)
            : readers_(readers)
            , reader_(reader) {
            const std::lock_guard lock(readers_.mutex_);
            readers_.open_.insert(&reader_);
            if (readers_.interrupted_)
                reader_.interrupt();
        }
        ~Lease() {
            const std::lock_guard lock(readers_.mutex_);
            readers_.open_.erase(&reader_);
        }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

    private:
        AsideReaders& readers_;
        Backend& reader_;
    };

    void interrupt(bool stop) {
        const std::lock_guard lock(mutex_);
        interrupted_ = stop;
        for (Backend* reader : open_)
            stop ? reader->interrupt() : reader->clearInterrupt();
    }

private:
    std::mutex mutex_;
    std::set<Backend*> open_;
    bool interrupted_ = false;
};

Connection::Connection(std::unique_ptr<Backend> backend)
    : backend_(std::move(backend))
    , readers_(std::make_shared<AsideReaders>()) {}

void Connection::interrupt() {
    interrupted_ = true;
    backend_->interrupt();
    readers_->interrupt(true);
    if (Connection* other = interruptsTo_.load())
        other->interrupt();
}

void Connection::clearInterrupt() {
    interrupted_ = false;
    backend_->clearInterrupt();
    readers_->interrupt(false);
}

Connection::~Connection() {
    if (inTransaction_) {
        try {
            backend_->rollback();
        } catch (const DbError&) {
            // Closing the connection ends the transaction anyway.
        }
    }
}

void Connection::record(const QString& sql) {
    ++statementsSent_;
    if (trace_)
        trace_(sql);
}

qint64 Connection::execute(const QString& sql) {
    record(sql);
    const qint64 changed = backend_->execute(sql);
    if (changed > 0)
        rowsChanged_ += static_cast<quint64>(changed);
    return changed;
}

ResultSet Connection::query(const QString& sql) {
    record(sql);
    return backend_->query(sql);
}

PendingQuery Connection::queryAside(const QString& sql) {
    std::unique_ptr<Backend> reader = backend_->openReader();
    if (!reader)
        return PendingQuery(std::function<ResultSet()>([this, sql] { return query(sql); }));
    record(sql);
    return PendingQuery(
        std::async(std::launch::async, [reader = std::move(reader), sql, readers = readers_]() mutable {
            ResultSet rows;
            {
                const AsideReaders::Lease lease(*readers, *reader);
                rows = reader->query(sql);
            }
            // Closed once read, not once taken: an open read keeps the log from being copied into the file.
            reader.reset();
            return rows;
        }));
}

namespace {

void streamTo(Backend& backend, const QString& sql, const RowSink& perRow) {
    const std::unique_ptr<RowStream> rows = backend.stream(sql);
    std::vector<Value> row;
    while (rows->next(row))
        perRow(row);
}

} // namespace

AsideRead Connection::streamAside(const QString& sql, RowSink perRow) {
    std::unique_ptr<Backend> reader = backend_->openReader();
    record(sql);
    if (!reader) {
        streamTo(*backend_, sql, perRow);
        return AsideRead();
    }
    // The reader is closed in the thread once the rows are given, not when the result is taken: its read
    // transaction would hold back the checkpoints of the writer's log.
    return AsideRead(
        std::async(std::launch::async, [reader = std::move(reader), sql, perRow = std::move(perRow),
                                        readers = readers_]() mutable {
            const std::unique_ptr<Backend> open = std::move(reader);
            const AsideReaders::Lease lease(*readers, *open);
            streamTo(*open, sql, perRow);
        }).share());
}

StreamedResult Connection::stream(const QString& sql) {
    record(sql);
    return StreamedResult(backend_->stream(sql));
}

void Connection::executeBatch(const QString& sql, const BoundRows& rows) {
    if (rows.empty())
        return;
    // The statement as it is prepared, with how many rows it carries, as an SQL comment.
    record(sql + QStringLiteral(" /* %1 rows bound */").arg(rows.size()));
    if (inTransaction_) {
        backend_->executeBatch(sql, rows);
        return;
    }
    begin();
    try {
        backend_->executeBatch(sql, rows);
    } catch (const DbError&) {
        try {
            rollback();
        } catch (const DbError&) {
            // The batch's own error is the one to report.
        }
        throw;
    }
    commit();
}

void Connection::begin() {
    backend_->begin();
    inTransaction_ = true;
}

void Connection::commit() {
    backend_->commit();
    inTransaction_ = false;
}

void Connection::rollback() {
    inTransaction_ = false;
    backend_->rollback();
}

void Connection::savepoint(const QString& name) {
    backend_->savepoint(name);
}
void Connection::rollbackToSavepoint(const QString& name) {
    backend_->rollbackToSavepoint(name);
}
void Connection::releaseSavepoint(const QString& name) {
    backend_->releaseSavepoint(name);
}

} // namespace brenvik::db
