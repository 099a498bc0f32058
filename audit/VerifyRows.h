#pragma once

#include "audit/Verify.h"
#include "db/Connection.h"
#include "db/Decimal.h"
#include "db/Value.h"

#include <QString>
#include <optional>
#include <set>
#include <vector>

// What the cash and the contract checks share: the rows they compare, read once from the table, and how
// differences are named.
namespace brenvik::audit::rows {

enum class Side { Buy, Sell };

// One row of a flagged table, as the checks compare it.
struct Row {
    db::Value rowId; // in the table checked
    QString date;    // trade date as stored
    QString kind;    // cash: the brokerage type of a staged row; contracts: empty
    bool remainder = false;
    db::Value serial;
    db::Decimal quantity;
    db::Value flag;                // NULL: not flagged
    std::vector<db::Value> copied; // the columns a split copies from the cut row
    QString id;                    // names the row within its group (rows cut from nothing only)
    Side side() const { return quantity < 0 ? Side::Sell : Side::Buy; }
};

// A row as the replay gives it.
struct Expected {
    QString id; // the row's id; empty for a remainder row
    QString date;
    QString kind;
    bool remainder = false;
    db::Decimal quantity;
    QString flag; // empty: NULL
    // A flag the row may carry instead, as it does after a later call on its group; empty: none.
    std::optional<QString> orFlag;
};

// The copied columns as one text, NULL apart from any text: made only where a remainder row is looked for.
QString copiedText(const Row& row);

// A quantity or serial number as the checks compare it: NULL as 0 (a row without one offsets nothing).
db::Decimal numberOrZero(const db::Value& value);

QString sideText(Side side);
// "2022-04-04 00:00:00" and "2022-04-04" as 04-04-2022; anything else as it is.
QString dateText(const QString& stored);
QString flagText(const db::Value& flag);
QString rowText(const QString& date, Side side, const QString& kind, bool remainder);
// The rows a difference concerns, by rowid, and by serial number (trn_slno) for remainder rows.
QString rowsText(const std::vector<const Row*>& rows);

// The id of a cash staged row: one per date, brokerage type and side.
QString stagedId(const QString& date, const QString& kind, const db::Decimal& quantity);

// Every row of one group against what the replay gives: the rows cut from nothing by id, the remainder
// rows compared as a set per date and side.
void compareGroup(const QString& group, const std::vector<const Row*>& found,
                  const std::vector<Expected>& expected, std::vector<Difference>& differences);

// Quantity per date and side of the group, summed over every row, against the replay's.
void compareQuantities(const QString& group, const std::vector<const Row*>& found,
                       const std::vector<Expected>& expected, std::vector<Difference>& differences);

// Some legs flagged and others not; with 'complete', also a group whose legs are all unflagged.
// Returns true when every leg of the group is unflagged.
bool checkFlaggedTogether(const QString& group, const std::vector<const Row*>& legs, bool complete,
                          std::vector<Difference>& differences);

// The serial numbers (as text) that more than one row of a table holds, read by one grouping query on the
// table's serial column, 'where' narrowing it: few, however large the table.
std::set<QString> sharedSerials(db::Connection& connection, const QString& table, const QString& column,
                                const QString& where);

// A group's remainder rows: a serial number that is set, not 0 and not one of the table's shared ones, and
// a row of the same group, date and side it was cut from (the same copied columns).
void checkRemainders(const QString& group, const std::vector<const Row*>& rows,
                     const std::set<QString>& shared, std::vector<Difference>& differences);

} // namespace brenvik::audit::rows
