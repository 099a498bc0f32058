#include "db/sqlite/StatementCache.h"

#include <cctype>
#include <sqlite3.h>

namespace brenvik::db::sqlite {

StatementCache::~StatementCache() {
    clear();
}

sqlite3_stmt* StatementCache::get(const std::string& sql, QString& error) {
    if (auto it = index_.find(sql); it != index_.end()) {
        entries_.splice(entries_.begin(), entries_, it->second);
        return it->second->second;
    }
    // SQLite stops reading at a NUL character and would run the text before it as the whole statement.
    if (sql.find('\0') != std::string::npos) {
        error = QStringLiteral("The statement holds a NUL character");
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, &tail) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(db_));
        return nullptr;
    }
    if (!statement) {
        error = QStringLiteral("The statement is empty");
        return nullptr;
    }
    // A second statement after the first would run unseen by the caller: one statement per text.
    for (; tail && *tail; ++tail) {
        if (!std::isspace(static_cast<unsigned char>(*tail))) {
            sqlite3_finalize(statement);
            error = QStringLiteral("Only one statement may be sent at a time");
            return nullptr;
        }
    }
    entries_.emplace_front(sql, statement);
    index_[sql] = entries_.begin();
    if (entries_.size() > capacity) {
        sqlite3_finalize(entries_.back().second);
        index_.erase(entries_.back().first);
        entries_.pop_back();
    }
    return statement;
}

void StatementCache::clear() {
    for (auto& entry : entries_)
        sqlite3_finalize(entry.second);
    entries_.clear();
    index_.clear();
}

} // namespace brenvik::db::sqlite
