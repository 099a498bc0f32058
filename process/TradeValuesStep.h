#pragma once

#include "process/ProcessStep.h"

#include <functional>
#include <vector>

namespace brenvik::process {

// On the embedded database, before any table is dropped: the period's trades in the trade master must
// hold numbers as quantities and rates, and every trade date must be written as TO_DATE writes it
// ('YYYY-MM-DD HH:MM:SS'). An embedded file is not typed as Oracle's tables are: a text quantity would
// be summed as 0 and a date in another form falls in or out of the period by text order. The run is
// refused naming the first rows found. On a server the column types see to it, and nothing is sent.
// The check is read beside the snapshot (RunContext::aside), which commits only once it has passed.
class TradeValuesStep final : public ProcessStep {
public:
    QString doing(const RunContext& context) const override;
    void run(RunContext& context) override;

    static constexpr int rowsNamed = 5;
};

// An SQL condition true where the expression is beyond the largest double: an infinity, which SQLite
// keeps as a real and sums as one.
QString beyondTheLargestNumber(const QString& expression);

// Waits for the check; throws db::DbError naming the rows found wrong. Nothing asked: nothing to do.
void requireSoundTradeValues(RunContext& context);

// Where rows were found, throws db::DbError: what is wrong, then the first rowsNamed rows found, one a
// line as 'named' gives them, and "and more" where the query found more (it asks for rowsNamed + 1).
void refuseNamingRows(const QString& what, const db::ResultSet& found,
                      const std::function<QString(const std::vector<db::Value>&)>& named);

} // namespace brenvik::process
