#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace brenvik::test {

// A private PostgreSQL server for one test program, reached the way an operator reaches the broker's
// Oracle database: through ODBC data sources (psqlODBC) defined in temporary odbc.ini files. The server
// listens on 127.0.0.1 only, on a free port, and admits its one role by password (SCRAM). The password is
// generated, holds the characters that connection strings treat specially, and is written to no file.
//
// Running as root, the server runs as the `postgres` system user, which PostgreSQL requires. The
// constructor throws std::runtime_error with a clear message when the server or the driver is missing.
// The destructor stops the server, removes its files and restores the ODBC environment.
class PostgresServer {
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    const QString& user() const { return user_; }
    const QString& password() const { return password_; }
    // A user data source (ODBCINI) and a system data source (ODBCSYSINI), both leading to the server.
    const QString& userDataSource() const { return userDataSource_; }
    const QString& systemDataSource() const { return systemDataSource_; }

private:
    void handFolderToServer();
    void initialise();
    void start();
    void startWatchdog();
    void setPassword();
    void defineDataSources();
    void stop();

    QTemporaryDir dir_;
    QString binDir_;
    QString driverPath_;
    QString dataDir_;
    int port_ = 0;
    bool running_ = false;
    QString user_ = QStringLiteral("brenvik_test");
    QString password_;
    QString userDataSource_ = QStringLiteral("BRENVIK_PG_TEST");
    QString systemDataSource_ = QStringLiteral("BRENVIK_PG_SYSTEM");
    std::optional<QByteArray> savedOdbcSysIni_;
    std::optional<QByteArray> savedOdbcIni_;
};

} // namespace brenvik::test
