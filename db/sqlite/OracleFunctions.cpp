/*
 * Gives an SQLite connection the Oracle functions and dictionary views that statements call by
 * name. installOracleFunctions registers the C callbacks, which SQLite then runs while it
 * evaluates a statement; they answer through the context, with a value or an error that fails that
 * statement. NVL and TO_DATE keep no state. The sequence call keeps one compiled UPDATE between
 * calls, owned by its registration and freed when SQLite drops the function.
 */
#include "db/sqlite/OracleFunctions.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <string>

namespace brenvik::db::sqlite {

namespace {

// SQLite checks the argument count against the registered 2, so argv[0] and argv[1] exist. If both
// are NULL the result is NULL.
void nvl(sqlite3_context* context, int, sqlite3_value** argv) {
    sqlite3_result_value(context, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

// 2024 and 2000 are leap years, 1900 is not.
bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; toDate checks that first.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Reads 1 to maxDigits digits at text[pos]; -1 when there are none.
int readNumber(const char* text, std::size_t& pos, int maxDigits) {
    // With maxDigits 2, "123" gives 12 and leaves pos at the 3. The callers ask for at most 4
    // digits, so value cannot overflow.
    int value = 0, digits = 0;
    while (digits < maxDigits && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos++] - '0');
        ++digits;
    }
    return digits == 0 ? -1 : value;
}

// TO_DATE(text, 'DD-MM-YYYY'): midnight of that day as "YYYY-MM-DD 00:00:00", the form the embedded
// database stores dates in. A text that names no day is an error, as in Oracle.
void toDate(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const char* format = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (!format || sqlite3_stricmp(format, "DD-MM-YYYY") != 0) {
        sqlite3_result_error(context, "TO_DATE: only the format 'DD-MM-YYYY' is supported", -1);
        return;
    }
    std::size_t pos = 0;
    const int day = readNumber(text, pos, 2);
    // ++pos is never zero here, so the flag is true exactly when a dash was there and has been
    // stepped over. Without one pos stays put, and the terminating zero stops the later reads from
    // running past the end.
    const bool dash1 = text[pos] == '-' && ++pos;
    const int month = readNumber(text, pos, 2);
    const bool dash2 = text[pos] == '-' && ++pos;
    const int year = readNumber(text, pos, 4);
    // The last test refuses trailing text: in "01-02-20245" the year takes 2024 and the 5 is left
    // over.
    const bool wellFormed = day >= 0 && dash1 && month >= 0 && dash2 && year >= 0 && text[pos] == '\0';
    if (!wellFormed) {
        const std::string message =
            std::string("TO_DATE: '") + text + "' does not match the format 'DD-MM-YYYY'";
        sqlite3_result_error(context, message.c_str(), -1);
        return;
    }
    // The order matters: the month is known to be in range before daysInMonth uses it.
    // "31-04-2024" is well formed but fails here, as April has 30 days.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        const std::string message = std::string("TO_DATE: '") + text + "' is not a valid date";
        sqlite3_result_error(context, message.c_str(), -1);
        return;
    }
    char result[32];
    // "5-3-2024" becomes "2024-03-05 00:00:00". The padding to fixed width makes stored dates sort
    // as text in date order.
    std::snprintf(result, sizeof result, "%04d-%02d-%02d 00:00:00", year, month, day);
    // SQLITE_TRANSIENT makes SQLite copy the text, since result ends with this call.
    sqlite3_result_text(context, result, -1, SQLITE_TRANSIENT);
}

// The sequence update, compiled at its first use so that a file whose sequence table is created later
// (CREATE SEQUENCE) works on the same connection.
struct SequenceUpdate {
    // Null until a prepare succeeds; after a failed one it is null again, so the next call tries
    // anew.
    sqlite3_stmt* statement = nullptr;
};

// brenvik_nextval('name'): the next number of a persistent sequence. It is updated in the same
// transaction as the row that takes it, so a committed number is never handed out twice.
void nextval(sqlite3_context* context, int, sqlite3_value** argv) {
    sqlite3* db = sqlite3_context_db_handle(context);
    const char* name = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    auto* update = static_cast<SequenceUpdate*>(sqlite3_user_data(context));
    if (!update->statement) {
        const std::string sql =
            std::string("UPDATE ") + sequenceTable +
            " SET last_value = last_value + 1 WHERE name = lower(?1) RETURNING last_value";
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &update->statement, nullptr) !=
            SQLITE_OK) {
            update->statement = nullptr;
            const std::string message =
                std::string("sequence SYSADM.") + (name ? name : "") + " does not exist";
            sqlite3_result_error(context, message.c_str(), -1);
            return;
        }
    }
    sqlite3_stmt* statement = update->statement;
    // SQLite refuses to bind to a statement that has been stepped and not reset.
    sqlite3_reset(statement);
    // A NULL name binds NULL, which equals no row, so the call ends in the "does not exist" error.
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(statement);
    // SQLite completes the UPDATE before it returns the first RETURNING row, so one step is
    // enough: a last_value of 41 is stored as 42 and 42 is returned. The column is read before the
    // reset, which invalidates it, and the reset keeps the UPDATE from staying active and blocking
    // a COMMIT.
    if (rc == SQLITE_ROW) {
        sqlite3_result_int64(context, sqlite3_column_int64(statement, 0));
        sqlite3_reset(statement);
        return;
    }
    sqlite3_reset(statement);
    // SQLITE_DONE without a row means that no sequence has this name; other codes are database
    // errors.
    const std::string message = rc == SQLITE_DONE
                                    ? std::string("sequence SYSADM.") + (name ? name : "") + " does not exist"
                                    : std::string("sequence: ") + sqlite3_errmsg(db);
    sqlite3_result_error(context, message.c_str(), -1);
}

