#pragma once

#include <QString>

namespace brenvik::sample {

// The broker's trade tables in an embedded database file, in the layout docs/embedded-database.md
// documents: the CREATE TABLE texts the sample database, the benchmark generator and the tests all
// build their tables from. Run them through a connection to the file.

// trnmast, the cash-segment trade master, with the columns of the broker's table the Process run reads
// and the ones it passes on to its snapshot (serial, settlement, order and trade numbers, time).
QString tradeMasterTable();

// partymst, the client master.
QString partyMasterTable();

enum class ContractSegment { derivatives, commodity };

// A derivatives or commodity contract table of the given name; commodity tables carry MULTIPLIER.
QString contractTable(const QString& name, ContractSegment segment);

} // namespace brenvik::sample
