#pragma once

#include "db/Connection.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace brenvik::audit {

// One object a run needs, as a check of the data source found it.
struct SchemaFinding {
    enum class Status {
        Found,      // there, and this login reads it
        Allowed,    // a statement of the run that this login may send
        Missing,    // not there
        NotAllowed, // there but refused to this login, or a statement of the run refused
        Clash,      // a column of partymst that the staging statement would find twice
        Indexed,    // embedded database: a lookup of the run has its index
        NoIndex,    // embedded database: a lookup of the run scans the table; 'detail' says what to create
    };
    Status status;
    QString object; // "SYSADM.trnmast", "SYSADM.trnmast.TRN_QTY", "DBA_TABLES", ...
    QString detail; // the database's text, or what to do; may be empty
};

const char* statusText(SchemaFinding::Status status);
// Whether the finding keeps a run from going through (a missing index does not).
bool blocksRun(const SchemaFinding& finding);

// The segment tables to check besides what the Process run needs, by their bare names.
struct SegmentTables {
    QStringList derivatives;
    QStringList commodity;
};

// Checks every table, column, sequence and dictionary view the Process run (and the flagging of the
// segment tables named) reads, and whether this login may create, index and drop a table in SYSADM as the
// run does, in that order. Changes nothing: on the embedded database the statements that would write run
// in a transaction that is rolled back; on a server the trial table is dropped again, and a trial table that
// could not be dropped is named in its finding. A statement that fails is a finding, never an exception.
std::vector<SchemaFinding> checkSchema(db::Connection& connection, const SegmentTables& segments = {});

} // namespace brenvik::audit
