// How SQLite plans every statement the commands send: the Process run of both engines with its report, the
// flagging of a derivatives and a commodity table (whole table and one trade date), and verify. Each
// traced statement is planned (EXPLAIN QUERY PLAN) on the file the commands worked on, and none may read a
// whole table once for every row of another: a scan inside a correlated subquery, a scan as the inner loop
// of a join, or a scan in a statement executed for each of many bound rows.
#include "support/BrenvikProcess.h"
#include "support/TraceFile.h"

#include "db/sqlite/OracleDialect.h"
#include "db/sqlite/OracleFunctions.h"
#include "sample/SampleDatabase.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace brenvik;

namespace {

struct PlanNode {
    int id = 0;
    int parent = 0;
    QString detail;
};

bool isLoop(const QString& detail) {
    return (detail.startsWith("SCAN ") && detail != "SCAN CONSTANT ROW") || detail.startsWith("SEARCH ");
}

// A table-valued function (the dictionary views read the catalog through one) is not a table of rows.
bool isFullScan(const QString& detail) {
    return detail.startsWith("SCAN ") && detail != "SCAN CONSTANT ROW" && !detail.contains("VIRTUAL TABLE");
}

QString planText(const std::vector<PlanNode>& plan) {
    QMap<int, int> depth;
    QString text;
    for (const PlanNode& node : plan) {
        depth[node.id] = depth.value(node.parent, -1) + 1;
        text += QString(2 * depth[node.id], ' ') + node.detail + '\n';
    }
    return text;
}

// What in a plan reads a whole table once per row of something else; empty when nothing does.
// 'repeated': the statement itself is executed for many rows (bound rows, or one text per group).
QString productInPlan(const std::vector<PlanNode>& plan, bool repeated) {
    QMap<int, const PlanNode*> byId;
    for (const PlanNode& node : plan)
        byId[node.id] = &node;
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const PlanNode& node = plan[i];
        if (!isFullScan(node.detail))
            continue;
        if (repeated)
            return node.detail + " in a statement executed once per row or group";
        for (const PlanNode* up = byId.value(node.parent); up; up = byId.value(up->parent))
            if (up->detail.startsWith("CORRELATED "))
                return node.detail + " inside " + up->detail;
        for (std::size_t j = 0; j < i; ++j)
            if (plan[j].parent == node.parent && isLoop(plan[j].detail))
                return node.detail + " nested inside " + plan[j].detail;
    }
    return {};
}

// Plans statements on a file with the connection's functions and dictionary views, read-only.
class Planner {
public:
    explicit Planner(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            db::sqlite::installOracleFunctions(db_) != SQLITE_OK)
            qFatal("cannot open %s: %s", qPrintable(path), sqlite3_errmsg(db_));
    }
    ~Planner() {
        db::sqlite::uninstallOracleFunctions(db_);
        sqlite3_close(db_);
    }
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;

    // The plan of an adapted statement, or the error that kept it from being planned.
    std::vector<PlanNode> plan(const std::string& sql, QString& error) {
        std::vector<PlanNode> nodes;
        sqlite3_stmt* statement = nullptr;
        const std::string explain = "EXPLAIN QUERY PLAN " + sql;
        if (sqlite3_prepare_v2(db_, explain.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            error = QString::fromUtf8(sqlite3_errmsg(db_));
            return nodes;
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
            nodes.push_back(
                {sqlite3_column_int(statement, 0), sqlite3_column_int(statement, 1),
                 QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)))});
        sqlite3_finalize(statement);
        return nodes;
    }

private:
    sqlite3* db_ = nullptr;
};

const QRegularExpression boundRows(R"(/\* (\d+) rows bound \*/$)");
const QRegularExpression createAs(R"(^\s*create\s+table\s+\S+\s+as\s+(.*)$)",
                                  QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::DotMatchesEverythingOption);
const QRegularExpression notPlanned(R"(^\s*(drop|create\s+(unique\s+)?index|create\s+sequence|pragma)\b)",
                                    QRegularExpression::CaseInsensitiveOption);

struct Command {
    QString name;
    QStringList args;
    // The described flagging of a contract sends its texts once per contract, and the segment tables
    // are the broker's own, with no index the run may make: those texts scan the table per contract.
    bool describedPerGroupScans = false;
};

} // namespace

class TestStatementPlans : public QObject {
    Q_OBJECT

private slots:
    void noStatementReadsATablePerRowOfAnother_data() {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QStringList>("indexes");
        QTest::newRow("described, no index") << "described" << QStringList{};
        QTest::newRow("bulk, no index") << "bulk" << QStringList{};
        QTest::newRow("described, client master and trades indexed")
            << "described"
            << QStringList{"CREATE UNIQUE INDEX partymst_code ON partymst(par_code)",
                           "CREATE INDEX trnmast_client ON trnmast(TRN_CLIENTCD, TRN_SCRIP)"};
        QTest::newRow("bulk, client master and trades indexed")
            << "bulk"
            << QStringList{"CREATE UNIQUE INDEX partymst_code ON partymst(par_code)",
                           "CREATE INDEX trnmast_client ON trnmast(TRN_CLIENTCD, TRN_SCRIP)"};
    }

