// The statements the program runs, on every engine it supports, with the
// same expected results: the embedded SQLite file, PostgreSQL through libpq,
// and PostgreSQL through ODBC (a DSN of the PostgreSQL Unicode driver).
#include "support/StoreDb.h"
#include "support/TestEnv.h"
#include "db/AdoTypes.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "db/QtSqlBackend.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "base/AppError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

using namespace trv;

namespace {

using test::Scalar;

} // namespace

// Qt test object whose slots each run once per engine row of initTestCase_data. Each slot reaches
// that row's Connection through db(). init() empties the tables and inserts the same fixture
// before every slot, so all sums and counts below are fixed numbers.
class tst_dbstatements : public QObject {
    Q_OBJECT

private slots:
    // Global data: every slot runs three times, once per engine name. The same name is the key
    // into m_conns and is read back with QFETCH_GLOBAL.
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanupTestCase();

    void dateComparisons_data();
    void dateComparisons();
    void datesGroupAndOrder();
    void leftRightUpper();
    void currentTime();
    void identityQuery();
    void nullVersusEmpty();
    void typeCodes_data();
    void typeCodes();
    void exactAmounts();
    void fieldLookupIgnoresCase();
    void nestedQueries();
    void streamKeepsRowsWhenNested();
    void scanReadsRowsInPlace();
    void quotStrRoundTrip_data();
    void quotStrRoundTrip();
    void errors_data();
    void errors();
    void preparedCatalogueQuery();
    void transactions();
    void commandTimeout();

private:
    // Looks up the connection of the current global row with map::at, which throws
    // std::out_of_range if no connection was stored for that engine name.
    Connection &db();
    void insertFixture(Connection &conn);

    // ODBCSYSINI and ODBCINI are pointed into this directory, so it lives as long as the test
    // object.
    QTemporaryDir m_dir;
    // One opened database per available engine; find returns null for an engine that is not there.
    test::StoreDbs m_stores;
    // Keyed by engine name. The sqlite and postgresql entries share ownership with the stores; the
    // odbc entry is created and held only here.
    std::map<QString, std::shared_ptr<Connection>> m_conns;
};

void tst_dbstatements::initTestCase_data()
{
    // The column name "engine" is what QFETCH_GLOBAL reads in db(), init() and several slots.
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
    QTest::newRow("odbc") << QStringLiteral("odbc");
}

// Runs once before all rows. If no PostgreSQL store exists, only sqlite ends up in m_conns. For
// the other rows, init() calls TRV_REQUIRE_PG before db() is reached.
void tst_dbstatements::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // QuotDate, used by the fixture and by dateComparisons_data, reads this global. It is set
    // here, before any data function or the fixture runs.
    gDateQuot = QStringLiteral("'");

    // On PostgreSQL a database of this test's own, whose defaults are the
    // opposite of what the program needs, so the session settings have to do
    // their work.
    m_stores.open(
        QStringLiteral("tst_dbstatements"), [](const test::StoreDb &store) { CreateMsgSchema(store.conn()); },
        {QStringLiteral("SET standard_conforming_strings = off"), QStringLiteral("SET DateStyle = 'SQL, DMY'"),
         QStringLiteral("SET TimeZone = 'UTC'")});
    // Only sqlite and postgresql come from the stores. The odbc connection is built below over the
    // same PostgreSQL database.
    for (const QString &engine : {QStringLiteral("sqlite"), QStringLiteral("postgresql")}) {
        if (const test::StoreDb *store = m_stores.find(engine))
            m_conns[engine] = store->shared();
    }
    // Without a PostgreSQL store there is no database to name in the DSN, so the ODBC set-up is
    // skipped.
    const test::StoreDb *pg = m_stores.find(QStringLiteral("postgresql"));
    if (!pg)
        return;

    // ODBC through a DSN of a private set-up: the driver list without the
    // system's communication log, and the DSN for this test's database.
    QFile inst(m_dir.filePath(QStringLiteral("odbcinst.ini")));
    // The section name written here is the one the DSN's Driver line refers to.
    QVERIFY(inst.open(QIODevice::WriteOnly));
    inst.write("[PostgreSQL Unicode]\nDriver=psqlodbcw.so\n");
    inst.close();
    QFile dsn(m_dir.filePath(QStringLiteral("odbc.ini")));
    QVERIFY(dsn.open(QIODevice::WriteOnly));
    dsn.write(QStringLiteral("[TRV518DBTEST]\nDriver=PostgreSQL Unicode\nServername=%1\nPort=%2\nDatabase=%3\n")
                  .arg(qEnvironmentVariable("TRV518_PG_HOST", QStringLiteral("127.0.0.1")),
                       qEnvironmentVariable("TRV518_PG_PORT"), pg->pgDatabase())
                  .toUtf8());
    dsn.close();
    // ODBCSYSINI names the directory searched for odbc.ini and odbcinst.ini. ODBCINI names a user
    // file this code never creates, so the user's own DSN file is not read.
    qputenv("ODBCSYSINI", m_dir.path().toLocal8Bit());
    qputenv("ODBCINI", m_dir.filePath(QStringLiteral("odbc.user.ini")).toLocal8Bit());
    auto odbc = std::make_shared<Connection>();
    // Provider=MSDASQL with a Data Source selects the ODBC engine. The user defaults to trv518 and
    // the password has no default.
    odbc->setConnectionString(QStringLiteral("Provider=MSDASQL;Data Source=TRV518DBTEST;User ID=%1;Password=%2")
                                  .arg(qEnvironmentVariable("TRV518_PG_USER", QStringLiteral("trv518")),
                                       qEnvironmentVariable("TRV518_PG_PASSWORD")));
    // The engine is decided from the connection string alone, before open() is called.
    QCOMPARE(odbc->engine(), Engine::Odbc);
    odbc->open();
    // The server behind the DSN must be recognised as PostgreSQL, because statements such as
    // pg_sleep in commandTimeout are chosen by engine row, not by connection.
    QVERIFY(odbc->isPostgreSQL());
    m_conns[QStringLiteral("odbc")] = std::move(odbc);
}

