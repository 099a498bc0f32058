/*
 * Runs one SQL text over many rows of parameters with a single SQLExecute. execute() takes the
 * cached statement from prepared(), lays each column out as a ParameterColumn, sets the array
 * attributes, binds, registers with OdbcCancel and executes. The arrays belong to that one call
 * while the handle stays cached, so execute() unbinds before it returns or throws a driver error.
 * Diagnostics are read into a DbError before any further call on the handle, since such a call
 * discards them.
 */
#include "db/odbc/OdbcBatch.h"

#include "db/DbError.h"
#include "db/odbc/OdbcCancel.h"
#include "db/odbc/OdbcErrors.h"

#include <algorithm>
#include <cstring>
#include <sqlext.h>
#include <vector>

namespace brenvik::db::odbc {

namespace {

// One parameter's values for every row, laid out as ODBC reads a column-wise array.
class ParameterColumn {
public:
    // Converts the values and picks the column's type, then measures them, then copies them into
    // slots of equal width. For the texts 1.5 and -12.25 and a null, the longest is 6, so width_
    // is 7 and scale_ is 2; the second row starts at byte 7 of 21, and the indicators are 3, 6 and
    // SQL_NULL_DATA.
    ParameterColumn(const BoundRows& rows, std::size_t column) {
        const std::size_t count = rows.size();
        bool numbers = true;
        texts_.reserve(count);
        for (std::size_t r = 0; r < count; ++r) {
            const Value& value = rows.at(r, column);
            // One bind has one C type for the whole array, so a single non-null text value makes
            // the column text. Nulls fit either kind, and a column of nulls alone counts as
            // numeric.
            numbers = numbers && (value.isNull() || value.isNumber());
            texts_.push_back(value.isNull() ? QString() : value.toText());
            nulls_.push_back(value.isNull());
        }
        numeric_ = numbers;
        std::size_t longest = 1;
        for (const QString& text : texts_) {
            longest = std::max<std::size_t>(longest, static_cast<std::size_t>(text.size()));
            const qsizetype point = text.indexOf(QLatin1Char('.'));
            if (point >= 0)
                scale_ = std::max(scale_, static_cast<SQLSMALLINT>(text.size() - point - 1));
        }
        width_ = longest + 1;
        indicators_.resize(count);
        if (numeric_) {
            narrow_.assign(count * width_, '\0');
            for (std::size_t r = 0; r < count; ++r) {
                const QByteArray text = texts_[r].toLatin1();
                std::memcpy(narrow_.data() + r * width_, text.constData(),
                            static_cast<std::size_t>(text.size()));
                indicators_[r] = nulls_[r] ? SQL_NULL_DATA : static_cast<SQLLEN>(text.size());
            }
        } else {
            wide_.assign(count * width_, 0);
            for (std::size_t r = 0; r < count; ++r) {
                const QString& text = texts_[r];
                std::memcpy(wide_.data() + r * width_, text.utf16(),
                            static_cast<std::size_t>(text.size()) * sizeof(SQLWCHAR));
                // Indicators count bytes, not characters; the terminator is left out and comes
                // from the zero fill.
                indicators_[r] =
                    nulls_[r] ? SQL_NULL_DATA : static_cast<SQLLEN>(text.size() * sizeof(SQLWCHAR));
            }
        }
    }

