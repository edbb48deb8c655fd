#pragma once

#include "db/Backend.h"

#include <QElapsedTimer>
#include <QSqlDatabase>

struct sqlite3;
struct sqlite3_stmt;

namespace trv {

// The embedded engine: a SQLite file opened through Qt's driver. Statements
// run on the driver's raw handle, because Qt's results do not tell the
// declared column types that the date values and the type codes depend on.
// Each connection registers what the program's statements need and SQLite
// lacks: the date collation DBDATE, Left_ and Right_ (see
// TranslateLeftRight), now() and getDate() (local time as
// "YYYY/MM/DD HH:MM:SS") and lastval() (the row id inserted last).
class SqliteBackend final : public Backend {
public:
    SqliteBackend();
    ~SqliteBackend() override;

    void open(const ConnectionString &cs, const ConnectionSettings &settings) override;
    void close() override;
    StatementResult run(const QString &sql, bool stream) override;
    std::unique_ptr<PreparedStatement> prepare(const QString &sql, int paramSize) override;
    std::unique_ptr<RowStatement> prepareRows(const QString &sql) override;
    bool scan(const QString &sql, const RowVisitor &visit) override;
    bool scanRaw(const QString &sql, const RawBegin &begin, const RawVisitor &visit) override;
    void setCommandTimeout(int seconds) override;
    void beginTrans() override;
    void commitTrans() override;
    void rollbackTrans() override;

    // Used by the statement helpers.
    sqlite3 *handle() const { return m_db; }
    void startClock();
    void stopClock();
    bool timedOut() const;
    int commandTimeout() const { return m_commandTimeout; }

private:
    void execSimple(const char *sql);
    sqlite3_stmt *prepareOne(const QString &sql);

    QString m_name;
    QSqlDatabase m_qt;
    sqlite3 *m_db = nullptr;
    int m_commandTimeout = 0;
    QElapsedTimer m_clock;
    bool m_clockRunning = false;
};

// Creates an empty SQLite database file when none exists at the path.
// Throws AppError when it cannot be created.
void CreateSQLiteFile(const QString &path);

} // namespace trv