void tst_dbstatements::cleanupTestCase()
{
    // Connections are released before the stores close, so the shared references held here go
    // first.
    m_conns.clear();
    m_stores.close();
}

Connection &tst_dbstatements::db()
{
    QFETCH_GLOBAL(QString, engine);
    return *m_conns.at(engine);
}

// Runs before every slot on every engine: it empties the tables, sets the command timeout back to
// 0 and inserts the fixture. The timeout reset keeps a failure inside commandTimeout from leaving
// the 1-second limit for later slots.
void tst_dbstatements::init()
{
    QFETCH_GLOBAL(QString, engine);
    if (engine != QLatin1String("sqlite"))
        TRV_REQUIRE_PG();
    Connection &conn = db();
    conn.setCommandTimeout(0);
    // M_CHECK and ScanOnce are not in this list. exactAmounts and scanReadsRowsInPlace remove what
    // they add themselves.
    for (const char *table : {"MATRPT", "MATLIST", "MATIO", "MatOrder", "xxPARAM", "xxAPLOG", "Msg"})
        conn.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    insertFixture(conn);
}

// The TRV movements have InQty 1, 2, 4, 8 and 16, so every sum names exactly which dates matched;
// for example 14 = 2 + 4 + 8 is 1 May midnight, 1 May 13:30 and 2 May.
void tst_dbstatements::insertFixture(Connection &conn)
{
    // Read in MatNo order by later slots: 001 has remark '10' and a four-decimal price, 002 has a
    // NULL remark and price plus a doubled quote in its name, and 003 has an empty remark.
    const QStringList materials = {
        QStringLiteral("'A', '001', '牛奶', '10', 12.3456"),
        QStringLiteral("'A', '002', 'O''Neil 糖', NULL, NULL"),
        QStringLiteral("'pm', '003', 'Cup', '', 1.5"),
    };
    for (const QString &m : materials)
        conn.execute(QStringLiteral("INSERT INTO MATLIST (MatType, MatNo, MatName, Remark, MatPrice) VALUES (") + m + u')');

    // Movements on both sides of 1 May, one with a time of day, one written
    // by hand with one-digit month and day.
    const QList<QPair<QString, int>> moves = {
        {QuotDate(QStringLiteral("2024/04/30")), 1},
        {QuotDate(QStringLiteral("2024/05/01")), 2},
        {QStringLiteral("'2024/05/01 13:30:00'"), 4},
        {QuotDate(QStringLiteral("2024/05/02")), 8},
        {QStringLiteral("'2024/5/3'"), 16},
    };
    // Every TRV movement gets SInQty 0.5, which datesGroupAndOrder expects in each of its five
    // groups.
    for (const auto &[date, qty] : moves)
        conn.execute(QStringLiteral("INSERT INTO MATIO (OPDate, StoreID, MatName, InQty, SInQty, SOutQty, ScrapQty) "
                                    "VALUES (%1, 'TRV', '牛奶', %2, 0.5, 0, 0)")
                         .arg(date)
                         .arg(qty));
    // Store XYZ with 1000 falls outside every 'TRV' filter. It shows up only in the unfiltered
    // InQty list of streamKeepsRowsWhenNested.
    conn.execute(QStringLiteral("INSERT INTO MATIO (OPDate, StoreID, MatName, InQty) VALUES ('2024/05/01', 'XYZ', '牛奶', 1000)"));

    // Each entry holds OrderNo, StoreID and Qty in that order. Only the OrderNo values TRV, TRV01,
    // TRV02 and XTRV matter to leftRightUpper.
    const QStringList orders = {
        QStringLiteral("'TRV', 'S01', 3"), QStringLiteral("'TRV01', 'S02', 5"),
        QStringLiteral("'TRV02', 'S03', 7"), QStringLiteral("'XTRV', 'S04', 11"),
    };
    // section(0, 1) yields the first two fields and section(2) the quantity, with the material
    // between them. For example "'TRV', 'S01'" + ", '牛奶'," + " 3" fills OrderNo, StoreID, MatName
    // and Qty.
    for (const QString &o : orders)
        conn.execute(QStringLiteral("INSERT INTO MatOrder (OrderDate, OrderNo, StoreID, MatName, Qty) VALUES ('2024/05/01 00:00:00', ")
                     + o.section(u',', 0, 1) + QStringLiteral(", '牛奶',") + o.section(u',', 2) + u')');
}

