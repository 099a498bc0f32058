// CREATE SEQUENCE and DROP SEQUENCE, read from the statement's tokens and carried out. The file keeps a
// sequence as a row of its sequence table (name, last number handed out), which these statements add and
// remove.
#include "db/DbError.h"
#include "db/sqlite/OracleDialect.h"
#include "db/sqlite/OracleDialectTokens.h"
#include "db/sqlite/OracleFunctions.h"
#include "db/sqlite/SqliteExec.h"

#include <charconv>
#include <limits>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <string>

namespace brenvik::db::sqlite {

using namespace dialect;

namespace {

class SequenceStatement {
public:
    explicit SequenceStatement(const QString& sql)
        : sql_(sql)
        , source_(sql.toStdString())
        , all_(tokenize(source_)) {
        for (const Token& t : all_)
            if (t.kind != TokenKind::Space)
                words_.push_back(&t);
    }

    SequenceCommand read() {
        SequenceCommand command;
        if (!word(0, "create") && !word(0, "drop"))
            return command;
        if (!word(1, "sequence"))
            return command;
        command.kind = word(0, "create") ? SequenceCommand::Kind::Create : SequenceCommand::Kind::Drop;
        at_ = 2;
        command.name = name();
        if (command.kind == SequenceCommand::Kind::Create)
            command.startWith = options();
        else if (at_ < words_.size())
            fail("DROP SEQUENCE: unexpected " + std::string(words_[at_]->text) + " after the name");
        return command;
    }

private:
    bool word(std::size_t i, std::string_view w) const {
        return i < words_.size() && equalsWord(*words_[i], w);
    }

    [[noreturn]] void fail(const std::string& text) const {
        throw DbError(QString::fromStdString(text), sql_);
    }

    // [SYSADM.]name, in lower case as the sequence table keeps it.
    std::string name() {
        if (word(at_, "sysadm") && at_ + 1 < words_.size() && isSymbol(*words_[at_ + 1], "."))
            at_ += 2;
        if (at_ >= words_.size() || words_[at_]->kind != TokenKind::Word)
            fail("SEQUENCE: a plain sequence name is expected");
        return lower(words_[at_++]->text);
    }

    long long integer(std::string_view option) {
        bool negative = false;
        if (at_ < words_.size() && (isSymbol(*words_[at_], "-") || isSymbol(*words_[at_], "+")))
            negative = words_[at_++]->text == "-";
        long long value = 0;
        const std::string_view text = at_ < words_.size() && words_[at_]->kind == TokenKind::Number
                                          ? words_[at_]->text
                                          : std::string_view();
        const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
            fail("CREATE SEQUENCE: " + std::string(option) + " needs a whole number within 19 digits");
        ++at_;
        return negative ? -value : value;
    }

    // The options, in any order; returns the first number. Those that only tune Oracle's number
    // handout (CACHE, ORDER and their negations) change nothing here and are accepted.
    long long options() {
        std::optional<long long> start, minimum, maximum;
        std::set<std::string> seen;
        while (at_ < words_.size()) {
            const Token& t = *words_[at_++];
            const std::string option = lower(t.text);
            if (t.kind != TokenKind::Word)
                fail("CREATE SEQUENCE: unexpected " + std::string(t.text));
            if (!seen.insert(option).second)
                fail("CREATE SEQUENCE: " + option + " is given twice");
            if (option == "start" || option == "increment") {
                const char* joined = option == "start" ? "with" : "by";
                if (!word(at_++, joined))
                    fail("CREATE SEQUENCE: " + option + " must be followed by " + joined);
            }
            if (option == "start") {
                start = integer("START WITH");
            } else if (option == "increment") {
                // The file's sequence counts up by one; another step would hand out other numbers.
                if (integer("INCREMENT BY") != 1)
                    fail("CREATE SEQUENCE: the embedded database supports INCREMENT BY 1 only");
            } else if (option == "minvalue") {
                minimum = integer("MINVALUE");
            } else if (option == "maxvalue") {
                // Checked against the first number only: the file's sequence has no upper bound.
                maximum = integer("MAXVALUE");
            } else if (option == "cache") {
                integer("CACHE");
            } else if (option == "cycle") {
                fail("CREATE SEQUENCE: the embedded database does not support CYCLE");
            } else if (option != "nocache" && option != "nocycle" && option != "order" &&
                       option != "noorder" && option != "nominvalue" && option != "nomaxvalue") {
                fail("CREATE SEQUENCE: unknown option " + std::string(t.text));
            }
        }
        // As in Oracle, an ascending sequence has the least value 1 unless MINVALUE says otherwise, and
        // starts at its least value unless START WITH says otherwise.
        const long long least = minimum.value_or(1);
        const long long first = start.value_or(least);
        if (maximum && least >= *maximum)
            fail("CREATE SEQUENCE: MINVALUE must be less than MAXVALUE");
        if (first < least)
            fail("CREATE SEQUENCE: START WITH cannot be less than MINVALUE");
        if (maximum && first > *maximum)
            fail("CREATE SEQUENCE: START WITH cannot be more than MAXVALUE");
        if (first == std::numeric_limits<long long>::min())
            fail("CREATE SEQUENCE: START WITH is out of range");
        return first;
    }

    const QString& sql_;
    std::string source_;
    std::vector<Token> all_;
    std::vector<const Token*> words_; // the significant tokens
    std::size_t at_ = 0;
};

} // namespace

SequenceCommand sequenceCommand(const QString& oracleSql) {
    // Most statements are neither: a look at the first word spares them the tokenizing.
    const QStringView head = QStringView(oracleSql).trimmed();
    if (!head.startsWith(u"create", Qt::CaseInsensitive) && !head.startsWith(u"drop", Qt::CaseInsensitive))
        return {};
    return SequenceStatement(oracleSql).read();
}

namespace {

bool sequenceExists(sqlite3* db, const std::string& name) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("SELECT 1 FROM ") + sequenceTable + " WHERE name = ?1";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

} // namespace

bool runSequenceCommand(sqlite3* db, const QString& sql) {
    const SequenceCommand command = sequenceCommand(sql);
    if (command.kind == SequenceCommand::Kind::None)
        return false;
    const std::string table = sequenceTable;
    if (command.kind == SequenceCommand::Kind::Create) {
        exec(db,
             "CREATE TABLE IF NOT EXISTS " + table + "(name TEXT PRIMARY KEY, last_value INTEGER NOT NULL)",
             sql);
        if (sequenceExists(db, command.name))
            throw DbError(
                QStringLiteral("sequence SYSADM.%1 already exists").arg(QString::fromStdString(command.name)),
                sql);
        exec(db,
             "INSERT INTO " + table + "(name, last_value) VALUES('" + command.name + "', " +
                 std::to_string(command.startWith - 1) + ")",
             sql);
    } else {
        if (!sequenceExists(db, command.name))
            throw DbError(
                QStringLiteral("sequence SYSADM.%1 does not exist").arg(QString::fromStdString(command.name)),
                sql);
        exec(db, "DELETE FROM " + table + " WHERE name = '" + command.name + "'", sql);
    }
    return true;
}

} // namespace brenvik::db::sqlite
