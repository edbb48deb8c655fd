#pragma once

#include <QString>
#include <QVariant>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

namespace trv {
class Connection;
class fmTRV518;
}

namespace trv::test {

// A store database of one test program on one engine ("sqlite" or
// "postgresql"): a file in a temporary folder, or a PostgreSQL database of
// its own that is dropped again at the end.
class StoreDb {
public:
    StoreDb(const QString &engine, const QString &name);
    ~StoreDb();

    // False when the engine is not at hand (no PostgreSQL server).
    bool ok() const { return m_conn != nullptr; }
    Connection &conn() const { return *m_conn; }
    const std::shared_ptr<Connection> &shared() const { return m_conn; }
    QString connectionString() const { return m_cs; }
    QString engine() const { return m_engine; }
    // A further connection to the same database (another workstation).
    std::shared_ptr<Connection> connect() const;

    // Makes this database the program's shared connection with its dialect.
    void share() const;
    // Empties the stock tables, the parameters and the activity log.
    void clear() const;
    // What a count window test starts from (in a program folder of the
    // test's own): the settings file read, this database shared and
    // emptied, a tester signed in on today's business date, and the
    // commit's printing and daily file left out.
    void startWindowTest() const;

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
    QString m_dbName;
    QString m_cs;
    QTemporaryDir m_dir;
    std::shared_ptr<Connection> m_conn;
};

// The store databases of one test program, one per engine; its tests run
// once per engine through the global data rows.
class StoreDbs {
public:
    // The global data rows: a column "engine" with a row per engine.
    static void addEngineRows();
    // Makes the databases of test program `name`; `prepare` runs on each
    // one that is at hand.
    void open(const QString &name, const std::function<void(const StoreDb &)> &prepare = {});
    // The database of the engine of the running test row.
    const StoreDb &current() const;
    // Lets go of the program's shared connection and drops the databases.
    void close();

private:
    std::map<QString, std::unique_ptr<StoreDb>> m_dbs;
};

// The count window loaded and shown, as the program opens it.
std::unique_ptr<fmTRV518> OpenCountWindow();

// Skips the current test when its engine's database is not at hand.
#define TRV_REQUIRE_DB(db)                                                            \
    do {                                                                              \
        if ((db).engine() == QLatin1String("postgresql"))                             \
            TRV_REQUIRE_PG();                                                         \
        QVERIFY((db).ok());                                                           \
    } while (0)

} // namespace trv::test