    SQLRETURN bind(SQLHSTMT statement, SQLUSMALLINT position) {
        if (numeric_)
            return SQLBindParameter(statement, position, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 38, scale_,
                                    narrow_.data(), static_cast<SQLLEN>(width_), indicators_.data());
        // The column size is in characters without the terminator, while the element length, the
        // step from row to row, is in bytes with it.
        return SQLBindParameter(statement, position, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, width_ - 1,
                                0, wide_.data(), static_cast<SQLLEN>(width_ * sizeof(SQLWCHAR)),
                                indicators_.data());
    }

private:
    std::vector<QString> texts_;
    std::vector<bool> nulls_;
    bool numeric_ = true;
    SQLSMALLINT scale_ = 0;
    std::size_t width_ = 1; // characters per element, its terminator included
    std::vector<char> narrow_;
    std::vector<SQLWCHAR> wide_;
    std::vector<SQLLEN> indicators_;
};

} // namespace

OdbcBatch::~OdbcBatch() {
    for (auto& entry : statements_)
        SQLFreeHandle(SQL_HANDLE_STMT, entry.second);
}

SQLHSTMT OdbcBatch::prepared(const QString& sql) {
    if (auto it = statements_.find(sql); it != statements_.end())
        return it->second;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement)))
        throw handleError(SQL_HANDLE_DBC, connection_, sql);
    std::u16string text = sql.toStdU16String();
    if (!SQL_SUCCEEDED(SQLPrepareW(statement, reinterpret_cast<SQLWCHAR*>(text.data()),
                                   static_cast<SQLINTEGER>(text.size())))) {
        // The diagnostics live on the handle, so they are read before it is freed. A text that
        // fails is not cached, and the next call prepares it again.
        const DbError error = handleError(SQL_HANDLE_STMT, statement, sql);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        throw error;
    }
    statements_.emplace(sql, statement);
    return statement;
}

void OdbcBatch::execute(const QString& sql, const BoundRows& rows) {
    SQLHSTMT statement = prepared(sql);
    std::vector<ParameterColumn> columns;
    columns.reserve(rows.width());
    for (std::size_t c = 0; c < rows.width(); ++c)
        columns.emplace_back(rows, c);
    // Rows the driver leaves unmarked keep SQL_PARAM_UNUSED, so the search for SQL_PARAM_ERROR
    // below skips them.
    std::vector<SQLUSMALLINT> status(rows.size(), SQL_PARAM_UNUSED);
    SQLULEN processed = 0;
    // The arrays live in this call only: the statement lets go of them before it returns.
    auto unbind = [statement] {
        SQLFreeStmt(statement, SQL_RESET_PARAMS);
        SQLSetStmtAttr(statement, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttr(statement, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    };
    auto fail = [&](DbError error) {
        unbind();
        throw error;
    };
    // Set anew for each batch: the cached statement may have run with another row count, and
    // unbind() cleared its pointers.
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_PARAM_BIND_TYPE,
                                      reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_PARAMSET_SIZE,
                                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows.size())), 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0)) ||
        !SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0)))
        fail(handleError(SQL_HANDLE_STMT, statement, sql));
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (!SQL_SUCCEEDED(columns[c].bind(statement, static_cast<SQLUSMALLINT>(c + 1))))
            fail(handleError(SQL_HANDLE_STMT, statement, sql));
    if (!cancel_.begin(statement))
        fail(OdbcCancel::stopped(sql));
    const SQLRETURN rc = SQLExecute(statement);
    // Called before the diagnostics are read, so that no SQLCancel from another thread can reach
    // the statement from here on.
    const bool cancelled = cancel_.end();
    // An update that matches no row answers SQL_NO_DATA: no failure.
    const bool failed = !SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA;
    const auto bad = std::find(status.begin(), status.end(), static_cast<SQLUSMALLINT>(SQL_PARAM_ERROR));
    if (failed && cancelled)
        fail(OdbcCancel::stopped(sql, handleError(SQL_HANDLE_STMT, statement, sql)));
    // A driver may answer SQL_SUCCESS_WITH_INFO although some rows failed, so the row statuses
    // decide as well. A first error at index 2 of 500 rows is reported as row 3 of the 500 bound.
    if (failed || bad != status.end()) {
        DbError error = handleError(SQL_HANDLE_STMT, statement, sql);
        if (bad != status.end())
            error.addContext(QStringLiteral("executing row %1 of the %2 bound")
                                 .arg(static_cast<std::size_t>(bad - status.begin()) + 1)
                                 .arg(rows.size()));
        fail(std::move(error));
    }
    unbind();
}

} // namespace brenvik::db::odbc