void tst_dbstatements::dateComparisons_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<double>("sum");
    // A date written without a time equals midnight only. So "= day" gives 2 and leaves out the
    // 13:30 row of 4; a one-digit day written as 2024/5/1 finds the same row.
    QTest::newRow("= date literal") << "OPDate = '2024/05/01 00:00:00'" << 2.0;
    QTest::newRow("= day literal") << "OPDate = '2024/05/01'" << 2.0;
    QTest::newRow("= one-digit day literal") << "OPDate = '2024/5/1'" << 2.0;
    QTest::newRow("< day") << "OPDate < '2024/05/01'" << 1.0;
    QTest::newRow("< date") << "OPDate < '2024/05/01 00:00:00'" << 1.0;
    // On or after 1 May: 2 + 4 + 8 + 16 = 30. Strictly after 1 May drops only the midnight row,
    // giving 28. Up to 1 May 13:30: 1 + 2 + 4 = 7.
    QTest::newRow(">= day") << "OPDate >= '2024/05/01'" << 30.0;
    QTest::newRow("> day") << "OPDate > '2024/05/01'" << 28.0;
    QTest::newRow("<= date with time") << "OPDate <=  '2024/05/01 13:30:00'" << 7.0;
    // The upper bound 2 May means its midnight, which is included: 2 + 4 + 8 = 14. The
    // within-a-day range gives 2 + 4 = 6.
    QTest::newRow("between days") << "OPDate between '2024/05/01' and '2024/05/02'" << 14.0;
    QTest::newRow("between within a day") << "OPDate between '2024/05/01 00:00:00' and '2024/05/01 23:59:59'" << 6.0;
    // The hand-written '2024/5/3' row compares equal to 3 May midnight, giving 16. The QuotDate
    // range covers 2 and 3 May: 8 + 16 = 24.
    QTest::newRow("hand-written day") << "OPDate = '2024/05/03 00:00:00'" << 16.0;
    QTest::newRow("QuotDate range") << "OPDate >= " + QuotDate(QStringLiteral("2024/05/02")) + "   and OPDate <=  "
                                           + QuotDate(QStringLiteral("2024/05/03"))
                                    << 24.0;
}

void tst_dbstatements::dateComparisons()
{
    QFETCH(QString, condition);
    QFETCH(double, sum);
    // The condition follows the StoreID filter, so the XYZ row of 1000 never enters a sum.
    const QString sql = QStringLiteral("SELECT Sum(InQty) as InQty From MATIO Where StoreID = 'TRV' And ") + condition;
    QCOMPARE(Scalar(db(), sql).toDouble(), sum);
}

