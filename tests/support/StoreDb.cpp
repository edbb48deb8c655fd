/*
 * Builds new store, menu or message databases on SQLite or on the PostgreSQL server and fills them
 * with test rows. FreshDatabase is the common path: it makes the file or database anew, then lays
 * out the named schema through a temporary connection. StoreDb owns one store database, keeps a
 * long-lived connection for exec and the row helpers, and drops its PostgreSQL database when
 * destroyed. StoreDbs keeps one StoreDb per engine for data-driven tests whose global data has an
 * engine column, and current picks the one for the running row. share hands a StoreDb's connection
 * and SQL dialect to the program's globals.
 */
#include "StoreDb.h"

#include "PgServer.h"
#include "TestEnv.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "base/NumberForm.h"

#include <QFile>
#include <QtTest>

namespace trv::test {
namespace {

// The order and spelling here fix the row names, sqlite and postgresql, that EngineRows and
// StoreDbs use.
const char *const kEngines[] = {"sqlite", "postgresql"};

void CreateSchema(Connection &conn, const QString &schema)
{
    // Any other name, including an empty one, creates no tables.
    if (schema == QLatin1String("store"))
        CreateStoreSchema(conn);
    else if (schema == QLatin1String("menu"))
        CreateMenuSchema(conn);
    else if (schema == QLatin1String("msg"))
        CreateMsgSchema(conn);
}

} // namespace

void EngineRows()
{
    QTest::addColumn<QString>("engine");
    for (const char *engine : kEngines)
        QTest::newRow(engine) << QString::fromLatin1(engine);
}

QString FreshDatabase(const QString &engine, const QString &folder, const QString &name, const QString &schema,
                      const QStringList &settings)
{
    QString text;
    if (engine == QLatin1String("sqlite")) {
        // For example, folder /x and name menu give /x/menu.db, which is removed first so no old
        // tables survive.
        const QString file = folder + u'/' + name + QStringLiteral(".db");
        QFile::remove(file);
        CreateSQLiteFile(file);
        text = QStringLiteral("Provider=SQLite;Data Source=") + file;
    } else {
        // The name is lower-cased because PostgreSQL folds unquoted identifiers to lower case. For
        // example, Menu becomes trv518_menu in the DROP, the CREATE and the connection string
        // alike.
        const QString database = QStringLiteral("trv518_") + name.toLower();
        QStringList alter;
        for (const QString &setting : settings)
            alter << QStringLiteral("ALTER DATABASE %1 %2").arg(database, setting);
        CreatePgDatabase(database, alter);
        text = PgDatabaseString(database);
    }
    if (!schema.isEmpty())
        CreateSchema(*OpenDb(text), schema);
    return text;
}

std::shared_ptr<Connection> OpenDb(const QString &connectionString)
{
    auto c = std::make_shared<Connection>();
    c->setConnectionString(connectionString);
    c->open();
    return c;
}

QVariant Scalar(Connection &conn, const QString &sql)
{
    Recordset rs = conn.execute(sql);
    // No row gives a null QVariant, and so does a NULL in the first column; callers cannot tell
    // the two apart.
    if (rs.eof())
        return {};
    return rs.value(0);
}

StoreDb::StoreDb(const QString &engine, const QString &name, const QStringList &settings) : m_engine(engine)
{
    if (engine == QLatin1String("postgresql")) {
        // Without a server the object gets no database and no connection, and find skips it.
        if (!PgServerRuns())
            return;
        // The name is stored only for PostgreSQL, so the destructor drops only a database this
        // object made.
        m_pgDatabase = QStringLiteral("trv518_") + name.toLower();
    }
    m_cs = FreshDatabase(engine, m_dir.path(), name, QStringLiteral("store"), settings);
    m_conn = connect();
}

StoreDb::~StoreDb()
{
    // The object's own connection is released before the drop.
    m_conn.reset();
    if (m_pgDatabase.isEmpty())
        return;
    // Every exception is swallowed so the destructor never throws, for example while a failed test
    // unwinds.
    try {
        DropPgDatabase(m_pgDatabase);
    } catch (...) {
        // A database left behind is made anew by the next run.
    }
}

std::shared_ptr<Connection> StoreDb::connect() const
{
    auto c = std::make_shared<Connection>();
    c->setConnectionString(m_cs);
    c->setCommandTimeout(0);
    c->open();
    return c;
}

void StoreDb::share() const
{
    // This makes the database the program's global connection and switches the SQL dialect to
    // match, so program code under test reaches this engine.
    gConn = m_conn;
    ApplyDialect(m_engine == QLatin1String("sqlite") ? QStringLiteral("SQLITE") : QStringLiteral("POSTGRE"));
}

void StoreDb::clear() const
{
    // This empties the tables the row helpers write but keeps the schema.
    for (const char *table : {"MATRPT", "MATLIST", "MATIO", "MatOrder", "xxPARAM", "xxAPLOG"})
        exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
}

void StoreDb::exec(const QString &sql) const
{
    m_conn->execute(sql);
}

QVariant StoreDb::scalar(const QString &sql) const
{
    return Scalar(*m_conn, sql);
}

void StoreDb::material(const QString &type, const QString &no, const QString &name, const QString &remark) const
{
    exec(QStringLiteral("INSERT INTO MATLIST (MatType, MatNo, MatName, Remark) VALUES (%1, %2, %3, %4)")
             .arg(QuotStr(type), QuotStr(no), QuotStr(name), QuotStr(remark)));
}

void StoreDb::movement(const QString &date, const QString &name, double in, double sin, double sout, double scrap,
                       const QString &store) const
{
    exec(QStringLiteral("INSERT INTO MATIO (OPDate, StoreID, MatName, InQty, SInQty, SOutQty, ScrapQty) "
                        "VALUES (%1, %2, %3, %4, %5, %6, %7)")
             .arg(QuotDate(date), QuotStr(store), QuotStr(name), PlainNum(in), PlainNum(sin), PlainNum(sout),
                  PlainNum(scrap)));
}

void StoreDb::delivery(const QString &date, const QString &orderNo, const QString &name, double qty,
                       const QString &store) const
{
    exec(QStringLiteral("INSERT INTO MatOrder (OrderDate, OrderNo, StoreID, MatName, Qty) VALUES (%1, %2, %3, %4, %5)")
             .arg(QuotDate(date), QuotStr(orderNo), QuotStr(store), QuotStr(name), PlainNum(qty)));
}

void StoreDb::count(const QString &bb, const QString &sc, const QString &name, double scQty, double adjust) const
{
    // Count rows always get StoreID TRV and SCFlag D; only the dates, name and quantities vary.
    exec(QStringLiteral("INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, SCQty, AdjustQty) "
                        "VALUES ('TRV', %1, 'D', %2, %3, %4, %5)")
             .arg(QuotDate(sc), QuotDate(bb), QuotStr(name), PlainNum(scQty), PlainNum(adjust)));
}

void StoreDb::param(const QString &id, const QString &value) const
{
    // Deleting first makes param replace an existing value instead of adding a second row for the
    // same id.
    exec(QStringLiteral("DELETE FROM xxPARAM WHERE ParamID = ") + QuotStr(id));
    exec(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES (%1, %2)").arg(QuotStr(id), QuotStr(value)));
}

void StoreDbs::open(const QString &name, const std::function<void(const StoreDb &)> &prepare,
                    const QStringList &settings)
{
    for (const char *engine : kEngines) {
        // A PostgreSQL entry is stored even without a server; prepare runs only on databases that
        // are ok.
        auto db = std::make_unique<StoreDb>(QLatin1String(engine), name, settings);
        if (prepare && db->ok())
            prepare(*db);
        m_dbs[QLatin1String(engine)] = std::move(db);
    }
}

const StoreDb &StoreDbs::current() const
{
    // This reads the engine column of the current global data row. at() throws if open has not
    // made that engine.
    QFETCH_GLOBAL(QString, engine);
    return *m_dbs.at(engine);
}

const StoreDb *StoreDbs::find(const QString &engine) const
{
    const auto it = m_dbs.find(engine);
    // This returns null both for an engine never opened and for one whose database could not be
    // made.
    return it != m_dbs.end() && it->second->ok() ? it->second.get() : nullptr;
}

void StoreDbs::close()
{
    // The global connection is dropped first so no shared pointer keeps a connection open while
    // the StoreDb destructors drop their databases.
    gConn.reset();
    m_dbs.clear();
}

} // namespace trv::test
