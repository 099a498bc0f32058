/*
 * Sends small trial statements over the caller's connection and turns the answers, or the errors
 * raised, into SchemaFinding entries. checkSchema drives one Check object, whose findings list
 * grows in the order of the calls and is returned at the end. Earlier answers steer later steps:
 * dba_tab_columns decides whether a refused table can be told from an absent one, and trnmast and
 * partymst must have been readable before the clash, trial table and index steps that rest on
 * them. Whether the database is embedded decides if writes are rolled back and if indexes are
 * looked at.
 */
#include "audit/SchemaCheck.h"

#include "db/DbError.h"
#include "db/Quoting.h"
#include "process/TableExists.h"

#include <QCoreApplication>
#include <optional>

namespace brenvik::audit {

namespace {

using Status = SchemaFinding::Status;

// Check::table puts "SYSADM." before the name, so a name that already carried its owner would get
// the prefix twice.
struct Table {
    QString name; // bare, as the statements write it
    QStringList columns;
};

// The columns the run's statements name.
const Table tradeMaster{QStringLiteral("trnmast"),
                        {QStringLiteral("fund_flag"), QStringLiteral("TRN_DATE"), QStringLiteral("TRN_SCRIP"),
                         QStringLiteral("TRN_CLIENTCD"), QStringLiteral("TRN_QTY"),
                         QStringLiteral("TRN_MKTRATE"), QStringLiteral("TRN_NETRATE"),
                         QStringLiteral("TRN_BROKTYPE")}};
const Table partyMaster{QStringLiteral("partymst"), {QStringLiteral("par_code")}};

// The staging statement names these columns of the snapshot without its alias: partymst, joined beside
// it, may not have a column of the same name.
const QStringList unqualifiedInStaging{QStringLiteral("TRN_SCRIP"),    QStringLiteral("TRN_DATE"),
                                       QStringLiteral("TRN_CLIENTCD"), QStringLiteral("TRN_QTY"),
                                       QStringLiteral("TRN_MKTRATE"),  QStringLiteral("TRN_NETRATE"),
                                       QStringLiteral("TRN_BROKTYPE")};

Table segmentTable(const QString& name, bool commodity) {
    Table table{name,
                {QStringLiteral("REPDATE"), QStringLiteral("securityname"), QStringLiteral("trade_date"),
                 QStringLiteral("clientcode"), QStringLiteral("trn_slno"), QStringLiteral("trn_qty"),
                 QStringLiteral("tradeprice"), QStringLiteral("netprice"), QStringLiteral("SYMBOL"),
                 QStringLiteral("EXPIRYDATE"), QStringLiteral("INSTRUMENT_TYPE"), QStringLiteral("ordERno"),
                 QStringLiteral("trADENO"), QStringLiteral("JDFLAG1"), QStringLiteral("orgclientid"),
                 QStringLiteral("OPTIONTYPE"), QStringLiteral("STRIKEPRICE")}};
    // MULTIPLIER is asked of commodity tables only, so a derivatives table without it gives no
    // finding.
    if (commodity)
        table.columns.append(QStringLiteral("MULTIPLIER"));
    return table;
}

// The database's own words, on one line.
QString textOf(const db::DbError& error) {
    return error.databaseText().simplified();
}

// Keeps a reference to the connection, which must outlive it. view and table return whether the
// object could be read, so that the caller can leave out checks that would only repeat the same
// failure.
class Check {
public:
    // A connection with a database file counts as embedded. This is settled once here and then
    // governs the rollback, the way the sequence is checked and the index checks.
    explicit Check(db::Connection& connection)
        : connection_(connection)
        , embedded_(!connection.databaseFile().isEmpty()) {}

    std::vector<SchemaFinding> findings;

    // A query that reads no row: the error it raised, if any.
    std::optional<db::DbError> tryQuery(const QString& sql) {
        // The result set is dropped at once: what counts is whether the database accepts the
        // statement. Only a DbError becomes a return value; another kind of exception goes on to
        // the caller.
        try {
            connection_.query(sql);
            return std::nullopt;
        } catch (const db::DbError& error) {
            return error;
        }
    }

