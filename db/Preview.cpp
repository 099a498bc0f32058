#include "db/Preview.h"

#include "db/AtomicGroup.h"
#include "db/DbError.h"
#include "db/ErrorContext.h"
#include "db/Quoting.h"
#include "db/sqlite/BooksAttach.h"
#include "db/sqlite/SqliteBackend.h"

#include <QDir>

namespace brenvik::db {

namespace {

QString identifier(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString folderTemplate() {
    return QDir::tempPath() + QStringLiteral("/brenvik-preview-XXXXXX");
}

} // namespace

Preview::Preview(Connection& books)
    : books_(books)
    , folder_(folderTemplate()) {
    if (!folder_.isValid())
        throw DbError(QStringLiteral("Cannot make a folder for the dry run in %1: %2")
                          .arg(QDir::tempPath(), folder_.errorString()));
    work_ = std::make_unique<Connection>(
        sqlite::openPreview(folder_.filePath(QStringLiteral("preview.db")), books_.databaseFile()));
    books_.passInterruptsTo(work_.get());
}

Preview::~Preview() {
    books_.passInterruptsTo(nullptr);
}

void Preview::takeTable(const QString& table, const QString& select) {
    requireTableName(table);
    withContext(QStringLiteral("taking SYSADM.%1 into the dry run").arg(table), [&] {
        if (!readsInPlace()) {
            copyRows(table, select);
            return;
        }
        const QString books = QLatin1String(sqlite::booksSchema);
        const QString name = quoted(table);
        const ResultSet definition = work_->query(
            QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = '%2' COLLATE "
                           "NOCASE")
                .arg(books, name));
        if (definition.isEmpty())
            throw DbError(QStringLiteral("no such table: SYSADM.%1").arg(table));
        ResultSet columns =
            work_->query(QStringLiteral("SELECT name FROM pragma_table_info('%1', '%2')").arg(name, books));
        QStringList names;
        for (; !columns.isEOF(); columns.MoveNext())
            names << identifier(columns.field(0).toText());
        const QString list = names.join(QLatin1Char(','));
        AtomicGroup whole(*work_);
        work_->execute(definition.field(0).toText());
        work_->execute(QStringLiteral("INSERT INTO main.%1(rowid,%2) SELECT rowid,%2 FROM %3.%1")
                           .arg(identifier(table), list, books));
        ResultSet indexes = work_->query(
            QStringLiteral(
                "SELECT sql FROM %1.sqlite_master WHERE type = 'index' AND tbl_name = '%2' COLLATE "
                "NOCASE AND sql IS NOT NULL")
                .arg(books, name));
        for (; !indexes.isEOF(); indexes.MoveNext())
            work_->execute(indexes.field(0).toText());
        whole.commit();
    });
}

void Preview::copyRows(const QString& table, const QString& select) {
    (void)table, (void)select;
    throw DbError(QStringLiteral("a dry run over a server cannot copy tables yet"));
}

} // namespace brenvik::db
