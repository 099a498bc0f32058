// The stop latency of a headless Process run over ODBC, against a private PostgreSQL server (psqlODBC):
// a trade master of ROWS rows made on the server, then for each long step a run that is sent SIGINT a
// while into the step's statement, and the time from the signal to the end of the process. The step's
// own length comes first, from a run left alone (timed by its trace, to the next statement).
//
//   odbc_stop_bench [ROWS] [ROUNDS]      (default 3000000 rows, 3 rounds; BRENVIK_BINARY names brenvik)
#include "support/OdbcFixture.h"
#include "support/OtherProcesses.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

using namespace brenvik;

namespace {

struct Step {
    const char* name;
    const char* statement; // the start of its long statement, as the trace shows it
    const char* next;      // the start of the statement after it
};

const Step steps[] = {
    {"snapshot", " create  TABLE SYSADM.TRNMAST_GREEK ", " SELECT TABLE_NAME FROM DBA_TABLES "},
    {"staging table", " CREATE TABLE SYSADM.TRN_JDFLAG2 ", " CREATE INDEX SYSADM.TRN_JDFLAG2_IDX"},
};

QStringList processArgs(const test::OdbcFixture& server) {
    return QStringList{"process", "--from", "01-01-2022", "--to", "31-03-2022"} + server.login();
}

// Seconds from the step's statement to the next one, in a run left alone.
double stepSeconds(const test::OdbcFixture& server, const Step& step) {
    QTemporaryDir folder;
    test::PipedRun run(folder.path(), processArgs(server));
    if (!run.readUntil(QString::fromLatin1(step.statement)))
        return -1;
    QElapsedTimer clock;
    clock.start();
    const bool reached = run.readUntil(QString::fromLatin1(step.next));
    const double seconds = clock.nsecsElapsed() / 1e9;
    run.finish();
    return reached ? seconds : -1;
}

// Seconds from SIGINT, 'into' seconds into the step's statement, to the end of the run; its exit status.
std::pair<double, int> stopLatency(const test::OdbcFixture& server, const Step& step, double into) {
    QTemporaryDir folder;
    test::PipedRun run(folder.path(), processArgs(server));
    if (!run.readUntil(QString::fromLatin1(step.statement)))
        return {-1, -1};
    QThread::usleep(static_cast<unsigned long>(into * 1e6));
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(run.process.processId()), SIGINT);
    run.finish();
    return {clock.nsecsElapsed() / 1e9, run.process.exitCode()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 3000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    try {
        const test::OdbcFixture server(test::brenvikOnDictionary);
        const std::unique_ptr<test::BackendUnderTest> book = server.freshSchema();
        book->run({"CREATE TABLE sysadm.trnmast (trn_date timestamp, trn_scrip varchar(20), trn_clientcd "
                   "varchar(20), trn_qty numeric, trn_mktrate numeric, trn_netrate numeric, trn_broktype "
                   "varchar(2), fund_flag varchar(1))",
                   QStringLiteral("INSERT INTO sysadm.trnmast SELECT timestamp '2022-01-01' + (i % 90) * "
                                  "interval '1 day', 'S' || (i % 500), 'C' || (i % 25000), (i % 200) - 100, "
                                  "10 + i % 7, 10 + i % 5, CASE WHEN i % 5 = 0 THEN 'NN' ELSE 'DL' END, 'Y' "
                                  "FROM generate_series(1, %1) i")
                       .arg(rows),
                   "CREATE TABLE sysadm.partymst AS SELECT 'C' || i AS par_code, 'client' AS par_name FROM "
                   "generate_series(0, 24999) i",
                   "ANALYZE"});
        qputenv("BRENVIK_PASSWORD", server.server().password().toUtf8());
        std::printf("%lld rows on PostgreSQL through psqlODBC, %d rounds\n", rows, rounds);
        std::printf("| step | step alone (s) | signal after (s) | latency median (s) | range (s) | exit |\n");
        std::printf("|---|---|---|---|---|---|\n");
        for (const Step& step : steps) {
            const double alone = stepSeconds(server, step);
            const double into = std::max(0.2, alone / 3);
            std::vector<double> latencies;
            int status = -1;
            for (int r = 0; r < rounds; ++r) {
                const auto [latency, exitStatus] = stopLatency(server, step, into);
                latencies.push_back(latency);
                status = exitStatus;
            }
            std::sort(latencies.begin(), latencies.end());
            std::printf("| %s | %.2f | %.2f | %.3f | %.3f–%.3f | %d |\n", step.name, alone, into,
                        latencies[latencies.size() / 2], latencies.front(), latencies.back(), status);
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "odbc_stop_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