// SQLite calls this when the function is removed or replaced, when the connection closes, or when
// the registration itself fails. Finalizing a null statement does nothing.
void destroySequenceUpdate(void* data) {
    auto* update = static_cast<SequenceUpdate*>(data);
    sqlite3_finalize(update->statement);
    delete update;
}

// The backslash escape makes the underscore in 'sqlite_' literal, where LIKE would take it as any
// character. The sequence table is hidden from both listings. SQLite matches view names whatever
// their case.
const char dictionaryViews[] =
    "CREATE TEMP VIEW IF NOT EXISTS DBA_TABLES AS"
    "  SELECT upper(name) AS TABLE_NAME, 'SYSADM' AS OWNER FROM main.sqlite_master"
    "  WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> 'brenvik_sequences';"
    "CREATE TEMP VIEW IF NOT EXISTS dba_tab_columns AS"
    "  SELECT upper(m.name) AS table_name, upper(c.name) AS column_name, 'SYSADM' AS owner"
    "  FROM main.sqlite_master AS m, pragma_table_info(m.name) AS c"
    "  WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
    "    AND m.name <> 'brenvik_sequences';"
    "CREATE TEMP VIEW IF NOT EXISTS DUAL AS SELECT 'X' AS DUMMY;";

} // namespace

int installOracleFunctions(sqlite3* db) {
    // Deterministic lets SQLite reuse a result for the same arguments. The sequence call must not
    // have this flag, as each call has to give a new number.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    int rc = sqlite3_create_function_v2(db, "NVL", 2, flags, nullptr, nvl, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "TO_DATE", 2, flags, nullptr, toDate, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;

    rc = sqlite3_create_function_v2(db, "brenvik_nextval", 1, SQLITE_UTF8, new SequenceUpdate, nextval,
                                    nullptr, nullptr, destroySequenceUpdate);
    if (rc != SQLITE_OK)
        return rc;
    return sqlite3_exec(db, dictionaryViews, nullptr, nullptr, nullptr);
}

// Null callbacks under the same name, argument count and encoding delete the function, which runs
// destroySequenceUpdate. SQLite refuses this while statements are running, so they must be
// finished or reset first. NVL and TO_DATE hold nothing to free and stay until the close.
void uninstallOracleFunctions(sqlite3* db) {
    sqlite3_create_function_v2(db, "brenvik_nextval", 1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                               nullptr);
}

} // namespace brenvik::db::sqlite