void tst_dbstatements::datesGroupAndOrder()
{
    // Grouping by the full timestamp keeps 1 May midnight and 1 May 13:30 apart, so five groups
    // come back in date order.
    Recordset rs = db().execute(QStringLiteral("SELECT OPDate , Sum(InQty) as InQty , Sum(SInQty) as SInQty From MATIO"
                                               " Where OPDate >= '2024/04/01' and storeid = 'TRV'"
                                               " Group by OPDate  Order by OPDate "));
    QCOMPARE(rs.fieldType(0), AdoType::DBTimeStamp);
    QVERIFY(IsNumberType(rs.fieldType(1)));
    const QList<QPair<QDateTime, double>> expected = {
        {QDateTime(QDate(2024, 4, 30), QTime(0, 0)), 1},  {QDateTime(QDate(2024, 5, 1), QTime(0, 0)), 2},
        {QDateTime(QDate(2024, 5, 1), QTime(13, 30)), 4}, {QDateTime(QDate(2024, 5, 2), QTime(0, 0)), 8},
        {QDateTime(QDate(2024, 5, 3), QTime(0, 0)), 16},
    };
    for (const auto &[date, qty] : expected) {
        QVERIFY(!rs.eof());
        QCOMPARE(rs.value(QStringLiteral("OPDate")).toDateTime(), date);
        QCOMPARE(rs.value(QStringLiteral("InQty")).toDouble(), qty);
        QCOMPARE(rs.value(QStringLiteral("SInQty")).toDouble(), 0.5);
        rs.moveNext();
    }
    QVERIFY(rs.eof());
    // Past the last row, both moving on and reading throw AppError instead of returning an empty
    // value.
    QVERIFY_THROWS_EXCEPTION(AppError, rs.moveNext());
    QVERIFY_THROWS_EXCEPTION(AppError, rs.value(0));

    // Distinct pairs of dates, as the count chain reads them.
    db().execute(QStringLiteral("INSERT INTO MATRPT (StoreID, SCDate, BBDate, MatName) VALUES ('TRV', '2024/05/31 00:00:00', '2024/05/01 00:00:00', 'a')"));
    db().execute(QStringLiteral("INSERT INTO MATRPT (StoreID, SCDate, BBDate, MatName) VALUES ('TRV', '2024/05/31 00:00:00', '2024/05/01 00:00:00', 'b')"));
    db().execute(QStringLiteral("INSERT INTO MATRPT (StoreID, SCDate, BBDate, MatName) VALUES ('TRV', '2024/04/30 00:00:00', '2024/04/01 00:00:00', 'a')"));
    rs = db().execute(QStringLiteral("SELECT Distinct BBDate, SCDate FROM MATRPT WHERE SCDate >= '2024/01/01 00:00:00'"
                                     "   And StoreID =  'TRV' Order By SCDate desc "));
    QCOMPARE(rs.value(QStringLiteral("SCDate")).toDateTime(), QDateTime(QDate(2024, 5, 31), QTime(0, 0)));
    QCOMPARE(rs.value(QStringLiteral("BBDate")).toDateTime(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    rs.moveNext();
    QCOMPARE(rs.value(QStringLiteral("SCDate")).toDateTime(), QDateTime(QDate(2024, 4, 30), QTime(0, 0)));
    rs.moveNext();
    QVERIFY(rs.eof());
}

void tst_dbstatements::leftRightUpper()
{
    // Deliveries of the stores marked TRV.. but not TRV itself.
    QCOMPARE(Scalar(db(), QStringLiteral("Select sum(Qty) as SumQty from MatOrder  Where Left(OrderNo,3) = 'TRV'    And OrderNo <>  'TRV'"
                                         "   And MatName = '牛奶'   And OrderDate >= '2024/05/01 00:00:00'"))
                 .toDouble(),
             12.0);
    QCOMPARE(Scalar(db(), QStringLiteral("Select sum(Qty) as SumQty from MatOrder  Where OrderNo = 'TRV' ")).toDouble(), 3.0);

    // The join condition 1 = 0 matches nothing, so the LEFT JOIN keeps exactly one row per
    // material. Left counts characters, so the first row yields one whole Chinese character.
    Recordset rs = db().execute(QStringLiteral("SELECT Left(MATLIST.MatName, 1) AS L, Right(MATLIST.MatNo, 2) AS R, upper(MATLIST.MatType) AS U "
                                               "FROM MATLIST LEFT JOIN MATIO ON MATIO.MatName = MATLIST.MatName AND 1 = 0 "
                                               "WHERE MATLIST.MatNo IN ('001', '003') ORDER BY MATLIST.MatNo"));
    QCOMPARE(rs.value(QStringLiteral("L")).toString(), QStringLiteral("牛"));
    QCOMPARE(rs.value(QStringLiteral("R")).toString(), QStringLiteral("01"));
    QCOMPARE(rs.value(QStringLiteral("U")).toString(), QStringLiteral("A"));
    rs.moveNext();
    QCOMPARE(rs.value(QStringLiteral("U")).toString(), QStringLiteral("PM"));

    // A parameter looked up without regard to case, as the PostgreSQL
    // statements do; the plain comparison is exact on these engines.
    db().execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate) VALUES ('OPDATE', '2024/05/01', now())"));
    // ParamID is stored as 'OPDATE'. Upper-casing both sides finds it, while the plain comparison
    // with 'opdate' below finds no row.
    QCOMPARE(Scalar(db(), QStringLiteral("Select *  from xxPARAM WHERE upper(ParamID) = ") + QuotStr(QStringLiteral("opdate").toUpper()))
                 .toString(),
             QStringLiteral("OPDATE"));
    QVERIFY(db().execute(QStringLiteral("Select *  from xxPARAM WHERE ParamID = 'opdate'")).eof());
}

void tst_dbstatements::currentTime()
{
    // The SQLITE and PG_SQL rows both write "now()" as the current time.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    db().execute(QStringLiteral("INSERT INTO xxAPLOG (  UserID,  LoginWS,  ProgID,  ActionID,  LogMsg,  FileDate  ) VALUES "
                                "( 'u', 'ws', 'TRV518', '庫存結算', 'm', now()) "));
    const QDateTime after = QDateTime::currentDateTime().addSecs(2);
    Recordset rs = db().execute(QStringLiteral("SELECT FileDate FROM xxAPLOG"));
    QCOMPARE(rs.fieldType(0), AdoType::DBTimeStamp);
    const QDateTime stored = rs.value(0).toDateTime();
    QVERIFY2(stored >= before && stored <= after, qPrintable(stored.toString(Qt::ISODate)));
    // Compared with a literal of the local time, the stored time is the same moment.
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT count(*) FROM xxAPLOG WHERE FileDate >= ") + QuotDate(before)
                              + QStringLiteral(" AND FileDate <= ") + QuotDate(after))
                 .toInt(),
             1);
}

