/*
 * Decides whether the Process run behind the staging table finished, from the row count of the
 * to-date's archive and, where the counts disagree, from the run log. The result starts as not
 * reached, so a return that cannot show the end only adds a note saying why. verifyCashStaging
 * uses the answer to judge pairs left wholly unflagged.
 */
#include "audit/CashRunEnd.h"

#include "flagging/Names.h"
#include "process/RunDates.h"
#include "process/TableExists.h"

namespace brenvik::audit {

namespace {

const char notChecked[] = "so pairs left wholly unflagged were not checked.";

// The from-date is the tag's first ten characters and the to-date its last ten; whatever stands
// between is dropped.
QString datesOf(const QString& tag) {
    return tag.left(10) + QStringLiteral(" to ") + tag.right(10);
}

} // namespace

CashRunEnd cashRunEnd(db::Connection& connection, const QString& tag, std::size_t stagedRows,
                      const CashHistory& history) {
    CashRunEnd end;
    const QString toDate = tag.right(10);
    const QString archive = process::isRunDate(toDate) ? process::archiveTableName(toDate) : QString();
    // Existence is tested before the count below, whose statement names the archive table.
    if (archive.isEmpty() ||
        !process::TableExists(connection, archive, QString::fromLatin1(flagging::names::schema))) {
        end.note = QStringLiteral("No archive table of this run: it did not reach its end, ") + notChecked;
        return end;
    }
    const db::ResultSet count = connection.query(QStringLiteral("select count(*) from SYSADM.") + archive);
    const db::Decimal archived = count.field(0).toNumber();
    if (archived == stagedRows) {
        end.reached = true;
        return end;
    }
    const QString counts = QStringLiteral("SYSADM.%1 holds %2 rows and SYSADM.TRN_JDFLAG2 %3")
                               .arg(archive, db::decimalText(archived))
                               .arg(stagedRows);
    // The archive is named by the to-date alone, so runs with different from-dates share it; the
    // log is looked up by the whole tag.
    const auto logged = history.lastRunEnded.find(tag);
    if (logged == history.lastRunEnded.end()) {
        end.note = counts +
                   QStringLiteral(", and the run log has no Process run of %1 on this database: "
                                  "whether the run reached its end is not known, ")
                       .arg(datesOf(tag)) +
                   notChecked;
        return end;
    }
    if (!logged->second) {
        end.note = counts +
                   QStringLiteral(": the last Process run of %1 in the run log did not reach its end "
                                  "(its archive is an earlier run's), ")
                       .arg(datesOf(tag)) +
                   notChecked;
        return end;
    }
    end.reached = true;
    // With 118 archived and 120 staged rows, the end counts as reached and this reports 118 rows
    // expected, 120 found.
    end.difference = Difference{
        QStringLiteral("archive"),
        QStringLiteral("SYSADM.TRN_JDFLAG2"),
        {},
        QStringLiteral("%1 rows, as its archive SYSADM.%2 holds").arg(db::decimalText(archived), archive),
        QStringLiteral("%1 rows").arg(stagedRows),
        {}};
    return end;
}

} // namespace brenvik::audit
