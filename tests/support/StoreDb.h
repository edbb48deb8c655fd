#pragma once

#include "db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

namespace trv::test {

// Databases of the tests on the two engines, "sqlite" (a file) and
// "postgresql" (a database of its own on the server that scripts/test.sh
// started).

// Adds the column "engine" with a row per engine.
void EngineRows();

// Makes a database anew and gives its connection string. Engine "sqlite":
// the file `name`.db in `folder`; engine "postgresql": the database
// trv518_`name` on the server, dropped first when it is there. `schema` is
// "store", "menu", "msg" or empty for a database without tables; `settings`
// are the PostgreSQL database's own defaults ("SET TimeZone = 'UTC'").
QString FreshDatabase(const QString &engine, const QString &folder, const QString &name, const QString &schema,
                      const QStringList &settings = {});

// Opens a connection of the test's own.
std::shared_ptr<Connection> OpenDb(const QString &connectionString);

// The first value of a query's first row; an invalid QVariant when no row.
QVariant Scalar(Connection &conn, const QString &sql);

// A store database of one test program on one engine, made with
// FreshDatabase in a temporary folder of its own; a PostgreSQL database is
// dropped again at the end.
class StoreDb {
public:
    StoreDb(const QString &engine, const QString &name, const QStringList &settings = {});
    ~StoreDb();

    // False when the engine is not at hand (no PostgreSQL server).
    bool ok() const { return m_conn != nullptr; }
    Connection &conn() const { return *m_conn; }
    const std::shared_ptr<Connection> &shared() const { return m_conn; }
    QString connectionString() const { return m_cs; }
    QString engine() const { return m_engine; }
    // The PostgreSQL database's name; empty on SQLite.
    QString pgDatabase() const { return m_pgDatabase; }
    // A further connection to the same database (another workstation).
    std::shared_ptr<Connection> connect() const;

    // Makes this database the program's shared connection with its dialect.
    void share() const;
    // Empties the stock tables, the parameters and the activity log.
    void clear() const;

    void exec(const QString &sql) const;
    QVariant scalar(const QString &sql) const;

    void material(const QString &type, const QString &no, const QString &name, const QString &remark = {}) const;
    void movement(const QString &date, const QString &name, double in, double sin = 0, double sout = 0,
                  double scrap = 0, const QString &store = QStringLiteral("TRV")) const;
    void delivery(const QString &date, const QString &orderNo, const QString &name, double qty,
                  const QString &store = QStringLiteral("S01")) const;
    void count(const QString &bb, const QString &sc, const QString &name, double scQty, double adjust = 0) const;
    void param(const QString &id, const QString &value) const;

private:
    QString m_engine;
    QString m_pgDatabase;
    QString m_cs;
    QTemporaryDir m_dir;
    std::shared_ptr<Connection> m_conn;
};

// The store databases of one test program, one per engine; its tests run
// once per engine, through the global data rows (EngineRows) or rows of
// their own.
class StoreDbs {
public:
    // Makes the databases of test program `name`; `prepare` runs on each
    // one that is at hand.
    void open(const QString &name, const std::function<void(const StoreDb &)> &prepare = {},
              const QStringList &settings = {});
    // The database of the engine of the running global data row.
    const StoreDb &current() const;
    // The database of an engine; null when that engine is not at hand.
    const StoreDb *find(const QString &engine) const;
    // Lets go of the program's shared connection and drops the databases.
    void close();

private:
    std::map<QString, std::unique_ptr<StoreDb>> m_dbs;
};

} // namespace trv::test

// Skips a PostgreSQL row when no server runs (fails under CI).
#define TRV_ENGINE_READY(engine)                                                    \
    do {                                                                            \
        if ((engine) == QLatin1String("postgresql"))                                \
            TRV_REQUIRE_PG();                                                       \
    } while (0)

// Skips the current test when its engine's database is not at hand.
#define TRV_REQUIRE_DB(db)                                                            \
    do {                                                                              \
        TRV_ENGINE_READY((db).engine());                                              \
        QVERIFY((db).ok());                                                           \
    } while (0)