void tst_dbstatements::identityQuery()
{
    // RNo is filled by the database. The same "SELECT lastval()" text runs on every engine, and
    // its result must equal max(RNo) after each insert.
    const QString insert = QStringLiteral("INSERT INTO MATRPT (  StoreID,  SCDate,  SCFlag,  MatName,  FileDate  ) VALUES ( "
                                          "'TRV', '2024/05/31 00:00:00', 'D', '牛奶', now()) ");
    qint64 affected = 0;
    // With a pointer argument, execute reports the affected row count. A statement that returns no
    // rows gives a Recordset that is not open.
    Recordset none = db().execute(insert, &affected);
    QCOMPARE(affected, qint64(1));
    QVERIFY(!none.isOpen());
    Recordset rs = db().execute(QStringLiteral(" SELECT lastval() AS NewRNo "));
    const qint64 first = rs.value(QStringLiteral("NewRNo")).toLongLong();
    QCOMPARE(first, Scalar(db(), QStringLiteral("SELECT max(RNo) FROM MATRPT")).toLongLong());
    db().execute(insert);
    const qint64 second = db().execute(QStringLiteral(" SELECT lastval() AS NewRNo ")).value(0).toLongLong();
    QVERIFY(second > first);
    QCOMPARE(second, Scalar(db(), QStringLiteral("SELECT max(RNo) FROM MATRPT")).toLongLong());

    // Both inserts used 牛奶, so the update counts 2 rows even though SCFlag is already 'D'. A
    // delete that matches nothing reports 0.
    db().execute(QStringLiteral("UPDATE MATRPT SET SCFlag = 'D' WHERE MatName = '牛奶'"), &affected);
    QCOMPARE(affected, qint64(2));
    db().execute(QStringLiteral("DELETE FROM MATRPT WHERE MatName = 'none'"), &affected);
    QCOMPARE(affected, qint64(0));
}

void tst_dbstatements::nullVersusEmpty()
{
    // Rows in MatNo order: 001 has remark '10', 002 has NULL remark, price and date, and 003 has
    // an empty remark.
    Recordset rs = db().execute(QStringLiteral("SELECT Remark, MatPrice, FileDate FROM MATLIST ORDER BY MatNo"));
    QCOMPARE(rs.value(0).toString(), QStringLiteral("10"));
    rs.moveNext();
    QVERIFY(rs.isNull(QStringLiteral("Remark")));
    // A NULL still carries its column's type (string, double, date-time), so callers can tell the
    // column kind from a NULL value.
    QCOMPARE(rs.value(0).typeId(), int(QMetaType::QString));
    QVERIFY(rs.isNull(1));
    QCOMPARE(rs.value(1).typeId(), int(QMetaType::Double));
    QVERIFY(rs.isNull(2));
    QCOMPARE(rs.value(2).typeId(), int(QMetaType::QDateTime));
    rs.moveNext();
    QVERIFY(!rs.isNull(0));
    // An empty string is not NULL, and the two counts below show exactly one of each.
    QCOMPARE(rs.value(0).toString(), QString());
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT count(*) FROM MATLIST WHERE Remark IS NULL")).toInt(), 1);
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT count(*) FROM MATLIST WHERE Remark = ''")).toInt(), 1);
}

void tst_dbstatements::typeCodes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("type");
    // Each query selects the row of material 001. A type of -1 marks the computed text column,
    // whose exact code is not fixed, so for it only IsTextType is checked.
    const QString row = QStringLiteral(" FROM MATLIST WHERE MatNo = '001'");
    QTest::newRow("varchar") << "SELECT MatName" + row << AdoType::VarWChar;
    QTest::newRow("numeric") << "SELECT MatPrice" + row << AdoType::Numeric;
    QTest::newRow("identity") << "SELECT RNo" + row << AdoType::Integer;
    QTest::newRow("date column") << "SELECT OPDate FROM MATIO WHERE InQty = 2" << AdoType::DBTimeStamp;
    QTest::newRow("quantity") << "SELECT InQty FROM MATIO WHERE InQty = 2" << AdoType::Double;
    QTest::newRow("sum of quantities") << "SELECT Sum(InQty) as InQty From MATIO" << AdoType::Double;
    // count(*) must report BigInt, while Sum over a double column keeps Double.
    QTest::newRow("count") << "SELECT count(*) AS N FROM MATIO" << AdoType::BigInt;
    QTest::newRow("text literal") << "SELECT 'TRV' as StoreID, MatName" + row << -1;
}

void tst_dbstatements::typeCodes()
{
    QFETCH(QString, sql);
    QFETCH(int, type);
    Recordset rs = db().execute(sql);
    if (type < 0) {
        QVERIFY(IsTextType(rs.fieldType(0)));
        QCOMPARE(rs.value(0).toString(), QStringLiteral("TRV"));
        return;
    }
    QCOMPARE(rs.fieldType(0), type);
    // The QVariant's type must be the one MetaTypeOfAdoType maps the column code to.
    QCOMPARE(rs.value(0).typeId(), int(MetaTypeOfAdoType(type)));
    // A streamed result carries the same codes.
    QCOMPARE(db().openStream(sql).fieldType(0), type);
}