    void noStatementReadsATablePerRowOfAnother() {
        QFETCH(QString, engine);
        QFETCH(QStringList, indexes);
        const QString base = qEnvironmentVariable("BRENVIK_TEST_TMP", QDir::tempPath());
        QDir().mkpath(base);
        QTemporaryDir dir(base + "/plans-XXXXXX");
        QVERIFY(dir.isValid());
        const QString file = dir.filePath("plans.db");
        sample::createSampleDatabase(file);
        {
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
            for (const QString& sql : indexes)
                QCOMPARE(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_stmt* count = nullptr;
            sqlite3_prepare_v2(db,
                               "select count(*) from sqlite_schema where type='index' and tbl_name<>'"
                               "brenvik_sequences'",
                               -1, &count, nullptr);
            QCOMPARE(sqlite3_step(count), SQLITE_ROW);
            QCOMPARE(sqlite3_column_int(count, 0), int(indexes.size()));
            sqlite3_finalize(count);
            sqlite3_close(db);
        }

        const QStringList source{"--data-source", file};
        const QStringList engineArgs{"--engine", engine};
        const bool described = engine == "described";
        const QList<Command> commands{
            {"process", QStringList{"process", "--from", "01-04-2022", "--to", "31-05-2022", "--quiet",
                                    "--report", dir.filePath("r.csv"), "--matches", dir.filePath("m.csv")} +
                            engineArgs},
            // Again with the to-date: the archive it replaces is counted first. Then a dry run, whose
            // trace holds what it reads of the books.
            {"process again",
             QStringList{"process", "--from", "29-04-2022", "--to", "31-05-2022", "--quiet"} + engineArgs},
            {"process --dry-run",
             QStringList{"process", "--from", "01-04-2022", "--to", "31-05-2022", "--quiet", "--dry-run"} +
                 engineArgs},
            {"verify", {"verify"}},
            {"verify --archive", {"verify", "--archive", "31-05-2022"}},
            {"flag-derivatives --all",
             QStringList{"flag-derivatives", "--table", "DERIV_TRADES", "--all", "--quiet", "--report",
                         dir.filePath("rd.csv"), "--matches", dir.filePath("md.csv")} +
                 engineArgs,
             described},
            {"flag-commodity --all",
             QStringList{"flag-commodity", "--table", "COMM_TRADES", "--all", "--quiet", "--report",
                         dir.filePath("rc.csv")} +
                 engineArgs,
             described},
            {"verify --table DERIV_TRADES", {"verify", "--table", "DERIV_TRADES"}},
            {"verify --table COMM_TRADES", {"verify", "--table", "COMM_TRADES"}},
            // Last: a trade date flagged from scratch is not what a replay of the whole table gives.
            {"flag-derivatives --date",
             QStringList{"flag-derivatives", "--table", "DERIV_TRADES", "--all", "--date", "04-04-2022",
                         "--quiet", "--report", dir.filePath("rdd.csv"), "--matches",
                         dir.filePath("mdd.csv")} +
                 engineArgs,
             described},
        };
        QMap<QString, QStringList> sentBy;
        for (const Command& command : commands) {
            const QString trace = dir.filePath("trace.json");
            QFile::remove(trace);
            const test::BrenvikRun run =
                test::runBrenvik(command.args + source + QStringList{"--trace", trace});
            QVERIFY2(run.exitCode == 0, qPrintable(command.name + ": " + run.err));
            sentBy[command.name] = test::readTrace(trace);
            QVERIFY2(!sentBy[command.name].isEmpty(), qPrintable(command.name + " traced nothing"));
        }

        Planner planner(file);
        int planned = 0;
        QStringList products;
        for (const Command& command : commands) {
            // One plan per shape: the texts of one statement with other values are planned once.
            QMap<std::string, int> times;
            QMap<std::string, QString> example;
            QSet<std::string> bound;
            for (const QString& sent : sentBy[command.name]) {
                if (notPlanned.match(sent).hasMatch())
                    continue;
                const QRegularExpressionMatch asSelect = createAs.match(sent);
                const QString sql = asSelect.hasMatch() ? asSelect.captured(1) : sent;
                const bool prepared = boundRows.match(sql).hasMatch();
                const std::string shape =
                    db::sqlite::adaptStatement(sql, prepared ? db::sqlite::Literals::InPlace
                                                             : db::sqlite::Literals::Lifted)
                        .sql;
                const int rows = prepared ? boundRows.match(sql).captured(1).toInt() : 1;
                times[shape] += rows;
                if (prepared)
                    bound.insert(shape);
                example[shape] = sent;
            }
            for (auto it = times.cbegin(); it != times.cend(); ++it) {
                QString error;
                const std::vector<PlanNode> plan = planner.plan(it.key(), error);
                QVERIFY2(error.isEmpty(), qPrintable(command.name + ": " + example[it.key()] + ": " + error));
                // A prepared statement is executed once per bound row; a text sent this often, once per
                // group.
                const bool repeated =
                    (bound.contains(it.key()) || it.value() >= 10) && !command.describedPerGroupScans;
                const QString product = productInPlan(plan, repeated);
                if (!product.isEmpty())
                    products << QString("%1 sent (%2 times) %3\nplanned as\n%4%5")
                                    .arg(command.name)
                                    .arg(it.value())
                                    .arg(example[it.key()], planText(plan), product);
                ++planned;
            }
        }
        QVERIFY2(products.isEmpty(), qPrintable(products.join("\n\n")));
        QVERIFY(planned > 10);
    }
};

QTEST_GUILESS_MAIN(TestStatementPlans)
#include "test_statement_plans.moc"
