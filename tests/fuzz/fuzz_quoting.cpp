// Quoting of values and the check of table names. A quoted value put between single quotes is one literal
// holding exactly the value: stored in SQLite and read back, directly and through the embedded backend's
// dialect (where the empty text is NULL, as in Oracle). A table name passes the check only when it is a
// plain identifier.
#include "FuzzInput.h"
#include "db/DbError.h"
#include "db/Quoting.h"
#include "db/sqlite/SqliteBackend.h"

#include <QTemporaryDir>
#include <sqlite3.h>

using namespace brenvik;

namespace {

sqlite3* memory = nullptr;
// Borrowed: the static unique_ptr in LLVMFuzzerInitialize owns the backend. Both handles are set
// there once and reused by every input, so each check has to empty its table first.
db::Backend* embedded = nullptr;

// The value that "insert ... values ('<quoted>')" stored, read back through SQLite itself.
QByteArray storedInMemory(const QString& quotedValue, const QStringList& inputs) {
    // The value is spliced into the text rather than bound, since the literal itself is under
    // test.
    const QByteArray insert = "insert into t values ('" + quotedValue.toUtf8() + "')";
    char* error = nullptr;
    if (sqlite3_exec(memory, "delete from t", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(memory, insert.constData(), nullptr, nullptr, &error) != SQLITE_OK)
        fuzz::fail("a quoted value makes one valid literal", QStringList(inputs) << QString::fromUtf8(error));
    sqlite3_stmt* select = nullptr;
    // The window count puts the table's row total beside the value, so a single step shows both
    // the text and whether the literal split into more rows.
    sqlite3_prepare_v2(memory, "select v, count(*) over () from t", -1, &select, nullptr);
    fuzz::require(sqlite3_step(select) == SQLITE_ROW && sqlite3_column_int(select, 1) == 1,
                  "one literal makes one row", inputs);
    // The bytes are copied here because SQLite's pointer is no longer valid once the statement is
    // finalized.
    const QByteArray value(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                           sqlite3_column_bytes(select, 0));
    sqlite3_finalize(select);
    return value;
}

bool isAsciiIdentifier(const QString& name) {
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (int i = 0; i < name.size(); ++i) {
        // Plain ASCII ranges, not QChar::isLetter, so an accented or non-Latin letter is refused.
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c == u'#';
        // Digits and _ $ # count only after the first character: "T$1" passes, "$T" and "1A" do
        // not.
        if (!(letter || (i > 0 && other)))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (sqlite3_open(":memory:", &memory) != SQLITE_OK ||
        sqlite3_exec(memory, "create table t (v TEXT)", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::abort();
    // Declared before the backend so that it is destroyed after it: the database closes before its
    // directory is removed.
    static const QTemporaryDir directory;
    static const std::unique_ptr<db::Backend> backend =
        db::sqlite::createDatabase(directory.filePath(QStringLiteral("quoting.db")));
    backend->execute(QStringLiteral("create table SYSADM.t (v VARCHAR2(4000))"));
    embedded = backend.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList inputs = fuzz::texts(data, size, 2);
    const QString& value = inputs[0];
    const QString inside = db::quoted(value);
    // Undoing the doubling is not enough: a'b left as it was would also pass, as there is no pair
    // to replace. The count catches it, with one quote where two are due.
    fuzz::require(QString(inside).replace(QStringLiteral("''"), QStringLiteral("'")) == value &&
                      inside.count(QLatin1Char('\'')) == 2 * value.count(QLatin1Char('\'')),
                  "quoting doubles every single quote and changes nothing else", inputs);
    fuzz::require(storedInMemory(inside, inputs) == value.toUtf8(), "SQLite stores exactly the value",
                  inputs);

    try {
        embedded->execute(QStringLiteral("delete from SYSADM.t"));
        embedded->execute(QStringLiteral("insert into SYSADM.t values ('") + inside + QStringLiteral("')"));
        const db::ResultSet rows = embedded->query(QStringLiteral("select v from SYSADM.t"));
        fuzz::require(rows.rowCount() == 1, "one literal makes one row", inputs);
        const db::Value& stored = rows.field(0);
        // The empty text needs its own case, since '' is stored as NULL here, while the plain
        // SQLite check above expects an empty text.
        fuzz::require(value.isEmpty() ? stored.isNull() : stored == db::Value::text(value),
                      "the embedded database stores exactly the value, the empty text as NULL",
                      {value, stored.toText()});
    } catch (const db::DbError& error) {
        fuzz::fail("a quoted value is always a valid literal", {value, error.message()});
    }

    const QString& name = inputs[1];
    bool accepted = true;
    try {
        // Addresses are compared, so an equal copy would fail: the caller must get back the very
        // string it passed.
        fuzz::require(&db::requireTableName(name) == &name, "an accepted name is handed back", {name});
    } catch (const util::Refusal&) {
        accepted = false;
    }
    // The rule is spelled out separately in isAsciiIdentifier, so a mistake shared by the two
    // library functions still shows.
    fuzz::require(accepted == isAsciiIdentifier(name) && accepted == db::isPlainIdentifier(name),
                  "a table name is accepted exactly when it is a plain identifier", {name});
    return 0;
}