void tst_dbstatements::exactAmounts()
{
    // QCOMPARE compares doubles fuzzily, so the 14 significant digits of the amount below are
    // compared within that tolerance.
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT MatPrice FROM MATLIST WHERE MatNo = '001'")).toDouble(), 12.3456);
    db().execute(QStringLiteral("INSERT INTO M_CHECK (OPDate, CheckAmt, CustTotal) VALUES ('2024/05/01', 123456789012.34, 3)"));
    Recordset rs = db().execute(QStringLiteral("SELECT CheckAmt, CustTotal FROM M_CHECK"));
    QCOMPARE(rs.fieldType(0), AdoType::Numeric);
    QCOMPARE(rs.value(0).toDouble(), 123456789012.34);
    QCOMPARE(rs.fieldType(1), AdoType::Integer);
    // CustTotal is compared as a QVariant value with 3.
    QCOMPARE(rs.value(1), QVariant(3));
    // M_CHECK is not emptied by init(), so its row is removed here.
    db().execute(QStringLiteral("DELETE FROM M_CHECK"));
}

void tst_dbstatements::fieldLookupIgnoresCase()
{
    Recordset rs = db().execute(QStringLiteral("SELECT MatName, MatNo AS MatNoAlias FROM MATLIST WHERE MatNo = '001'"));
    QCOMPARE(rs.fieldCount(), 2);
    // PostgreSQL folds unquoted names to lower case, so only a case-insensitive match of the
    // returned name is checked.
    QCOMPARE(rs.fieldName(0).compare(QLatin1String("MatName"), Qt::CaseInsensitive), 0);
    QCOMPARE(rs.fieldIndex(QStringLiteral("MATNAME")), 0);
    QCOMPARE(rs.fieldIndex(QStringLiteral("matnoalias")), 1);
    QCOMPARE(rs.value(QStringLiteral("MatNoAlias")).toString(), QStringLiteral("001"));
    // An unknown name gives -1 from fieldIndex, but reading it by name throws AppError with
    // DbErr::ItemNotFound.
    QCOMPARE(rs.fieldIndex(QStringLiteral("nosuch")), -1);
    try {
        rs.value(QStringLiteral("NoSuch"));
        QFAIL("an unknown field was read");
    } catch (const AppError &e) {
        QCOMPARE(e.number(), DbErr::ItemNotFound);
    }
}

void tst_dbstatements::nestedQueries()
{
    // A look-up and a change per row of an open result.
    Recordset outer = db().execute(QStringLiteral("SELECT * FROM MATLIST ORDER BY MatNo"));
    QStringList seen;
    while (!outer.eof()) {
        const QString name = outer.value(QStringLiteral("MatName")).toString();
        // QuotStr is needed because 002's name holds an apostrophe.
        Recordset inner = db().execute(QStringLiteral("Select * from matlist where matname = ") + QuotStr(name));
        QCOMPARE(inner.value(QStringLiteral("MatNo")).toString(), outer.value(QStringLiteral("MatNo")).toString());
        inner.close();
        db().execute(QStringLiteral("UPDATE MATLIST SET Remark = 'seen' WHERE MatName = ") + QuotStr(name));
        seen << outer.value(QStringLiteral("MatNo")).toString();
        outer.moveNext();
    }
    QCOMPARE(seen, (QStringList{QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("003")}));
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT count(*) FROM MATLIST WHERE Remark = 'seen'")).toInt(), 3);
}

void tst_dbstatements::streamKeepsRowsWhenNested()
{
    // At row 2 another statement runs on the same connection. The stream must then keep its
    // remaining rows, after which isStreamed reports false. The rows add up to 1 + 2 + 4 + 8 + 16
    // = 31.
    Recordset stream = db().openStream(QStringLiteral("SELECT OPDate, InQty FROM MATIO WHERE StoreID = 'TRV' ORDER BY OPDate"));
    QVERIFY(stream.isStreamed());
    QCOMPARE(stream.fieldType(0), AdoType::DBTimeStamp);
    double total = 0;
    int rows = 0;
    while (!stream.eof()) {
        total += stream.value(QStringLiteral("InQty")).toDouble();
        ++rows;
        if (rows == 2) {
            // Another statement meanwhile: the rest is kept, not cut off.
            QCOMPARE(Scalar(db(), QStringLiteral("SELECT count(*) FROM MATLIST")).toInt(), 3);
            QVERIFY(!stream.isStreamed());
        }
        stream.moveNext();
    }
    QCOMPARE(rows, 5);
    QCOMPARE(total, 31.0);

    // Read straight through, a stream gives the rows one by one to the end.
    Recordset plain = db().openStream(QStringLiteral("SELECT InQty FROM MATIO ORDER BY InQty"));
    QList<double> qty;
    for (; !plain.eof(); plain.moveNext())
        qty << plain.value(0).toDouble();
    QCOMPARE(qty, (QList<double>{1, 2, 4, 8, 16, 1000}));
    QVERIFY(!plain.isStreamed());
}

