#pragma once

#include <QString>
#include <list>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace brenvik::db::sqlite {

// Compiled statements by their adapted text, most recently used first. Statements of one shape differ
// only in their bound values, so a run of thousands of pairs compiles each shape once.
class StatementCache {
public:
    explicit StatementCache(sqlite3* db)
        : db_(db) {}
    ~StatementCache();
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    // Returns nullptr with the database's error text in 'error' when the text does not compile, or holds
    // more than one statement.
    sqlite3_stmt* get(const std::string& sql, QString& error);
    void clear();

private:
    static constexpr std::size_t capacity = 256;
    using Entries = std::list<std::pair<std::string, sqlite3_stmt*>>;
    sqlite3* db_;
    Entries entries_;
    std::unordered_map<std::string, Entries::iterator> index_;
};

} // namespace brenvik::db::sqlite
