#pragma once

#include "db/Backend.h"

#include <QSqlDatabase>

class QSqlError;

namespace trv {

// The server engines through Qt's drivers: PostgreSQL through libpq (QPSQL)
// and anything else through ODBC (QODBC). Every result is read with high
// numeric precision; on a PostgreSQL server (by either road) the session is
// set to the workstation's time zone, standard-conforming strings (a
// backslash in a literal is a plain character), year-month-day date input
// and the command time-out as statement_timeout.
class QtSqlBackend final : public Backend {
public:
    enum class Kind { PostgreSQL, Odbc };
    explicit QtSqlBackend(Kind kind);
    ~QtSqlBackend() override;

    void open(const ConnectionString &cs, const ConnectionSettings &settings) override;
    void close() override;
    StatementResult run(const QString &sql, bool stream) override;
    std::unique_ptr<PreparedStatement> prepare(const QString &sql, int paramSize) override;
    // On PostgreSQL: rows straight from the driver's libpq connection.
    bool scanRaw(const QString &sql, const RawBegin &begin, const RawVisitor &visit) override;
    void setCommandTimeout(int seconds) override;
    void beginTrans() override;
    void commitTrans() override;
    void rollbackTrans() override;
    bool isPostgreSQL() const override { return m_postgres; }

private:
    void setupPostgreSQLSession();
    void execSetting(const QString &sql);

    Kind m_kind;
    QString m_name;
    QSqlDatabase m_db;
    bool m_postgres = false;
    int m_commandTimeout = 0;
};

// The ODBC connection text for an OLE DB connection string: the provider
// dropped, the OLE DB keys turned into ODBC ones (Data Source as the DSN of
// MSDASQL without a driver, else as Server; Initial Catalog/Location as
// Database; User ID as UID; Password as PWD) and the rest passed on. Throws
// AppError when neither the string nor SetOdbcDriverForProvider names a
// driver or DSN.
QString OdbcConnectText(const ConnectionString &cs);

// PostgreSQL's own number for a five-character SQLSTATE such as "42P01".
qint32 SqlStateNumber(const QString &state);

} // namespace trv