void tst_dbstatements::scanReadsRowsInPlace()
{
    QFETCH_GLOBAL(QString, engine);
    QStringList names, remarks;
    QList<double> prices;
    int nulls = 0;
    // The visit gets each row as a ScanRow. text gives a UTF-8 byte view that is null for SQL
    // NULL, and number gives an empty optional for NULL.
    const bool scanned = db().scan(QStringLiteral("SELECT MatName, MatPrice, Remark FROM MATLIST ORDER BY MatNo"),
                                   [&](const ScanRow &row) {
                                       names << QString::fromUtf8(row.text(0));
                                       if (const std::optional<double> price = row.number(1))
                                           prices << *price;
                                       else
                                           ++nulls;
                                       const QByteArrayView remark = row.text(2);
                                       // 003's empty remark is a non-null empty view and becomes
                                       // QString(), while NULL becomes the text "NULL".
                                       remarks << (remark.isNull() ? QStringLiteral("NULL") : QString::fromUtf8(remark));
                                   });
    // Only SQLite hands rows out in place; on a server nothing runs.
    QCOMPARE(scanned, engine == QLatin1String("sqlite"));
    if (!scanned) {
        QVERIFY(names.isEmpty());
        return;
    }
    QCOMPARE(names, (QStringList{QStringLiteral("牛奶"), QStringLiteral("O'Neil 糖"), QStringLiteral("Cup")}));
    QCOMPARE(prices, (QList<double>{12.3456, 1.5}));
    QCOMPARE(nulls, 1);
    QCOMPARE(remarks, (QStringList{QStringLiteral("10"), QStringLiteral("NULL"), QString()}));

    // A statement that fails throws; a visit that throws ends the scan and
    // leaves nothing open on the table.
    const auto nothing = [](const ScanRow &) {};
    // A statement that fails to run throws AppError rather than returning false.
    QVERIFY_THROWS_EXCEPTION(AppError, db().scan(QStringLiteral("SELECT NoSuchField FROM MATLIST"), nothing));
    db().execute(QStringLiteral("CREATE TABLE ScanOnce (A INTEGER)"));
    db().execute(QStringLiteral("INSERT INTO ScanOnce VALUES (1)"));
    try {
        // The AppError thrown inside the visit must come out of scan with its description
        // unchanged.
        db().scan(QStringLiteral("SELECT A FROM ScanOnce"), [](const ScanRow &) { throw AppError(1, QStringLiteral("stop")); });
        QFAIL("the visit's failure was lost");
    } catch (const AppError &e) {
        QCOMPARE(e.description(), QStringLiteral("stop"));
    }
    db().execute(QStringLiteral("DROP TABLE ScanOnce"));
}

void tst_dbstatements::quotStrRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    // value is what QuotStr quotes and stored is what must come back. The "blanks around" row is
    // the only one where they differ, so QuotStr trims outer blanks.
    QTest::addColumn<QString>("stored");
    QTest::newRow("apostrophe") << "O'Neil" << "O'Neil";
    QTest::newRow("closing quote and statement") << "x'; DELETE FROM MATLIST; --" << "x'; DELETE FROM MATLIST; --";
    // The backslash rows matter on PostgreSQL: the session sets standard_conforming_strings = off,
    // and a backslash inside a literal then acts as an escape.
    QTest::newRow("backslash before quote") << "\\'; DELETE FROM MATLIST; --" << "\\'; DELETE FROM MATLIST; --";
    QTest::newRow("trailing backslash") << "C:\\QM58_SD\\" << "C:\\QM58_SD\\";
    QTest::newRow("doubled quotes") << "''" << "''";
    QTest::newRow("chinese") << "總部庫存盤點：牛奶（全脂）" << "總部庫存盤點：牛奶（全脂）";
    QTest::newRow("double quote and percent") << "a\"b 100%_x" << "a\"b 100%_x";
    QTest::newRow("blanks around") << "  O'Neil  " << "O'Neil";
    QTest::newRow("line break") << "a\r\nb" << "a\r\nb";
    QTest::newRow("Left call text") << "Left(OrderNo,3)" << "Left(OrderNo,3)";
}

void tst_dbstatements::quotStrRoundTrip()
{
    QFETCH(QString, value);
    QFETCH(QString, stored);
    db().execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate)  VALUES ( 'K' , ") + QuotStr(value)
                 + QStringLiteral(" , now())"));
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT ParamValue FROM xxPARAM WHERE ParamID = 'K'")).toString(), stored);
    // Quoting the same value again must match the stored text. For "blanks around" that holds
    // because the same trimmed text is produced.
    Recordset rs = db().execute(QStringLiteral("SELECT count(*) FROM xxPARAM WHERE ParamValue = ") + QuotStr(value));
    QCOMPARE(rs.value(0).toInt(), 1);
    // One parameter row and all three materials remain, so no part of the value ran as a
    // statement.
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT count(*) FROM xxPARAM")).toInt(), 1);
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT count(*) FROM MATLIST")).toInt(), 3);
}

void tst_dbstatements::errors_data()
{
    QTest::addColumn<QString>("sql");
    // mentions is text the error description must contain, ignoring case. An empty statement has
    // to say so in words.
    QTest::addColumn<QString>("mentions");
    QTest::newRow("bad statement") << "SELEC * FROM MATLIST" << "selec";
    QTest::newRow("missing table") << "Select count(*) from NoSuchTable Where 1 <> 1 " << "nosuchtable";
    QTest::newRow("missing column") << "SELECT NoSuchColumn FROM MATLIST" << "nosuchcolumn";
    QTest::newRow("empty") << "   " << "empty";
}