    // Returning the error instead of throwing it matters inside withRollback, where an exception
    // leaving the work would skip the rollback that follows.
    std::optional<db::DbError> tryExecute(const QString& sql) {
        try {
            connection_.execute(sql);
            return std::nullopt;
        } catch (const db::DbError& error) {
            return error;
        }
    }

    void add(Status status, const QString& object, const QString& detail = {}) {
        findings.push_back({status, object, detail});
    }

    // A dictionary view and the columns the run reads of it.
    bool view(const QString& name, const QStringList& columns) {
        // The condition 1=0 matches nothing, yet the database must still resolve the name and the
        // right to read it. An absent view and a refused one both end as Missing here, unlike in
        // table().
        if (const auto error = tryQuery(QStringLiteral("select * from %1 where 1=0").arg(name))) {
            add(Status::Missing, name, textOf(*error));
            return false;
        }
        add(Status::Found, name);
        // Asked only once the view itself has answered, so a failure now points at the column.
        for (const QString& column : columns)
            this->column(name, name, column);
        return true;
    }

    // A table of SYSADM and its columns. Returns whether this login reads it.
    bool table(const Table& table, bool dictionaryFound) {
        const QString object = QStringLiteral("SYSADM.") + table.name;
        if (const auto error = tryQuery(QStringLiteral("select * from %1 where 1=0").arg(object))) {
            // The dictionary lists what is there, whether or not this login may read it.
            bool listed = false;
            // When the dictionary cannot be read, or the lookup below throws, listed stays false
            // and a refused table is reported as Missing, just like an absent one. Both statuses
            // block a run, so only the wording of the finding suffers.
            if (dictionaryFound) {
                try {
                    listed = process::TableExists(connection_, table.name, QStringLiteral("SYSADM"));
                } catch (const db::DbError&) {
                }
            }
            add(listed ? Status::NotAllowed : Status::Missing, object, textOf(*error));
            return false;
        }
        add(Status::Found, object);
        for (const QString& column : table.columns)
            this->column(object, object, column);
        return true;
    }

    void column(const QString& from, const QString& object, const QString& column) {
        // Each column has a query of its own, because one query naming them all would fail as a
        // whole and not give every column its own finding.
        if (const auto error = tryQuery(QStringLiteral("select %1 from %2 where 1=0").arg(column, from)))
            add(Status::Missing, object + QLatin1Char('.') + column, textOf(*error));
        else
            add(Status::Found, object + QLatin1Char('.') + column);
    }

    // A column of one that the staging statement names without a table, found in the other too.
    void clashes(const QString& table, const QStringList& columnsOfTheOther) {
        // Here success is the bad outcome: a query without an error means the column exists in
        // this table too. A failure for whatever reason counts as no clash, so the table must
        // already be known to be readable.
        for (const QString& column : columnsOfTheOther)
            if (!tryQuery(QStringLiteral("select %1 from SYSADM.%2 where 1=0").arg(column, table)))
                add(Status::Clash, QStringLiteral("SYSADM.%1.%2").arg(table, column),
                    QStringLiteral("the staging statement joins partymst beside the snapshot of trnmast and "
                                   "names %1 without a table: rename or drop this column")
                        .arg(column));
    }

    // The remainder rows of a split take their serial numbers from it. On the embedded database one
    // number is taken and given back; a server's sequence cannot give one back, so its dictionary is asked.
    void sequence() {
        const QString object = QStringLiteral("SYSADM.sysdbsequence");
        if (embedded_) {
            std::optional<db::DbError> error;
            withRollback([&] { error = tryQuery("select SYSADM.sysdbsequence.nextval from DUAL"); });
            if (error)
                add(Status::Missing, object, textOf(*error));
            else
                add(Status::Found, object);
            return;
        }
        // Oracle stores unquoted names in upper case, hence SYSDBSEQUENCE in the condition. An
        // empty answer means Missing, while an unreadable all_sequences leaves the question open
        // and is reported as NotAllowed.
        try {
            const db::ResultSet rows = connection_.query(
                QStringLiteral("select sequence_name from all_sequences where sequence_owner='SYSADM' and "
                               "sequence_name='SYSDBSEQUENCE'"));
            if (rows.isEOF())
                add(Status::Missing, object, QStringLiteral("all_sequences lists no such sequence"));
            else
                add(Status::Found, object);
        } catch (const db::DbError& error) {
            add(Status::NotAllowed, object,
                QStringLiteral("all_sequences, where it is looked up, cannot be read: ") + textOf(error));
        }
    }

