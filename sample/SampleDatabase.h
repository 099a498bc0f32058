#pragma once

#include "db/Connection.h"

#include <QString>
#include <vector>

namespace brenvik::sample {

inline constexpr char derivativesTable[] = "DERIV_TRADES";
inline constexpr char commodityTable[] = "COMM_TRADES";

// Creates a new embedded database at 'path' holding the sample trades of April and May 2022: the cash
// trade master trnmast, the client master partymst, the derivatives table DERIV_TRADES, the commodity
// table COMM_TRADES and the sequence sysdbsequence. The content is the same on every run. An existing
// file is refused and left untouched; on a failure nothing is left behind. Throws DbError.
void createSampleDatabase(const QString& path);

struct TableSize {
    QString table;
    long long rows;
};

// What a sample (or any embedded trade) database holds, for the operator.
struct SampleSummary {
    std::vector<TableSize> tables;
    long long clients = 0;
    long long scrips = 0;
    QString firstTradeDate; // DD-MM-YYYY, empty when trnmast is empty
    QString lastTradeDate;
};

SampleSummary summarizeSampleDatabase(db::Connection& connection);

} // namespace brenvik::sample
