#pragma once

#include <QString>

// The texts the Process run sends, built from their fixed fragments. Dates, codes and scrips are quoted;
// the archive table name is checked to be a plain identifier.
namespace brenvik::process::statements {

// What a dry run over a server copies into its preview, by reads alone: the trade master's rows of the
// period (every fund flag: the count of those not taken reads them) and the client master's codes.
QString periodTrades(const QString& fromDate, const QString& toDate);
QString clientCodes();

QString dropSnapshot();
QString createSnapshot(const QString& fromDate, const QString& toDate);

QString stagingTableProbe();
QString dropStaging();
QString createStaging(const QString& fromDate, const QString& toDate);
QString createStagingIndex();

QString zeroSumGroups();
QString markGroup(const QString& client, const QString& scrip);
// markGroup with the client code and the scrip as parameters, for batches.
QString markGroupPrepared();

QString unflaggedPairs();

// How many rows the archive of those digits holds, before a run replaces it.
QString archiveRows(const QString& digits);
QString dropArchive(const QString& digits);
QString createArchive(const QString& digits);

} // namespace brenvik::process::statements