    // Creates, indexes and drops a table as the run does with its snapshot, staging and archive tables.
    void createAndDrop(const QString& indexedColumn) {
        // The process id keeps two programs checking the same server at once from using one name:
        // process 4120 makes BRENVIK_CHECK_4120.
        const QString table = QStringLiteral("BRENVIK_CHECK_%1").arg(QCoreApplication::applicationPid());
        const QString object = QStringLiteral("SYSADM.") + table;
        withRollback([&] {
            // Copying no rows from trnmast gives the trial table its columns, among them the one
            // indexed next. If this fails there is nothing to index or drop, so those two steps
            // get no finding.
            if (const auto error =
                    tryExecute(QStringLiteral("CREATE TABLE %1 AS SELECT * FROM SYSADM.trnmast WHERE 1=0")
                                   .arg(object))) {
                add(Status::NotAllowed, QStringLiteral("create a table in SYSADM"), textOf(*error));
                return;
            }
            add(Status::Allowed, QStringLiteral("create a table in SYSADM"));
            // A refused index does not end the trial, since the table exists by now and must still
            // be dropped. Both uses of %1 take the table's name, so the index is called after it
            // with _IDX added.
            if (const auto error =
                    tryExecute(QStringLiteral("CREATE INDEX %1_IDX ON %1(%2)").arg(object, indexedColumn)))
                add(Status::NotAllowed, QStringLiteral("create an index in SYSADM"), textOf(*error));
            else
                add(Status::Allowed, QStringLiteral("create an index in SYSADM"));
            // A failed drop leaves the table behind only on a server, where the finding names it;
            // on the embedded database the rollback removes it.
            if (const auto error = tryExecute(QStringLiteral("DROP TABLE %1").arg(object))) {
                add(Status::NotAllowed, QStringLiteral("drop a table in SYSADM"),
                    textOf(*error) +
                        (embedded_
                             ? QString()
                             : QStringLiteral("; the trial table %1 is left: drop it by hand").arg(object)));
                return;
            }
            add(Status::Allowed, QStringLiteral("drop a table in SYSADM"));
        });
    }

    // Embedded database only: whether a lookup of the run by these columns finds an index that starts with
    // the first of them.
    void index(const QString& table, const QStringList& columns, const QString& indexName,
               const QString& why) {
        const QString object = QStringLiteral("SYSADM.%1(%2)").arg(table, columns.join(QLatin1Char(',')));
        try {
            // seqno 0 is the leading column of an index. An index on clientcode alone therefore
            // satisfies a lookup by clientcode, securityname, OPTIONTYPE and STRIKEPRICE, whereas
            // one that starts with securityname does not.
            const db::ResultSet rows = connection_.query(
                QStringLiteral("select l.name from pragma_index_list('%1') l, pragma_index_info(l.name) i "
                               "where i.seqno=0 and lower(i.name)=lower('%2')")
                    .arg(db::quoted(table), db::quoted(columns.first())));
            if (!rows.isEOF()) {
                add(Status::Indexed, object);
                return;
            }
        } catch (const db::DbError& error) {
            add(Status::NoIndex, object, QStringLiteral("its indexes cannot be read: ") + textOf(error));
            return;
        }
        // For partymst the advice ends in "CREATE INDEX partymst_par_code ON partymst(par_code);",
        // ready to be run as it stands.
        add(Status::NoIndex, object,
            QStringLiteral("%1 scans the table; create one: CREATE INDEX %2 ON %3(%4);")
                .arg(why, indexName, table, columns.join(QLatin1Char(','))));
    }

