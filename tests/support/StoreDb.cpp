#include "StoreDb.h"

#include "TestEnv.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "suite/Params.h"
#include "suite/Rights.h"
#include "config/IniFile.h"
#include "base/NumberForm.h"
#include "count/StockCommit.h"
#include "mainwindow/fmTRV518.h"

#include <QtTest>

namespace trv::test {
StoreDb::StoreDb(const QString &engine, const QString &name) : m_engine(engine)
{
    if (engine == QLatin1String("sqlite")) {
        const QString file = m_dir.filePath(QStringLiteral("store.db"));
        CreateSQLiteFile(file);
        m_cs = QStringLiteral("Provider=SQLite;Data Source=") + file;
    } else {
        if (PgConnectionString().isEmpty())
            return;
        m_dbName = QStringLiteral("trv518_") + name;
        CreatePgDatabase(m_dbName);
        m_cs = PgDatabaseString(m_dbName);
    }
    m_conn = connect();
    CreateStoreSchema(*m_conn);
}

StoreDb::~StoreDb()
{
    m_conn.reset();
    if (m_dbName.isEmpty())
        return;
    try {
        DropPgDatabase(m_dbName);
    } catch (...) {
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
    gConn = m_conn;
    ApplyDialect(m_engine == QLatin1String("sqlite") ? QStringLiteral("SQLITE") : QStringLiteral("POSTGRE"));
}

void StoreDb::startWindowTest() const
{
    InitGlobal();
    share();
    clear();
    gUserID = QStringLiteral("tester");
    gOPDate = StoredDate(QDate::currentDate());
    gCommitPrintCountSheet = nullptr;
    gCommitRewriteDailyFile = nullptr;
}

std::unique_ptr<fmTRV518> OpenCountWindow()
{
    auto form = std::make_unique<fmTRV518>();
    form->ensureLoaded();
    form->show();
    return form;
}

void StoreDb::clear() const
{
    for (const char *table : {"MATRPT", "MATLIST", "MATIO", "MatOrder", "xxPARAM", "xxAPLOG"})
        exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
}

void StoreDb::exec(const QString &sql) const
{
    m_conn->execute(sql);
}

QVariant StoreDb::scalar(const QString &sql) const
{
    Recordset rs = m_conn->execute(sql);
    return rs.eof() ? QVariant() : rs.value(0);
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
    exec(QStringLiteral("INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, SCQty, AdjustQty) "
                        "VALUES ('TRV', %1, 'D', %2, %3, %4, %5)")
             .arg(QuotDate(sc), QuotDate(bb), QuotStr(name), PlainNum(scQty), PlainNum(adjust)));
}

void StoreDb::param(const QString &id, const QString &value) const
{
    exec(QStringLiteral("DELETE FROM xxPARAM WHERE ParamID = ") + QuotStr(id));
    exec(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES (%1, %2)").arg(QuotStr(id), QuotStr(value)));
}

namespace {
const char *const kEngines[] = {"sqlite", "postgresql"};
}

void StoreDbs::addEngineRows()
{
    QTest::addColumn<QString>("engine");
    for (const char *engine : kEngines)
        QTest::newRow(engine) << QString::fromLatin1(engine);
}

void StoreDbs::open(const QString &name, const std::function<void(const StoreDb &)> &prepare)
{
    for (const char *engine : kEngines) {
        auto db = std::make_unique<StoreDb>(QLatin1String(engine), name);
        if (prepare && db->ok())
            prepare(*db);
        m_dbs[QLatin1String(engine)] = std::move(db);
    }
}

const StoreDb &StoreDbs::current() const
{
    QFETCH_GLOBAL(QString, engine);
    return *m_dbs.at(engine);
}

void StoreDbs::close()
{
    gConn.reset();
    m_dbs.clear();
}

} // namespace trv::test