void tst_dbstatements::errors()
{
    QFETCH(QString, sql);
    QFETCH(QString, mentions);
    try {
        db().execute(sql);
        QFAIL("the statement ran");
    } catch (const AppError &e) {
        QVERIFY(e.number() != 0);
        QVERIFY2(e.description().contains(mentions, Qt::CaseInsensitive), qPrintable(e.description()));
        // The description must be a single line, with any line breaks from the engine's message
        // removed.
        QVERIFY2(!e.description().contains(u'\n'), qPrintable(e.description()));
    }
    // The connection goes on working.
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT count(*) FROM MATLIST")).toInt(), 3);
    QFETCH_GLOBAL(QString, engine);
    // On the libpq row, the missing table is run again to check the SQLSTATE: the number comes
    // from SqlStateNumber of 42P01, and the code closes the description in parentheses.
    if (engine == QLatin1String("postgresql") && mentions == QLatin1String("nosuchtable")) {
        try {
            db().execute(sql);
        } catch (const AppError &e) {
            QCOMPARE(e.number(), SqlStateNumber(QStringLiteral("42P01")));
            QVERIFY(e.description().endsWith(QLatin1String("(42P01)")));
        }
    }
}

void tst_dbstatements::preparedCatalogueQuery()
{
    const QString thirty(30, u'A');
    // The text is not passed through arg, so '%%1' is stored exactly as written. The third id is
    // exactly 30 'A's.
    db().execute(QStringLiteral("INSERT INTO Msg (MsgID, MsgText) VALUES ('ProgStopRun', '程式停止執行 %%1')"));
    db().execute(QStringLiteral("INSERT INTO Msg (MsgID, MsgText) VALUES ('It''s', NULL)"));
    db().execute(QStringLiteral("INSERT INTO Msg (MsgID, MsgText) VALUES ('%1', 'thirty')").arg(thirty));

    // One parameter of 30 characters. Two rounds show that the prepared statement can run again
    // after returning rows, no rows and a NULL.
    PreparedQuery query = db().prepare(QStringLiteral("Select * From Msg Where MsgID = ?"), 30);
    for (int round = 0; round < 2; ++round) {
        Recordset rs = query.execute(QStringLiteral("ProgStopRun"));
        QVERIFY(!rs.eof());
        QCOMPARE(rs.value(QStringLiteral("MsgText")).toString(), QStringLiteral("程式停止執行 %%1"));
        QVERIFY(query.execute(QStringLiteral("NoSuchId")).eof());
        rs = query.execute(QStringLiteral("It's"));
        QVERIFY(!rs.eof());
        QVERIFY(rs.isNull(QStringLiteral("msgtext")));
        // A longer id is cut to the parameter's 30 characters.
        QCOMPARE(query.execute(thirty + QStringLiteral("B")).value(QStringLiteral("MsgText")).toString(), QStringLiteral("thirty"));
        // The text is bound as a value, so its quotes and OR never become SQL and no id matches.
        QVERIFY(query.execute(QStringLiteral("x' OR '1'='1")).eof());
    }
}

void tst_dbstatements::transactions()
{
    const QString insert = QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue, FileDate) VALUES ('%1', 'v', now())");
    // The rollback must undo both the insert and the delete of all materials.
    db().beginTrans();
    QVERIFY(db().inTransaction());
    db().execute(insert.arg(QStringLiteral("T1")));
    db().execute(QStringLiteral("DELETE FROM MATLIST"));
    db().rollbackTrans();
    QVERIFY(!db().inTransaction());
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT count(*) FROM xxPARAM")).toInt(), 0);
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT count(*) FROM MATLIST")).toInt(), 3);

    db().beginTrans();
    // A transaction does not nest. Commit and rollback with no open transaction both throw
    // AppError.
    QVERIFY_THROWS_EXCEPTION(AppError, db().beginTrans());
    db().execute(insert.arg(QStringLiteral("T2")));
    db().commitTrans();
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT ParamID FROM xxPARAM")).toString(), QStringLiteral("T2"));
    QVERIFY_THROWS_EXCEPTION(AppError, db().commitTrans());
    QVERIFY_THROWS_EXCEPTION(AppError, db().rollbackTrans());
}

void tst_dbstatements::commandTimeout()
{
    QFETCH_GLOBAL(QString, engine);
    // Statements that run far past one second: an endless recursive count on SQLite, and a
    // 30-second sleep on PostgreSQL.
    const QString slow = engine == QLatin1String("sqlite")
        ? QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c")
        : QStringLiteral("SELECT pg_sleep(30)");
    db().setCommandTimeout(1);
    QCOMPARE(db().commandTimeout(), 1);
    try {
        db().execute(slow);
        QFAIL("the statement ran to its end");
    } catch (const AppError &e) {
        QVERIFY(e.number() != 0);
        QVERIFY(!e.description().isEmpty());
    }
    // After the timeout error, the limit goes back to 0 and the connection must still answer a
    // plain count.
    db().setCommandTimeout(0);
    QCOMPARE(Scalar(db(), QStringLiteral("SELECT count(*) FROM MATLIST")).toInt(), 3);
}

// GUI-less main for the test object. The moc include is required because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_dbstatements)
#include "tst_dbstatements.moc"