    bool embedded() const { return embedded_; }

private:
    // On the embedded database, work that writes runs in a transaction rolled back whatever it did.
    template <typename Work> void withRollback(Work work) {
        // On a server the work runs without a transaction of its own: Oracle commits around CREATE
        // and DROP, so a rollback could not undo them and createAndDrop has to remove its table
        // itself.
        if (!embedded_) {
            work();
            return;
        }
        connection_.begin();
        work();
        try {
            connection_.rollback();
        } catch (const db::DbError&) {
            // Nothing written is kept: a failed rollback leaves the transaction to end with the connection.
        }
    }

    db::Connection& connection_;
    bool embedded_;
};

} // namespace

// The switch has no default, which lets a compiler warn when a new status is left out. The final
// return serves only a value outside the enum.
const char* statusText(Status status) {
    switch (status) {
    case Status::Found:
        return "found";
    case Status::Missing:
        return "missing";
    case Status::Allowed:
        return "allowed";
    case Status::NotAllowed:
        return "not allowed";
    case Status::Clash:
        return "clash";
    case Status::Indexed:
        return "indexed";
    case Status::NoIndex:
        return "no index";
    }
    return "";
}

// NoIndex is left out even when it stands for indexes that could not be read: a lookup without an
// index is slower but still gives its answer.
bool blocksRun(const SchemaFinding& finding) {
    return finding.status == Status::Missing || finding.status == Status::NotAllowed ||
           finding.status == Status::Clash;
}

std::vector<SchemaFinding> checkSchema(db::Connection& connection, const SegmentTables& segments) {
    Check check(connection);
    check.view(QStringLiteral("DBA_TABLES"), {QStringLiteral("TABLE_NAME"), QStringLiteral("OWNER")});
    // Only this view's answer is kept, as it decides whether table() asks the dictionary about a
    // table it cannot read. It must come before the first table.
    const bool dictionary = check.view(QStringLiteral("dba_tab_columns"),
                                       {QStringLiteral("table_name"), QStringLiteral("owner")});
    const bool trades = check.table(tradeMaster, dictionary);
    const bool parties = check.table(partyMaster, dictionary);
    // Both tables must be readable, because clashes takes a failed query as proof that the column
    // is not there. The check runs both ways: trnmast's columns in partymst, then par_code in
    // trnmast.
    if (trades && parties) {
        check.clashes(QStringLiteral("partymst"), unqualifiedInStaging);
        check.clashes(QStringLiteral("trnmast"), partyMaster.columns);
    }
    check.sequence();
    QStringList segmentsFound;
    // Derivatives come first, then commodity tables. Only tables that could be read are kept for
    // the index checks below.
    for (const bool commodity : {false, true})
        for (const QString& name : commodity ? segments.commodity : segments.derivatives)
            if (check.table(segmentTable(name, commodity), dictionary))
                segmentsFound.append(name);
    // The trial copies trnmast, so without that table it would fail for a reason unrelated to the
    // right to create. The finding added instead still blocks a run.
    if (trades)
        check.createAndDrop(QStringLiteral("TRN_CLIENTCD"));
    else
        check.add(
            Status::NotAllowed, QStringLiteral("create a table in SYSADM"),
            QStringLiteral("not tried: the trial table is made as the snapshot is, from SYSADM.trnmast"));
    if (!check.embedded())
        return check.findings;
    if (parties)
        check.index(QStringLiteral("partymst"), partyMaster.columns, QStringLiteral("partymst_par_code"),
                    QStringLiteral("the staging statement looks every trade's client up by par_code and"));
    for (const QString& name : segmentsFound)
        check.index(name,
                    {QStringLiteral("clientcode"), QStringLiteral("securityname"),
                     QStringLiteral("OPTIONTYPE"), QStringLiteral("STRIKEPRICE")},
                    name + QStringLiteral("_contract"),
                    QStringLiteral("the flagging reads each contract's legs by its key and"));
    return check.findings;
}

} // namespace brenvik::audit
