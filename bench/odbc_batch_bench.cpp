// The ODBC write path of the bulk engine against a private PostgreSQL server (psqlODBC), on a table of its
// own: rows per second of one prepared update executed with batches of 1 and of 1,000 rows bound, and of
// the described engine's way, one statement text per row.
//
//   odbc_batch_bench [ROWS]      (default 20000)
#include "db/BoundRows.h"
#include "support/BackendUnderTest.h"
#include "support/PostgresServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace brenvik;

namespace {

const QString update = QStringLiteral("update SYSADM.bench set jdflag1=?,trn_qty=? where id=?");

double rowsPerSecond(qint64 rows, qint64 nanoseconds) {
    return nanoseconds > 0 ? rows * 1e9 / static_cast<double>(nanoseconds) : 0;
}

// Every row updated once, 'batch' rows bound per execution, in one transaction.
double prepared(db::Connection& connection, int rows, int batch) {
    QElapsedTimer clock;
    clock.start();
    connection.begin();
    db::BoundRows bound(3);
    for (int id = 1; id <= rows; ++id) {
        bound.add({db::Value::text(QStringLiteral("DL")), db::Value::number(id % 97), db::Value::number(id)});
        if (bound.size() == static_cast<std::size_t>(batch) || id == rows) {
            connection.executeBatch(update, bound);
            bound.clear();
        }
    }
    connection.commit();
    return rowsPerSecond(rows, clock.nsecsElapsed());
}

// One statement text per row, as the described engine sends them, in one transaction.
double described(db::Connection& connection, int rows) {
    QElapsedTimer clock;
    clock.start();
    connection.begin();
    for (int id = 1; id <= rows; ++id)
        connection.execute(QStringLiteral("update SYSADM.bench set jdflag1='SP',trn_qty=%1 where id=%2")
                               .arg(id % 89)
                               .arg(id));
    connection.commit();
    return rowsPerSecond(rows, clock.nsecsElapsed());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
    try {
        test::PostgresServer server;
        test::BackendUnderTest backend(QStringLiteral("odbc"), &server);
        db::Connection& connection = backend.connection();
        backend.run({QStringLiteral("create table SYSADM.bench (id INTEGER PRIMARY KEY, jdflag1 TEXT, "
                                    "trn_qty NUMERIC)")});
        db::BoundRows inserts(1);
        for (int id = 1; id <= rows; ++id)
            inserts.add({db::Value::number(id)});
        connection.executeBatch(QStringLiteral("insert into SYSADM.bench (id) values (?)"), inserts);

        std::printf("rows updated: %d\n", rows);
        std::printf("described, one statement text per row: %.0f rows/s\n", described(connection, rows));
        for (int batch : {1, 1000})
            std::printf("prepared, batches of %d: %.0f rows/s\n", batch, prepared(connection, rows, batch));
        std::printf("rows with the last values: %s\n",
                    qPrintable(backend.scalar(QStringLiteral("select count(*) from SYSADM.bench where "
                                                             "jdflag1='DL'"))));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "odbc_batch_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
