#pragma once

#include "db/Backend.h"
#include "db/ConnectionString.h"
#include "db/Recordset.h"

#include <QString>
#include <memory>

namespace trv {

// The engine a connection string leads to.
enum class Engine {
    None,       // not worked out (empty or bad string, or no such provider)
    SQLite,     // Provider=SQLite, or the Jet provider with a SQLite file
    PostgreSQL, // the text PostgreSQL, or MSDASQL with a PostgreSQL ODBC driver
    Odbc,       // SQLOLEDB, MSDAORA and other MSDASQL strings (DSN or driver)
    Workbook,   // Extended Properties=Excel ...: the workbook writer
};

// The engine that serves a connection string; Engine::None when none does
// (the text is not checked further here).
Engine EngineOf(const ConnectionString &cs);

// The ODBC driver used for a provider whose connection string names none
// (for example SQLOLEDB); empty means the string must name one.
void SetOdbcDriverForProvider(const QString &provider, const QString &driver);

class PreparedQuery;
class PreparedRows;

// A database connection made from an OLE DB connection string. Statements
// run one at a time; every failure throws AppError with the engine's number
// and text (or the layer's own DbErr numbers).
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setConnectionString(const QString &text);
    QString connectionString() const;
    // Seconds to wait for the connection (0: no limit). Default 15.
    void setConnectionTimeout(int seconds);
    int connectionTimeout() const;
    // Seconds a statement may run (0: no limit). Default 30. Applies at once
    // when the connection is open.
    void setCommandTimeout(int seconds);
    int commandTimeout() const;

    // Opens the connection; a failure's text has its passwords masked
    // (ConnectionString::redactedMessage), whatever the driver put in it.
    void open();
    bool isOpen() const;
    // Closes the connection; streamed results and prepared queries end with
    // it. Closing a closed connection does nothing.
    void close();

    // The provider as the connection string names it; "MSDASQL" for an ODBC
    // string that names a driver or DSN but no provider.
    QString provider() const;
    // The "Data Source" property: the file, host or DSN.
    QString dataSource() const;
    Engine engine() const;
    // True when the server is PostgreSQL, through libpq or ODBC (open only).
    bool isPostgreSQL() const;

    // Runs a statement. A query gives its rows, read in full at once, so the
    // caller may run other statements while it reads them; any other
    // statement gives a closed result and the number of rows it changed.
    Recordset execute(const QString &sql, qint64 *rowsAffected = nullptr);
    // Runs a query whose rows are read from the engine as the caller moves
    // on, for long results read once from start to end. Should another
    // statement run on the connection meanwhile, the remaining rows are read
    // into memory first, so none is lost.
    Recordset openStream(const QString &sql);
    // Prepares a statement with one "?" parameter: a text of up to
    // `paramSize` characters (longer values are cut to that length).
    PreparedQuery prepare(const QString &sql, int paramSize = 30);
    // Prepares a statement that runs once per row with a text for each "?"
    // parameter (see RowStatement); empty when the engine writes literals
    // faster than it binds (all but SQLite).
    PreparedRows prepareRows(const QString &sql);

    // Visits each row of a query where the engine holds it, for long results
    // summed up on the way; false when the engine cannot (nothing runs
    // then). The visit must not run statements on this connection.
    bool scan(const QString &sql, const RowVisitor &visit);
    // Visits each row of a query with its fields typed and in place (see
    // RawRow), for long results written out as they come; false when the
    // engine cannot (nothing runs then). The visit must not run statements
    // on this connection.
    bool scanRaw(const QString &sql, const RawBegin &begin, const RawVisitor &visit);

    void beginTrans();
    void commitTrans();
    void rollbackTrans();
    bool inTransaction() const;
    // After a failure inside a transaction: rolls it back when one is open,
    // and lets the first error be the one reported (a second is swallowed).
    void rollbackQuietly() noexcept;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

// A prepared statement of a connection, run with one text value.
class PreparedQuery {
public:
    PreparedQuery() = default;
    Recordset execute(const QString &value);
    bool isValid() const;

    struct State;
    explicit PreparedQuery(std::shared_ptr<State> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<State> m_state;
};

// A row statement of a connection (see Connection::prepareRows).
class PreparedRows {
public:
    PreparedRows() = default;
    // Runs with one row's texts (a null text is NULL); gives the new row's id.
    qint64 execute(const QList<QString> &values);
    bool isValid() const;

    struct State;
    explicit PreparedRows(std::shared_ptr<State> state) : m_state(std::move(state)) {}

private:
    std::shared_ptr<State> m_state;
};

// The shared connection of the program.
inline std::shared_ptr<Connection> gConn;

} // namespace trv
