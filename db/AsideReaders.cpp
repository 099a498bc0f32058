/*
 * Passes a stop asked of a connection on to the readers open in other threads. enrol() wraps a
 * reader in an Enrolled, which lists it on construction, forwards its statements and strikes it
 * off on destruction. One mutex guards both the list and the flag, so a listed pointer is valid
 * whenever a stop walks the list.
 */
#include "db/AsideReaders.h"

namespace brenvik::db {

// The reader itself, struck off the list before it closes.
class AsideReaders::Enrolled final : public Backend {
public:
    Enrolled(std::shared_ptr<AsideReaders> readers, std::unique_ptr<Backend> reader)
        : readers_(std::move(readers))
        , reader_(std::move(reader)) {
        // Listing and looking at the flag happen under one lock, so no stop falls between them: an
        // earlier one is passed on here, a later one finds the reader listed.
        const std::lock_guard lock(readers_->mutex_);
        readers_->open_.insert(reader_.get());
        if (readers_->interrupted_)
            reader_->interrupt();
    }
    ~Enrolled() override {
        // Waits for a stop that is walking the list. The reader closes only after this body, when
        // no walk can reach it any more.
        const std::lock_guard lock(readers_->mutex_);
        readers_->open_.erase(reader_.get());
    }

    qint64 execute(const QString& sql) override { return reader_->execute(sql); }
    ResultSet query(const QString& sql) override { return reader_->query(sql); }
    std::unique_ptr<RowStream> stream(const QString& sql) override { return reader_->stream(sql); }
    void executeBatch(const QString& sql, const BoundRows& rows) override {
        reader_->executeBatch(sql, rows);
    }
    void begin() override { reader_->begin(); }
    void commit() override { reader_->commit(); }
    void rollback() override { reader_->rollback(); }
    void savepoint(const QString& name) override { reader_->savepoint(name); }
    void rollbackToSavepoint(const QString& name) override { reader_->rollbackToSavepoint(name); }
    void releaseSavepoint(const QString& name) override { reader_->releaseSavepoint(name); }
    QString description() const override { return reader_->description(); }
    QString databaseFile() const override { return reader_->databaseFile(); }
    void holdInterrupts(bool hold) override { reader_->holdInterrupts(hold); }

private:
    std::shared_ptr<AsideReaders> readers_;
    std::unique_ptr<Backend> reader_;
};

std::unique_ptr<Backend> AsideReaders::enrol(std::unique_ptr<Backend> reader) {
    // A database that offers no reader gives null, which is passed through and not listed.
    if (!reader)
        return nullptr;
    // The wrapper shares ownership of the list, so the list must itself be held by a shared_ptr
    // and outlives its readers.
    return std::make_unique<Enrolled>(shared_from_this(), std::move(reader));
}

void AsideReaders::interrupt() {
    const std::lock_guard lock(mutex_);
    interrupted_ = true;
    for (Backend* reader : open_)
        reader->interrupt();
}

void AsideReaders::clearInterrupt() {
    const std::lock_guard lock(mutex_);
    interrupted_ = false;
    for (Backend* reader : open_)
        reader->clearInterrupt();
}

} // namespace brenvik::db
