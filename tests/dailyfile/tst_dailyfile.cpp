// The daily data file: a fixture day with rows in every table, written on
// SQLite and on PostgreSQL and compared byte for byte with a golden file;
// the failure paths; and the reading side, which replays every data line as
// an insert into an empty copy of its table.
#include "support/ScriptedSeam.h"
#include "support/StoreDb.h"
#include "support/TestEnv.h"

#include "config/Globals.h"
#include "suite/Params.h"
#include "dailyfile/DailyFile.h"
#include "dailyfile/RewriteDailyFile.h"
#include "db/AdoTypes.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "base/Cp950.h"
#include "base/TextTrim.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <map>
#include <optional>

using namespace trv;

namespace {

// The fixture's business day, in the slash form the fixture rows use; the golden file for it is
// DD20240131_A01.TXT, and goldenDay, missingTable, unwritableFile, fullDiskKeepsOldFile and
// peerReplay all write this day.
const QString kDay = QStringLiteral("2024/01/31");
// The store whose daily file is written. init puts it in gStoreID, and peerReplay expects it in
// every StoreID column that the file fills from its own literals. This holds even for MATRPT and
// MATIO, whose fixture rows carry 'TRV'.
const QString kStore = QStringLiteral("A01");

// The fixture day 2024/01/31 of store A01, with rows of other days and other
// stores that must stay out. TK_I.DelMark is turned into a yes/no column.
const char *const kFixture[] = {
    "ALTER TABLE TK_I DROP COLUMN DelMark",
    "ALTER TABLE TK_I ADD COLUMN DelMark BOOLEAN",

    "INSERT INTO M_CHECK (RNo, StoreID, OPDate, UserID, CustTotal, OrderAmt, Service, Tax, Discount, CheckAmt, CashAmt,"
    " CardAmt, SignAmt, PPayAmt, OtherAmt, POSID, Remark, FileDate, UpdDate) VALUES (1, 'A01', '2024/01/31 00:00:00',"
    " 'U01', 12, 1234.5, 123.45, 0, -10.25, 1347.7, 1000, 347.7, NULL, 0, 0.1, 'P1', 'O''Neil  ', '2024/01/31 23:59:59', NULL)",
    "INSERT INTO M_CHECK (RNo, StoreID, OPDate, UserID, CustTotal, CheckAmt) VALUES (2, 'A01', '2024/01/30 00:00:00', 'U02', 3, 99)",

    "INSERT INTO OCHECK (RNo, StoreID, OPDate, CheckDate, ShiftID, ShiftName, CheckNo, BillTime, OrderAmt, Service,"
    " Discount, Tax, CheckAmt, CashAmt, PayType, PayAmt1, CustNo, VIPNo, CustTotal, CustCount01, ServID, UserID, POSID,"
    " DelMark, Remark, FileDate, UpdDate) VALUES (1, 'A01', '2024/01/31', '2024/01/31', '1', '早班', 'C0002',"
    " '2024/01/31 12:34:56', 500, 50, 0, 25, 575, 575, '1', 575, '', NULL, 2, 2, 'S1', 'U01', 'P1', 'N', '牛肉麵,大碗',"
    " '2024/01/31 12:35:00', '2024/01/31 12:35:00')",
    "INSERT INTO OCHECK (RNo, StoreID, OPDate, CheckDate, ShiftID, ShiftName, CheckNo, BillTime, OrderAmt, Service,"
    " Discount, Tax, CheckAmt, CashAmt, PayType, PayAmt1, CustNo, VIPNo, CustTotal, CustCount01, ServID, UserID, POSID,"
    " DelMark, Remark, FileDate, UpdDate) VALUES (2, 'A01', '2024/01/31', '2024/01/31 00:00:00', '1', '早班', 'C0001',"
    " '2024/01/31 09:05:07', 80, 0, 0, 4, 84, 0, '2', 0, 'C9', 'V001', 1, 1, 'S2', 'U01', 'P1', 'N', '第一行\r\n第二行',"
    " '2024/01/31 09:06:00', NULL)",
    "INSERT INTO OCHECK (RNo, StoreID, OPDate, CheckDate, CheckNo, CheckAmt) VALUES (3, 'A01', '2024/01/30', '2024/01/30', 'C0000', 1)",

    "INSERT INTO ORDERH (RNo, StoreID, OPDate, OrderPID, OrderDate, AreaNo, TblNo, TblName, TblSeq, OrderAmt, CheckNo,"
    " BillTime, CustTotal, CustCount01, ServID, UserID, Remark, POSID, FileDate, UpdDate) VALUES (5, 'A01',"
    " '2024/01/31 00:00:00', 'OP5', '2024/01/31 12:00:00', 'A', 'T05', '五號桌', 1, 500, 'C0002', '2024/01/31 12:34:56',"
    " 2, 2, 'S1', 'U01', NULL, 'P1', '2024/01/31 12:00:00', NULL)",
    "INSERT INTO ORDERH (RNo, StoreID, OPDate, OrderPID, OrderDate, TblNo, TblName, TblSeq, OrderAmt, CheckNo, POSID)"
    " VALUES (3, 'A01', '2024/01/31 00:00:00', 'OP3', '2024/01/31 09:00:00', 'T03', '三號桌', 2, 80, 'C0001', 'P1')",

    "INSERT INTO ORDERI (RNo, StoreID, OPDate, OrderDate, OrderPID, OrderTime, TblName, TblSeq, TypeNo, ListNo, ItemName,"
    " ItemType, Price, Qty, Amt, PriceType, PriceCap, KPort, POSID, DelMark, KPMark, Remark, RefCheckNo, OrderUserID,"
    " ItemCode, KSMark, ServType, RefKPType, FileDate, UpdDate) VALUES (1, 'A01', '2024/01/31 00:00:00',"
    " '2024/01/31 12:00:00', 'OP5', '2024/01/31 12:01:02', '五號桌', 1, '01', '001', '牛肉麵', 'A', 120, 1.5, 180, '1',"
    " '大碗', 'K1', 'P1', 'N', 'Y', '加辣们', 'C0002', 'U01', 'I001', 'N', '1', 'K', '2024/01/31 12:01:02', NULL)",
    "INSERT INTO ORDERI (RNo, StoreID, OPDate, ItemName, Qty) VALUES (2, 'A01', '2024/02/01 00:00:00', '明天的麵', 1)",

    "INSERT INTO INVOICE (RNo, StoreID, OPDate, CheckNo, InvMonth, InvDate, InvType, InvNo, BNo, SCharge, InvAmt, DelMark,"
    " UserID, POSID, Remark, CardType, FileDate, UpdDate) VALUES (1, 'A01', '2024/01/31 00:00:00', 'C0002', '11301',"
    " '2024/01/31 12:35:00', '3', 'AB00000001', '  12345678', 0, 575, 'N', 'U01', 'P1', NULL, 'VISA   ',"
    " '2024/01/31 12:35:00', NULL)",

    "INSERT INTO MATRPT (RNo, StoreID, SCDate, SCFlag, MatName, BBDate, BBQty, InQty, SInQty, SOutQty, ScrapQty, SaleQty,"
    " SCQty, Remark, AdjustQty, SOQty, Price, FileDate, UpdDate) VALUES (12, 'TRV', '2024/01/31 00:00:00', 'D', '砂糖',"
    " '2024/01/01 00:00:00', 5, 0, 0, 0, 0, 1, 4, NULL, 0, 2, 9.99, '2024/02/01 10:00:00', NULL)",
    "INSERT INTO MATRPT (RNo, StoreID, SCDate, SCFlag, MatName, BBDate, SCQty) VALUES (10, 'TRV', '2023/12/31 00:00:00',"
    " 'D', '砂糖', '2023/12/01 00:00:00', 5)",
    "INSERT INTO MATRPT (RNo, StoreID, SCDate, SCFlag, MatName, BBDate, BBQty, InQty, SInQty, SOutQty, ScrapQty, SaleQty,"
    " SCQty, Remark, AdjustQty, SOQty, Price, FileDate, UpdDate) VALUES (11, 'TRV', '2024/01/31 00:00:00', 'D',"
    " 'O''Neil''s 麵粉', '2024/01/01 00:00:00', 10.5, 20, 0.25, 1, 0.5, 12, 17, '盤差 -0.25', -0.25, 0, NULL,"
    " '2024/02/01 10:00:00', '2024/02/01 10:05:00')",

    "INSERT INTO MatOrder (RNo, OrderDate, OrderNo, StoreID, MatName, Qty, Remark, FileDate, UpdDate) VALUES (1,"
    " '2024/01/31 00:00:00', 'TRV', 'S02', '砂糖', 3, '急件', '2024/01/31 08:00:00', NULL)",

    "INSERT INTO M_SLIP (RNo, StoreID, SlipDate, SlipType, SlipNo, SlipItem, SlipCode, Amt, UserID, UPdUserID, Remark,"
    " FileDate, UpdDate) VALUES (1, 'A01', '2024/01/31 00:00:00', '2', 'S0001', '雜支', '601', 150.75, 'U01', NULL, 'OK',"
    " '2024/01/31 18:00:00', NULL)",

    "INSERT INTO PRODRPT (RNo, StoreID, ProdDate, ItemName, BBQty, Qty, InQty, OutQty, TQty, ODQty, GQty, SaleQty, PCQty,"
    " PCAmt, Remark, AdjustQty, Price, SaleAmt, FileDate, UpdDate) VALUES (1, 'A01', '2024/01/31 00:00:00', '饅頭', 0, 100,"
    " 0, 0, 100, 0, 0, 95, 5, 50, NULL, 0, 10, 950, '2024/01/31 20:00:00', NULL)",

    "INSERT INTO MATIO (RNo, OPDate, StoreID, MatIONo, MatNo, MatType, MatUnit, MatPrice, MatName, InQty, SInQty, SOutQty,"
    " ScrapQty, Remark, FileDate, UpdDate) VALUES (1, '2024/01/31 00:00:00', 'TRV', 'IO001', 'M001', '原料', '包', 12.3456,"
    " '砂糖', 10, 0, 0, 0, NULL, '2024/01/31 09:00:00', NULL)",

    "INSERT INTO PRODI (RNo, StoreID, OPDate, ProdID, ProdTime, ListNo, ItemName, TypeNo, ItemCode, ItemType, Price, Qty,"
    " Amt, PriceType, PriceCap, Remark, POSID, FileDate, UpdDate) VALUES (1, 'A01', '2024/01/31 00:00:00', 'PD1',"
    " '2024/01/31 06:00:00', '001', '饅頭', '01', 'I002', 'B', 10, 100, 1000, '1', NULL, NULL, 'P1', '2024/01/31 06:00:00',"
    " NULL)",

    "INSERT INTO VCardLog (RNo, TxnDept, TxnType, CardNo, TxnDate, TxnAmt, TxnPoint, RefCheckNo, POSID, UserID, Remark,"
    " FileDate) VALUES (7, 'HQ', 'A', '8800123', '2024/01/31 00:00:00', 575, 5.75, 'C0002', 'P1', 'U01', NULL,"
    " '2024/01/31 12:35:00')",
    "INSERT INTO VCardLog (RNo, TxnDept, TxnType, CardNo, TxnDate, TxnAmt) VALUES (8, 'HQ', 'A', '8800124', '2024/01/30 00:00:00', 1)",

    "INSERT INTO TK_H (RNo, CSNO, TKBatch, TKType, TKDscp, TKNoB, TKNoE, TKDateS, StoreID, TKValidDate, TKCount, TKPrice,"
    " TKAmt, TKCust, TEL1, TEL2, Mobile, Zip, ADDR1, ADDR2, Remark, FileDate, UpdDate) VALUES (1, 'CS1', 'B1', '1', '餐券',"
    " 'T0001', 'T0100', '2024/01/01 00:00:00', 'A01', '2024/01/31 00:00:00', 100, 100, 10000, '大明公司', '02-1234', NULL,"
    " '0912', '100', '台北市', NULL, 'X', '2024/01/01 10:00:00', NULL)",
    "INSERT INTO TK_H (RNo, CSNO, TKBatch, TKType, TKDscp, TKNoB, TKNoE, TKDateS, StoreID, TKValidDate, TKCount, TKPrice,"
    " TKAmt, TKCust, FileDate) VALUES (2, 'CS2', 'B2', '2', '禮券', 'G0001', 'G0010', '2024/01/31 00:00:00', 'A01',"
    " '2024/12/31 00:00:00', 10, 500, 5000, '王小明', '2024/01/31 11:00:00')",
    "INSERT INTO TK_H (RNo, CSNO, TKDateS, StoreID, TKValidDate, Remark) VALUES (3, 'CS3', '2024/01/31 00:00:00', 'B02',"
    " '2024/01/31 00:00:00', 'X')",
    "INSERT INTO TK_H (RNo, CSNO, TKDateS, StoreID, TKValidDate, Remark) VALUES (4, 'CS4', '2024/01/02 00:00:00', 'A01',"
    " '2024/01/31 00:00:00', 'Y')",

    "INSERT INTO TK_I (RNo, TKNo, CSNO, TKBatch, TKType, TKDateS, StoreID, TKDateU, UStoreID, TKPrice, CheckNo, DelMark,"
    " TKDateE, EStoreID, TKRemark) VALUES (1, 'G0001', 'CS2', 'B2', '2', '2024/01/31 00:00:00', 'A01', NULL, NULL, 500,"
    " NULL, FALSE, NULL, NULL, NULL)",
    "INSERT INTO TK_I (RNo, TKNo, CSNO, TKBatch, TKType, TKDateS, StoreID, TKDateU, UStoreID, TKPrice, CheckNo, DelMark,"
    " TKDateE, EStoreID, TKRemark) VALUES (2, 'T0005', 'CS1', 'B1', '1', '2024/01/15 00:00:00', 'B02',"
    " '2024/01/31 00:00:00', 'A01', 100, 'C0002', TRUE, '2024/01/31 12:35:00', 'A01', '已使用')",
    "INSERT INTO TK_I (RNo, TKNo, TKDateS, StoreID, DelMark) VALUES (3, 'T0006', '2024/01/31 00:00:00', 'B02', FALSE)",
    "INSERT INTO TK_I (RNo, TKNo, TKDateS, StoreID, TKDateU, UStoreID, DelMark) VALUES (4, 'T0007', '2024/01/15 00:00:00',"
    " 'A01', '2024/01/31 00:00:00', 'B02', TRUE)",

    "INSERT INTO UCardLog2 (RNo, StoreID, OPDate, TxnType, CardID, DeviceID, TxnSeq, TxnAmt, BalanceAmt, TxnDateTime,"
    " RefNo, LogData, POSID, UserID, Remark, FileDate, AddAmtLog) VALUES (1, 'A01', '2024/01/31 00:00:00', 'P', 'U9001',"
    " 'D1', '000123', -84, 416, '2024/01/31 09:05:30', 'C0001', 'a=1,b=2', 'P1', 'U01', NULL, '2024/01/31 09:05:31', NULL)",
    "INSERT INTO UCardLog (RNo, StoreID, OPDate, TxnType, CardID, DeviceID, TxnSeq, TxnAmt, BalanceAmt, TxnDateTime,"
    " RefNo, LogData, POSID, UserID, Remark, FileDate, AddAmtLog) VALUES (1, 'A01', '2024/01/31 00:00:00', 'A', 'U9002',"
    " 'D1', '000124', 500, 500, '2024/01/31 10:00:00', NULL, NULL, 'P1', 'U02', '儲值', '2024/01/31 10:00:01', '500')",

    "INSERT INTO VIPPointI (RNo, vipno, vipname, itemtype, transdate, point, Remark, FileDate, UpdDate) VALUES (1, 'V001',"
    " '許小明', 'P', '2024/01/31 00:00:00', 8.4, '原註記', '2024/01/31 09:06:00', NULL)",

    "INSERT INTO OSHIFT (RNo, StoreID, OPDate, ShiftID, ShiftName, UserID, TimeB, TimeE, InvNoB, InvNoE, CashAmt, TAX,"
    " POSID, FileDate) VALUES (1, 'A01', '2024/01/31 00:00:00', '1', '早班', 'U01', '2024/01/31 08:00:00',"
    " '2024/01/31 16:00:00', 'AB00000001', 'AB00000099', 1000, 25.5, 'P1', '2024/01/31 16:00:01')",
    "INSERT INTO OSHIFT (RNo, StoreID, OPDate, ShiftID) VALUES (2, 'A01', '2024/02/01 00:00:00', '1')",

    // A small table for single sections: a yes/no, a text and a number.
    "CREATE TABLE ddt_yn (rno integer, flag boolean, t varchar(10), n numeric(10,3))",
    "INSERT INTO ddt_yn (rno, flag, t, n) VALUES (1, NULL, NULL, NULL)",
    "INSERT INTO ddt_yn (rno, flag, t, n) VALUES (2, TRUE, ' x ', 2.5)",
};

// Reads the golden file from the source tree named by TRV518_SOURCE_DIR on every call. goldenDay
// checks that the bytes are not empty before comparing, so a read that yields nothing fails there
// instead of passing against nothing.
QByteArray Golden()
{
    return trv::test::ReadBytes(qEnvironmentVariable("TRV518_SOURCE_DIR")
                                + QStringLiteral("/tests/dailyfile/golden/DD20240131_A01.TXT"));
}

// A file's sections by tag, in order, each with its lines (tag line included).
QList<QPair<QByteArray, QByteArray>> Sections(const QByteArray &file)
{
    // Cuts at each "\r\nTABLECSV_" and steps past the CR LF, so every piece ends with its own CR
    // LF and the next piece starts at its tag. For "TABLECSV_A\r\nx\r\nTABLECSV_B\r\ny\r\n" the
    // match is at 13, so the cut is at 15. The first piece is bytes 0..14 with tag "TABLECSV_A",
    // and the rest forms the second piece. An empty file gives an empty list.
    QList<QPair<QByteArray, QByteArray>> out;
    qsizetype at = 0;
    while (at < file.size()) {
        qsizetype next = file.indexOf("\r\nTABLECSV_", at);
        next = next < 0 ? file.size() : next + 2;
        const QByteArray piece = file.mid(at, next - at);
        out.append({piece.left(piece.indexOf("\r\n")), piece});
        at = next;
    }
    return out;
}

// The golden file cut before the section `stopAt` (when given), without the
// sections `leftOut`.
QByteArray GoldenPart(const QByteArray &stopAt, const QList<QByteArray> &leftOut)
{
    // Sections are kept in file order. Rows of missingTable that expect success pass an empty
    // stopAt, so the walk only drops the leftOut sections and runs to the end.
    QByteArray out;
    for (const auto &[tag, piece] : Sections(Golden())) {
        if (tag == stopAt)
            break;
        if (!leftOut.contains(tag))
            out += piece;
    }
    return out;
}

// Renames a table away for as long as it lives.
class TableGone {
public:
    // Renames the table to <table>_gone on db() and back in the destructor, so the table returns
    // when the scope ends, even when a check inside it returns early. An empty name does nothing,
    // which is how rewrite rows that remove no table pass through.
    TableGone(Connection &conn, const QString &table) : m_conn(conn), m_table(table)
    {
        if (!m_table.isEmpty())
            m_conn.execute(QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(m_table));
    }
    ~TableGone()
    {
        if (!m_table.isEmpty())
            m_conn.execute(QStringLiteral("ALTER TABLE %1_gone RENAME TO %1").arg(m_table));
    }

private:
    // Held by reference: the connection must outlive the object, which holds here because every
    // TableGone lives inside a single test body.
    Connection &m_conn;
    QString m_table;
};

// Every file under a folder, as paths relative to it.
QStringList FilesUnder(const QString &folder)
{
    QStringList out;
    // QDir::Hidden makes dot-files count too, so a hidden leftover beside a written file shows up.
    // Relative paths let rewrite() drop "LOG/TRV518.ERR" by name, and the sort makes before/after
    // lists comparable whatever order the iterator yields.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

// Each slot runs once per global row of initTestCase_data. A row names an engine, and the code
// under test reaches that engine's store database through the global connection that init() sets
// up.
class tst_dailyfile : public QObject {
    Q_OBJECT

private slots:
    // Adds the global "engine" rows. Slots read them with QFETCH_GLOBAL; the values used below are
    // "sqlite" and "postgresql".
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void goldenDay();
    void emptyDay();
    void missingTable_data();
    void missingTable();
    void unwritableFile();
    void fullDiskKeepsOldFile();
    void saveDDTable_data();
    void saveDDTable();
    void valuesAsSaveDDTableWrites_data();
    void valuesAsSaveDDTableWrites();
    void peerReplay();
    void fileFolder_data();
    void fileFolder();
    void rewrite_data();
    void rewrite();

private:
    // The connection to the store database of the current engine row. The test itself uses it for
    // fixture changes and renames.
    Connection &db();
    // Always writes to the same out.TXT, and returns the file's bytes whether or not the writer
    // succeeded. Failure cases can then compare what stayed on disk.
    QByteArray writeDay(const QString &day, bool &ok);
    // Counts the captured messages that name the routine in the "處理程序: (routine)" form.
    int errorBoxes(const QString &routine) const;

    // One temporary folder for the whole run. out.TXT is reused by many tests, which is why
    // emptyDay and missingTable put their own earlier file there first.
    QTemporaryDir m_dir;
    // The store databases of every engine, each filled with kFixture once when initTestCase opens
    // it.
    trv::test::StoreDbs m_dbs;
    // Collects the messages the code under test would show. init clears it, so each test sees only
    // its own.
    trv::test::ScriptedSeam m_seam;
};

void tst_dailyfile::initTestCase_data()
{
    trv::test::EngineRows();
}

void tst_dailyfile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The server keeps its time zone UTC, far from the workstation's.
    m_dbs.open(
        QStringLiteral("tst_dailyfile"),
        [](const trv::test::StoreDb &store) {
            // The statements run in array order on each engine. TK_I's DelMark must become a
            // yes/no column before the TK_I inserts give it TRUE and FALSE.
            for (const char *sql : kFixture)
                store.exec(QString::fromUtf8(sql));
        },
        {QStringLiteral("SET TimeZone = 'UTC'")});
}

void tst_dailyfile::cleanupTestCase()
{
    m_dbs.close();
}

Connection &tst_dailyfile::db()
{
    return m_dbs.current().conn();
}

void tst_dailyfile::init()
{
    // Any engine row other than sqlite goes through TRV_REQUIRE_PG first.
    QFETCH_GLOBAL(QString, engine);
    if (engine != QLatin1String("sqlite"))
        TRV_REQUIRE_PG();
    // share() comes before the gConn calls below, and cleanup() resets gConn after every test.
    m_dbs.current().share();
    // The writer takes its store from gStoreID. rewrite() later sets another id and finds that id
    // in the written file.
    gStoreID = kStore;
    // The business date is one day after kDay. rewrite rows with a count date on or after it leave
    // everything alone, while kDay itself lies before it and is rewritten.
    gOPDate = QStringLiteral("2024/02/01");
    // xxAPLOG and xxPARAM start empty for every test. rewrite compares the whole log for its
    // action, and its "no backup parameter" row relies on there being no BakPath.
    gConn->execute(QStringLiteral("DELETE FROM xxAPLOG"));
    gConn->execute(QStringLiteral("DELETE FROM xxPARAM"));
    m_seam.clear();
}

void tst_dailyfile::cleanup()
{
    // Drops the global connection and the error-file path. rewrite sets gErrFile to a folder that
    // exists only during that test.
    gConn.reset();
    gErrFile.clear();
}

QByteArray tst_dailyfile::writeDay(const QString &day, bool &ok)
{
    const QString path = m_dir.filePath(QStringLiteral("out.TXT"));
    // ok carries the writer's own result. The bytes are read back afterwards in every case.
    ok = DailTXNbackup(day, path);
    return trv::test::ReadBytes(path);
}

int tst_dailyfile::errorBoxes(const QString &routine) const
{
    // contains() gives true or false, so each message adds at most one, even if it names the
    // routine twice.
    int n = 0;
    for (const QString &text : m_seam.messages())
        n += text.contains(QStringLiteral("處理程序: (") + routine + u')');
    return n;
}

void tst_dailyfile::goldenDay()
{
    const QByteArray golden = Golden();
    QVERIFY(!golden.isEmpty());
    bool ok = false;
    const QByteArray written = writeDay(kDay, ok);
    QVERIFY(ok);
    // A written day shows no message at all, so the golden comparison also proves a silent run.
    QCOMPARE(m_seam.messages(), QStringList());
    // Line by line first, so that a difference shows where it is.
    const QList<QByteArray> want = golden.split('\n');
    const QList<QByteArray> got = written.split('\n');
    // Splitting on '\n' leaves each '\r' on its piece, so line endings are compared too. This loop
    // only walks the shorter list; the whole-file compare below catches extra or missing lines.
    for (qsizetype i = 0; i < qMin(want.size(), got.size()); ++i)
        QCOMPARE(DecodeCp950(got.at(i)), DecodeCp950(want.at(i)));
    // The byte compare is the real check: code page bytes and the final CR LF must match exactly.
    QCOMPARE(written, golden);
}

void tst_dailyfile::emptyDay()
{
    bool ok = false;
    const QString path = m_dir.filePath(QStringLiteral("out.TXT"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // The earlier file is longer than anything this day gives. A size of 0 afterwards shows the
    // file was replaced as a whole, not written over from its start.
    old.write("an older, longer file\r\n");
    old.close();
    // The fixture has no row on 2023/06/01, so the writer succeeds with no sections and leaves an
    // existing but empty file.
    const QByteArray written = writeDay(QStringLiteral("2023/06/01"), ok);
    QVERIFY(ok);
    QVERIFY(QFileInfo::exists(path));
    QCOMPARE(written.size(), 0);
    QCOMPARE(m_seam.messages(), QStringList());
}

void tst_dailyfile::missingTable_data()
{
    // Each row gives the table renamed away, the writer's expected result, the tag of the section
    // where writing stops, and the sections the file goes without.
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("stopAt");
    QTest::addColumn<QList<QByteArray>>("leftOut");

    const QList<QByteArray> none;
    // M_CHECK is the first section, so a missing M_CHECK stops the writer before it writes
    // anything.
    QTest::newRow("M_CHECK stops at once") << "M_CHECK" << false << QByteArray("TABLECSV_M_CHECK") << none;
    QTest::newRow("MATIO stops after PRODRPT") << "MATIO" << false << QByteArray("TABLECSV_MATIO") << none;
    QTest::newRow("VCardLog stops after PRODI") << "VCardLog" << false << QByteArray("TABLECSV_VCardLog") << none;
    // TK_H feeds two sections (TABLECSV_TK_H_X and TABLECSV_TK_H), and without it the writer still
    // finishes with both dropped.
    QTest::newRow("TK_H leaves out two sections") << "TK_H" << true << QByteArray()
                                                  << QList<QByteArray>{"TABLECSV_TK_H_X", "TABLECSV_TK_H"};
    QTest::newRow("UCardLog2 is left out") << "UCardLog2" << true << QByteArray()
                                           << QList<QByteArray>{"TABLECSV_UCardLog2"};
    // OSHIFT is the golden file's last section, so leaving it out only shortens the file.
    QTest::newRow("OSHIFT: the file ends earlier") << "OSHIFT" << true << QByteArray()
                                                   << QList<QByteArray>{"TABLECSV_OSHIFT"};
}

void tst_dailyfile::missingTable()
{
    QFETCH(QString, table);
    QFETCH(bool, result);
    QFETCH(QByteArray, stopAt);
    QFETCH(QList<QByteArray>, leftOut);

    // The day's file of an earlier run is there.
    const QByteArray old("TABLECSV_M_CHECK\r\nan earlier file\r\n");
    // The earlier file starts with a real tag but differs from any golden prefix. A failing row
    // can then tell "left whole" apart from "partly rewritten".
    QVERIFY(trv::test::WriteBytes(m_dir.filePath(QStringLiteral("out.TXT")), old));
    // Starts at the opposite of the expected result, so the comparison below passes only on the
    // value writeDay stores.
    bool ok = !result;
    QByteArray written;
    {
        // The scope brings the table back before the checks run, so the next data row and later
        // tests find it again.
        TableGone gone(db(), table);
        written = writeDay(kDay, ok);
    }
    QCOMPARE(ok, result);
    // A file cut where the writing stopped never takes the name: the earlier
    // file stays whole, and nothing half-written is left beside it.
    QCOMPARE(written, result ? GoldenPart(stopAt, leftOut) : old);
    // Looks for hidden names starting with ".out.TXT" beside the file. The list must be empty
    // after a success and after a stop alike.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".out.TXT*")}, QDir::Files | QDir::Hidden), QStringList());
    // A stop is reported once, under the writer's name; a left-out section quietly.
    QCOMPARE(m_seam.messages().size(), result ? 0 : 1);
    // The single message of a stop must be the one naming fdQM5_DailTXNbackup.
    QCOMPARE(errorBoxes(QStringLiteral("fdQM5_DailTXNbackup")), result ? 0 : 1);
}

void tst_dailyfile::unwritableFile()
{
    // A device that is always full: the file opens, but nothing reaches it.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    // /dev/full is a character device, and the writer refuses it with one error box whose text
    // says it is not a regular file.
    QVERIFY(!DailTXNbackup(kDay, QStringLiteral("/dev/full")));
    QCOMPARE(m_seam.messages().size(), 1);
    QCOMPARE(errorBoxes(QStringLiteral("fdQM5_DailTXNbackup")), 1);
    QVERIFY(m_seam.messages().first().contains(QStringLiteral("不是一般檔案")));
    // Only a plain file is ever replaced: the device is still a device.
    struct stat st {};
    QCOMPARE(::stat("/dev/full", &st), 0);
    QVERIFY(S_ISCHR(st.st_mode));
}

// The disk fills up (here: the process may write no more than a few
// hundred bytes per file) while the file is written: the earlier file stays
// whole, the error names the file and its cause, and no part of the new
// file is left behind.
void tst_dailyfile::fullDiskKeepsOldFile()
{
    const QString path = m_dir.filePath(QStringLiteral("limit.TXT"));
    const QByteArray old("an earlier file\r\n");
    QVERIFY(trv::test::WriteBytes(path, old));
    // SIGXFSZ is ignored so that going past RLIMIT_FSIZE makes the write fail with an error
    // instead of ending the test process.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    sigaction(SIGXFSZ, &ignore, &before);
    rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit saved = limit;
    // 300 bytes holds the 17-byte earlier file, while the fixture day writes far more, so the
    // limit is hit partway through the new file.
    limit.rlim_cur = 300;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const bool written = DailTXNbackup(kDay, path);
    // The limit and the signal handler are restored right after the call and before any check. A
    // failed QVERIFY returns from the slot and would otherwise leave the process limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &before, nullptr);

    QVERIFY(!written);
    QCOMPARE(trv::test::ReadBytes(path), old);
    // As in missingTable, no hidden ".limit.TXT" companion may remain after the failure.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral(".limit.TXT*")}, QDir::Files | QDir::Hidden), QStringList());
    const QString shown = m_seam.messages().join(u'\n');
    // The message must name the file in native separators. The second check requires the
    // size-limit cause to appear in the text, and the third that "Unknown error" does not.
    QVERIFY2(shown.contains(QStringLiteral("無法寫入 ") + QDir::toNativeSeparators(path)), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("檔案超過允許的大小")), qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("Unknown error")));
}

void tst_dailyfile::saveDDTable_data()
{
    // Each row gives a query, the header names passed to SaveDDTable, its expected result and the
    // exact bytes of the section.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("expected");

    // Shows how empty values come out: a null text as '', a null yes/no as nothing at all, and a
    // null number as 0. The header is the given names, in the query's column order.
    QTest::newRow("missing yes/no, text and number")
        << "SELECT t, flag, n FROM ddt_yn WHERE rno = 1" << QStringList{"t", "flag", "n"} << true
        << QByteArray("TAG\r\nt,flag,n\r\n'',,0\r\n");
    // A first field named "rno" in lower case is dropped from both header and data, while the
    // given names keep their own case. Row 2 shows ' x ' trimmed to 'x' and TRUE written as True.
    QTest::newRow("first field rno in lower case is left out")
        << "SELECT rno, flag, t, n FROM ddt_yn ORDER BY rno" << QStringList{"RNo", "Flag", "T", "N"} << true
        << QByteArray("TAG\r\nFlag,T,N\r\n,'',0\r\nTrue,'x',2.5\r\n");
    // No rows: SaveDDTable returns false and writes only the tag line, with no header.
    QTest::newRow("no rows: the tag line alone")
        << "SELECT t FROM ddt_yn WHERE rno = 0" << QStringList{"t"} << false << QByteArray("TAG\r\n");
}

void tst_dailyfile::saveDDTable()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, columns);
    QFETCH(bool, result);
    QFETCH(QByteArray, expected);

    // An in-memory buffer, so the section's bytes are compared without touching the disk.
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    Recordset rs = db().openStream(sql);
    QCOMPARE(SaveDDTable(QStringLiteral("TAG"), rs, out, columns), result);
    // SaveDDTable reads the recordset to its end, even when it writes no data line.
    QVERIFY(rs.eof());
    QCOMPARE(out.data(), expected);
    QCOMPARE(m_seam.messages(), QStringList());
}

void tst_dailyfile::valuesAsSaveDDTableWrites_data()
{
    // One order line of 2024/03/05 per case: its columns after StoreID and
    // OPDate, and the engine it holds on ("" for both).
    QTest::addColumn<QString>("engineOnly");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("values");

    QTest::newRow("texts: quotes, blanks, Chinese, null, blanks only")
        << "" << "ItemName, Remark, TblName, KPort, ItemType"
        << "' O''Neil 牛肉麵  ', '   ', NULL, '  it''s '' ', ''''";
    QTest::newRow("numbers: fractions, negatives, whole")
        << "" << "Price, Qty, Amt, TblSeq" << "0.1, -2.5, 1234567, -7";
    QTest::newRow("numbers: at 1e15, tiny, nulls")
        << "" << "Price, Qty, Amt, TblSeq" << "0.000123, 1e15, NULL, NULL";
    // A quantity beyond 1e15, next to the row that stores 1e15 itself, so both sides of that size
    // are covered.
    QTest::newRow("numbers: past 1e15") << "" << "Qty" << "123456789012345678";
    QTest::newRow("dates: day only, null, midnight and last second")
        << "" << "OrderDate, OrderTime, FileDate, UpdDate"
        << "'2024/03/05', NULL, '2024/03/05 00:00:00', '2024/12/31 23:59:59'";
    QTest::newRow("dates in other stored forms")
        << "sqlite" << "OrderDate, OrderTime, FileDate" << "'2024-3-5 8:05', ' 2024/03/05 ', 'not a date'";
    QTest::newRow("a number kept as text and a date kept as a number")
        << "sqlite" << "Qty, OrderDate, Price" << "' 12 ', 20240305, '0.5'";
    QTest::newRow("fractions of seconds and exact decimals")
        << "postgresql" << "OrderTime, FileDate, Price, Amt"
        << "'2024-03-05 08:05:06.789', '2024-03-05 23:59:59.999', 12.3456, 0.0001";
}

// The rows go from the engine straight to the file's bytes where they can:
// the file must be byte for byte the one the values give through SaveDDTable.
void tst_dailyfile::valuesAsSaveDDTableWrites()
{
    QFETCH_GLOBAL(QString, engine);
    QFETCH(QString, engineOnly);
    QFETCH(QString, columns);
    QFETCH(QString, values);
    // A case tied to one engine is skipped on the other engine row.
    if (!engineOnly.isEmpty() && engineOnly != engine)
        QSKIP("a case of the other engine");
    const QString day = QStringLiteral("2024/03/05");
    // The day's ORDERI rows are removed first, so RNo 9001 never meets a row left by an earlier
    // case.
    db().execute(QStringLiteral("DELETE FROM ORDERI WHERE OPDate = %1").arg(QuotDate(day)));
    // Row numbers of their own: the fixture numbers its rows itself.
    db().execute(QStringLiteral("INSERT INTO ORDERI (RNo, StoreID, OPDate, %1) VALUES (9001, 'A01', %2, %3)")
                     .arg(columns, QuotDate(day), values));
    // A MATIO row with a padded, quoted Chinese text, a fraction and a null, so a second section
    // is always present beside ORDERI.
    db().execute(QStringLiteral("INSERT INTO MATIO (RNo, OPDate, StoreID, MatName, InQty, Remark) VALUES (9001, %1, 'TRV', "
                                "' 麵粉 ''特'' ', 0.3, NULL)")
                     .arg(QuotDate(day)));
    // The reference bytes are built from the same rows through their values, and the writer's file
    // must equal them exactly.
    const QByteArray expected = DailyFileByValues(db(), day, gStoreID);
    bool ok = false;
    const QByteArray written = writeDay(day, ok);
    // The inserted rows are deleted before any check can return early, so the next case always
    // starts from the fixture alone.
    db().execute(QStringLiteral("DELETE FROM ORDERI WHERE OPDate = %1").arg(QuotDate(day)));
    db().execute(QStringLiteral("DELETE FROM MATIO WHERE OPDate = %1").arg(QuotDate(day)));
    QVERIFY(ok);
    QVERIFY(expected.contains("TABLECSV_ORDERI"));
    QVERIFY(expected.contains("TABLECSV_MATIO"));
    const QList<QByteArray> want = expected.split('\n');
    const QList<QByteArray> got = written.split('\n');
    for (qsizetype i = 0; i < qMin(want.size(), got.size()); ++i)
        QCOMPARE(DecodeCp950(got.at(i)), DecodeCp950(want.at(i)));
    QCOMPARE(written, expected);
    QCOMPARE(m_seam.messages(), QStringList());
}

void tst_dailyfile::peerReplay()
{
    // The reading side is a PostgreSQL store database: the file of either
    // engine must replay there.
    TRV_REQUIRE_PG();
    // The peer is always the PostgreSQL store database, while source is the current engine row's
    // database, so a SQLite file is replayed on PostgreSQL too.
    Connection &peer = m_dbs.find(QStringLiteral("postgresql"))->conn();
    Connection &source = db();

    // One replay per file section. where picks the day's rows in the source. The copy is read back
    // by RNo, so order names the source column that must line up with it; for OCHECK that is
    // CheckNo, which expects RNo 2 (C0001) before RNo 1 (C0002).
    struct Replay {
        const char *tag;
        const char *table;
        const char *where;
        const char *order;
        QStringList written;  // columns whose value the file writes from its own literals
    };
    // StoreID, and for the day tables also OPDate, come from the file's own literals, not from the
    // row. VIPPointI's Remark is checked against the store id in the same way.
    const QStringList store{"StoreID"}, storeDay{"StoreID", "OPDate"}, none;
    const QList<Replay> replays = {
        {"TABLECSV_M_CHECK", "M_CHECK", "OPDate = '2024/01/31'", "RNo", storeDay},
        {"TABLECSV_OCHECK", "OCHECK", "OPDate = '2024/01/31'", "CheckNo", storeDay},
        {"TABLECSV_ORDERH", "ORDERH", "OPDate = '2024/01/31'", "RNo", storeDay},
        {"TABLECSV_ORDERI", "ORDERI", "OPDate = '2024/01/31'", "RNo", storeDay},
        {"TABLECSV_INVOICE", "INVOICE", "OPDate = '2024/01/31'", "RNo", storeDay},
        {"TABLECSV_MATRPT", "MATRPT", "SCDate = '2024/01/31'", "RNo", store},
        {"TABLECSV_MATORDER", "MatOrder", "OrderDate = '2024/01/31'", "RNo", store},
        {"TABLECSV_M_SLIP", "M_SLIP", "SlipDate = '2024/01/31'", "RNo", store},
        {"TABLECSV_PRODRPT", "PRODRPT", "ProdDate = '2024/01/31'", "RNo", store},
        {"TABLECSV_MATIO", "MATIO", "OPDate = '2024/01/31'", "RNo", store},
        {"TABLECSV_PRODI", "PRODI", "OPDate = '2024/01/31'", "RNo", store},
        {"TABLECSV_VCardLog", "VCardLog", "TxnDate = '2024/01/31'", "RNo", none},
        {"TABLECSV_TK_H_X", "TK_H", "TKValidDate = '2024/01/31' AND StoreID = 'A01' AND Remark = 'X'", "RNo", none},
        {"TABLECSV_TK_H", "TK_H", "TKDateS = '2024/01/31' AND StoreID = 'A01'", "RNo", none},
        {"TABLECSV_TK_I", "TK_I",
         "(TKDateS = '2024/01/31' AND StoreID = 'A01') OR (TKDateU = '2024/01/31' AND UStoreID = 'A01')", "RNo", none},
        {"TABLECSV_UCardLog2", "UCardLog2", "OPDate = '2024/01/31'", "RNo", none},
        {"TABLECSV_UCardLog", "UCardLog", "OPDate = '2024/01/31'", "RNo", none},
        {"TABLECSV_VIPPointI", "VIPPointI", "transdate = '2024/01/31'", "RNo", {"Remark"}},
        {"TABLECSV_OSHIFT", "OSHIFT", "OPDate = '2024/01/31'", "RNo", none},
    };

    bool ok = false;
    const QString text = DecodeCp950(writeDay(kDay, ok));
    QVERIFY(ok);

    // Read the file as the peer does: a tag line, a header line, then data
    // lines; a line that leaves a quote open goes on in the next one.
    struct Section {
        QString header;
        QStringList records;
    };
    std::map<QString, Section> sections;
    // Splitting on CR LF, not on '\n' alone, keeps a line break inside a quoted text intact for
    // the joining below.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The file ends with CR LF, so the last piece is empty. A file without that ending fails here.
    QCOMPARE(lines.takeLast(), QString());  // every line ends with CR LF
    QString tag;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(QLatin1String("TABLECSV_"))) {
            tag = lines.at(i);
            // A tag may appear only once; a second one would mix two sections.
            QVERIFY2(!sections.count(tag), qPrintable(tag));
            QVERIFY(i + 1 < lines.size());
            sections[tag].header = lines.at(++i);
            continue;
        }
        QString record = lines.at(i);
        // An odd count of quotes means a text is still open, so the next line belongs to the same
        // record. A doubled quote adds two, as in 'O''Neil' (four quotes, even). The OCHECK remark
        // '第一行\r\n第二行' is rejoined this way.
        while (record.count(u'\'') % 2 != 0 && i + 1 < lines.size())
            record += QStringLiteral("\r\n") + lines.at(++i);
        // A data line before the first tag fails.
        QVERIFY2(!tag.isEmpty(), qPrintable(record));
        sections[tag].records << record;
    }

    // The schema is dropped on entry because the drop at the end is skipped when a check returns
    // early.
    peer.execute(QStringLiteral("DROP SCHEMA IF EXISTS peer CASCADE"));
    peer.execute(QStringLiteral("CREATE SCHEMA peer"));
    int replayed = 0;
    for (const Replay &r : replays) {
        const QString tagName = QString::fromLatin1(r.tag);
        // The copy's name is the tag without "TABLECSV_" (9 characters), in lower case.
        // TABLECSV_TK_H_X becomes peer.tk_h_x, so the two TK_H sections fill separate copies.
        const QString copy = QStringLiteral("peer.") + tagName.mid(9).toLower();
        // INCLUDING ALL copies the source table's columns with their defaults and constraints, so
        // a replayed row gets what the peer table itself would give it.
        peer.execute(QStringLiteral("CREATE TABLE %1 (LIKE public.%2 INCLUDING ALL)").arg(copy, QLatin1String(r.table)));

        const auto found = sections.find(tagName);
        // A section missing from the file leaves the header empty and the copy empty. The day's
        // rows then show up as missing at the first row.
        const QString header = found == sections.end() ? QString() : found->second.header;
        if (found != sections.end()) {
            for (const QString &record : found->second.records) {
                // Each record goes into the INSERT unchanged: the file's data lines must be value
                // lists the peer accepts as they stand.
                peer.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(copy, header, record));
                ++replayed;
            }
        }

        // The day's rows of the source table against the rows replayed.
        const QString columns = header.isEmpty() ? QStringLiteral("*") : header;
        // Only the header's columns are selected, in header order, so column c of both recordsets
        // is header field c.
        Recordset want = source.execute(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                                            .arg(columns, QLatin1String(r.table), QLatin1String(r.where),
                                                 QLatin1String(r.order)));
        Recordset got = peer.execute(QStringLiteral("SELECT %1 FROM %2 ORDER BY RNo").arg(columns, copy));
        int row = 0;
        // Walks both recordsets together. A row that is short on the peer is reported before any
        // value is read from it.
        for (; !want.eof(); want.moveNext(), got.moveNext(), ++row) {
            QVERIFY2(!got.eof(), qPrintable(tagName + QStringLiteral(": a row of the day is missing")));
            for (int c = 0; c < want.fieldCount(); ++c) {
                const QString name = header.section(u',', c, c);
                const QString where = QStringLiteral("%1 row %2 %3").arg(tagName).arg(row).arg(name);
                const QVariant w = want.value(c);
                const QVariant g = got.value(c);
                const int type = want.fieldType(c);
                // Columns the file writes from its own literals are checked against the fixture
                // day at midnight and kStore, not against the source row.
                if (r.written.contains(name)) {
                    if (name == QLatin1String("OPDate"))
                        QVERIFY2(g.toDateTime() == QDateTime(QDate(2024, 1, 31), QTime(0, 0)), qPrintable(where));
                    else
                        QVERIFY2(g.toString() == kStore, qPrintable(where));
                } else if (IsTextType(type)) {
                    // Texts arrive trimmed, in the code page, and never missing.
                    const QString expected = DecodeCp950(EncodeCp950(TrimBlanks(w.toString())));
                    QVERIFY2(!g.isNull() && g.toString() == expected,
                             qPrintable(where + QStringLiteral(": ") + g.toString() + QStringLiteral(" / ") + expected));
                } else if (IsNumberType(type)) {
                    // A null source number arrives as 0, and the values are compared within 1e-9.
                    QVERIFY2(!g.isNull() && qAbs(g.toDouble() - (w.isNull() ? 0.0 : w.toDouble())) < 1e-9,
                             qPrintable(where));
                } else if (IsDateType(type)) {
                    // Dates and the yes/no columns in the else branch must keep their nulls as
                    // well as their values.
                    QVERIFY2(w.isNull() == g.isNull() && w.toDateTime() == g.toDateTime(), qPrintable(where));
                } else {
                    QVERIFY2(w.isNull() == g.isNull() && w.toBool() == g.toBool(), qPrintable(where));
                }
            }
        }
        QVERIFY2(got.eof(), qPrintable(tagName + QStringLiteral(": more rows replayed than the day has")));
        // Every section must have had at least one row of the day, so no comparison passes on two
        // empty sets.
        QVERIFY2(row > 0, qPrintable(tagName + QStringLiteral(": the fixture has rows for every section")));
    }
    // Every tag in the file has a replay, and there are no extra sections.
    QCOMPARE(qsizetype(sections.size()), replays.size());
    // The day's rows over all sections: M_CHECK 1, OCHECK 2, ORDERH 2, MATRPT 2, TK_H_X 1, TK_H 1,
    // TK_I 2 and one each for the other twelve sections, 23 in all.
    QCOMPARE(replayed, 23);
    peer.execute(QStringLiteral("DROP SCHEMA peer CASCADE"));
}

void tst_dailyfile::fileFolder_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("ftpLog");
    QTest::addColumn<bool>("toFtp");
    QTest::newRow("plain program folder") << "store/bin" << true << false;
    // A program folder whose path names VivirAvod, in any case, goes to FTPDir/Log two levels up
    // when that folder exists. root/VivirAvod/bin gives root/VivirAvod/bin/../../FTPDir/Log/.
    // Without it the result is the program folder's ../DAT/, which need not exist.
    QTest::newRow("VivirAvod with FTPDir/Log") << "VivirAvod/bin" << true << true;
    QTest::newRow("vivirAVOD in another case") << "pos/vivirAVOD" << true << true;
    QTest::newRow("VivirAvod without FTPDir/Log") << "VivirAvod/bin" << false << false;
}

void tst_dailyfile::fileFolder()
{
    QFETCH(QString, program);
    QFETCH(bool, ftpLog);
    QFETCH(bool, toFtp);
    QTemporaryDir root;
    QDir(root.path()).mkpath(program);
    if (ftpLog)
        QDir(root.path()).mkpath(QStringLiteral("FTPDir/Log"));
    const QString folder = root.path() + u'/' + program;
    QCOMPARE(DDFileFolder(folder), toFtp ? folder + QStringLiteral("/../../FTPDir/Log/") : folder + QStringLiteral("/../DAT/"));
    // The name is "DD", the day without slashes, "_", and the store id exactly as given, blanks
    // included.
    QCOMPARE(DDFileName(kDay, QStringLiteral(" A 1 ")), QStringLiteral("DD20240131_ A 1 .TXT"));
}

void tst_dailyfile::rewrite_data()
{
    QTest::addColumn<QString>("countDate");
    QTest::addColumn<QString>("storeID");
    // Each row sets the backup path, the DAT folder, an optional table to remove, then the
    // expected result, shown messages (also expected in xxAPLOG), file contents, whether BAK gets
    // a copy, and the routine of an expected error box.
    QTest::addColumn<QString>("bak");       // folder, file, absent (a path not there), unset (no parameter),
                                            // blocked (a folder holds a folder of the file's name)
    QTest::addColumn<QString>("dat");       // folder, readonly, absent
    QTest::addColumn<QString>("gone");      // a table renamed away for the run
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("messages");  // %path the file's path, %day the count date
    QTest::addColumn<QString>("file");      // what the file holds: old, golden, empty, store, none
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QString>("errorIn");   // routine named in an error box

    const QString written = QStringLiteral("產生DD檔: %path");
    const QString failed = QStringLiteral("產生日交易資料DD檔失敗: %path");
    const QString done = QStringLiteral("重轉DD檔完成: %day");
    const QString d = kDay;

    // A count date on or after the business date 2024/02/01 does nothing: no message, and the old
    // file is untouched.
    QTest::newRow("count date is the business date") << "2024/02/01" << kStore << "folder" << "folder" << "" << true
                                                     << QStringList() << "old" << false << "";
    QTest::newRow("count date after the business date") << "2024/02/05" << kStore << "folder" << "folder" << "" << true
                                                        << QStringList() << "old" << false << "";
    QTest::newRow("written and copied") << d << kStore << "folder" << "folder" << "" << true
                                        << QStringList{written, done} << "golden" << true << "";
    // Without a usable backup path the file is still written and the run succeeds. Only the
    // "產生DD檔" message, which goes with a copy, is missing.
    QTest::newRow("backup folder not there") << d << kStore << "absent" << "folder" << "" << true << QStringList{done}
                                             << "golden" << false << "";
    QTest::newRow("backup path is a file") << d << kStore << "file" << "folder" << "" << true << QStringList{done}
                                           << "golden" << false << "";
    QTest::newRow("no backup parameter") << d << kStore << "unset" << "folder" << "" << true << QStringList{done}
                                         << "golden" << false << "";
    // A folder in BAK with the file's name blocks the copy. The run fails with one error box from
    // fmQM4471_cmdAddNew_Click and shows no message at all.
    QTest::newRow("backup copy blocked") << d << kStore << "blocked" << "folder" << "" << false << QStringList()
                                         << "golden" << false << "fmQM4471_cmdAddNew_Click";
    // The store programs cannot tell a cut file: the old one stays whole.
    QTest::newRow("M_CHECK missing") << d << kStore << "folder" << "folder" << "M_CHECK" << false
                                     << QStringList{failed, done} << "old" << false << "fdQM5_DailTXNbackup";
    QTest::newRow("DAT folder read-only") << d << kStore << "folder" << "readonly" << "" << false
                                          << QStringList{failed, done} << "none" << false << "fdQM5_DailTXNbackup";
    QTest::newRow("DAT folder not there") << d << kStore << "folder" << "absent" << "" << false
                                          << QStringList{failed, done} << "none" << false << "fdQM5_DailTXNbackup";
    // A store id with a path separator or ".." is refused before any file is made. The message
    // names the id and no error box appears.
    QTest::newRow("store id climbing out of the folder")
        << d << "/../../A01" << "folder" << "folder" << "" << false
        << QStringList{"產生日交易資料DD檔失敗: 店號 [/../../A01] 含有路徑分隔字元, 不能作為檔名", done} << "none" << false << "";
    QTest::newRow("store id with a backslash")
        << d << "..\\A01" << "folder" << "folder" << "" << false
        << QStringList{"產生日交易資料DD檔失敗: 店號 [..\\A01] 含有路徑分隔字元, 不能作為檔名", done} << "none" << false << "";
    QTest::newRow("store id of two dots")
        << d << ".." << "folder" << "folder" << "" << false
        << QStringList{"產生日交易資料DD檔失敗: 店號 [..] 含有 \"..\", 不能作為檔名", done} << "none" << false << "";
    QTest::newRow("store id with blanks") << d << " A 1 " << "folder" << "folder" << "" << true
                                         << QStringList{written, done} << "store" << true << "";
}

void tst_dailyfile::rewrite()
{
    QFETCH(QString, countDate);
    QFETCH(QString, storeID);
    QFETCH(QString, bak);
    QFETCH(QString, dat);
    QFETCH(QString, gone);
    QFETCH(bool, result);
    QFETCH(QStringList, messages);
    QFETCH(QString, file);
    QFETCH(bool, copied);
    QFETCH(QString, errorIn);

    trv::test::ProgramRoot root;
    gErrFile = root.log() + QStringLiteral("/TRV518.ERR");
    gStoreID = storeID;
    // Built by hand in the same form as DDFileName, so rows with separators in the store id give
    // the path the writer would have aimed at.
    const QString name = QStringLiteral("DD") + QString(countDate).remove(u'/') + u'_' + storeID + QStringLiteral(".TXT");
    const QString path = root.bin() + QStringLiteral("/../DAT/") + name;
    const QString bakFolder = root.root() + QStringLiteral("/BAK");
    const QByteArray stale("an older file of the same name\r\n");
    // Only ids without separators or ".." get old files planted, since their names would point
    // elsewhere.
    const bool safeName = !storeID.contains(u'/') && !storeID.contains(u'\\') && !storeID.contains(QLatin1String(".."));

    // An older file in both places; a folder that would let a store id with
    // separators climb out of DAT.
    if (dat == QLatin1String("folder") && safeName) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // Twice the stale text in DAT, once in BAK, so a copy from DAT into BAK shows up as a
        // change.
        old.write(stale + stale);
    }
    // With this folder in place, the id "/../../A01" makes DAT/DD20240131_/../../A01.TXT resolve
    // to a path outside DAT. Refusing that name is then checked by the file list staying the same.
    QDir(root.dat()).mkpath(QStringLiteral("DD20240131_"));
    if (bak == QLatin1String("folder")) {
        QDir().mkpath(bakFolder);
        if (safeName) {
            QFile old(bakFolder + u'/' + name);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(stale);
        }
        // The backup path comes from the BakPath parameter. The "unset" row sets none, which
        // relies on init() clearing xxPARAM.
        QVERIFY(SetParamValue(QStringLiteral("BakPath"), bakFolder));
    } else if (bak == QLatin1String("file")) {
        QFile f(bakFolder);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(stale);
        QVERIFY(SetParamValue(QStringLiteral("BakPath"), bakFolder));
    } else if (bak == QLatin1String("blocked")) {
        QVERIFY(QDir().mkpath(bakFolder + u'/' + name));
        QVERIFY(SetParamValue(QStringLiteral("BakPath"), bakFolder));
    } else if (bak == QLatin1String("absent")) {
        QVERIFY(SetParamValue(QStringLiteral("BakPath"), bakFolder));
    }
    if (dat == QLatin1String("absent"))
        QVERIFY(QDir(root.dat()).removeRecursively());
    // Gives the owner full rights back when the slot ends, even through QSKIP or a failed check,
    // so the program root can be removed afterwards.
    struct Permissions {
        QString folder;
        ~Permissions()
        {
            if (!folder.isEmpty())
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    } restore;
    if (dat == QLatin1String("readonly")) {
        restore.folder = root.dat();
        QVERIFY(QFile::setPermissions(root.dat(), QFile::ReadOwner | QFile::ExeOwner));
        // The probe must fail to be created: a user whose writes ignore folder permissions, such
        // as root, skips the row.
        QFile probe(root.dat() + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            QSKIP("folder permissions do not bind this user (root)");
        }
    }
    // Taken after all setup, so only what the rewrite creates can differ.
    const QStringList before = FilesUnder(root.root());

    QStringList shown;
    // Opposite of the expected result, so a pass depends on the value RewriteDailyFile returns.
    bool answer = !result;
    {
        TableGone away(db(), gone);
        // The callback collects every message shown, in order, for comparison with the expected
        // list.
        answer = RewriteDailyFile(countDate, [&shown](const QString &text) { shown << text; });
    }
    QCOMPARE(answer, result);

    // Puts in the real path and count date, for example "重轉DD檔完成: 2024/01/31".
    for (QString &m : messages)
        m.replace(QLatin1String("%path"), path).replace(QLatin1String("%day"), countDate);
    QCOMPARE(shown, messages);
    QStringList logged;
    // Each shown message is also logged under action 重轉DD檔 with program TRV518, in the same order
    // by RNo. init emptied the log, so only this run's lines appear.
    for (Recordset rs = db().execute(QStringLiteral("SELECT ProgID, LogMsg FROM xxAPLOG WHERE ActionID = '重轉DD檔' ORDER BY RNo"));
         !rs.eof(); rs.moveNext()) {
        QCOMPARE(rs.value(0).toString(), QStringLiteral("TRV518"));
        logged << rs.value(1).toString();
    }
    QCOMPARE(logged, messages);

    QCOMPARE(m_seam.messages().size(), errorIn.isEmpty() ? 0 : 1);
    if (!errorIn.isEmpty())
        QCOMPARE(errorBoxes(errorIn), 1);

    const QByteArray bytes = trv::test::ReadBytes(path);
    if (file == QLatin1String("old")) {
        QCOMPARE(bytes, stale + stale);
    } else if (file == QLatin1String("golden")) {
        QCOMPARE(bytes, Golden());
    } else if (file == QLatin1String("empty")) {
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(bytes.size(), 0);
    } else if (file == QLatin1String("store")) {
        // The data line carries the store id as 'A 1', without the outer blanks, followed by the
        // day without a time.
        QVERIFY(bytes.startsWith("TABLECSV_M_CHECK\r\n"));
        QVERIFY(bytes.contains("\r\n'A 1','2024/01/31','U01',12,"));
    }
    if (file == QLatin1String("none")) {
        // Nothing new anywhere under the root: no file outside DAT either.
        QStringList after = FilesUnder(root.root());
        // The error file set at the top is the one new file allowed under the root.
        after.removeAll(QStringLiteral("LOG/TRV518.ERR"));
        QCOMPARE(after, before);
    }

    const QString copy = bakFolder + u'/' + name;
    // A copy must equal the DAT file. Without one, a planted BAK file keeps its single stale copy,
    // and a BAK path that is a file keeps its own content.
    if (copied)
        QCOMPARE(trv::test::ReadBytes(copy), bytes);
    else if (bak == QLatin1String("folder") && safeName)
        QCOMPARE(trv::test::ReadBytes(copy), stale);
    if (bak == QLatin1String("file"))
        QCOMPARE(trv::test::ReadBytes(bakFolder), stale);
}

QTEST_GUILESS_MAIN(tst_dailyfile)
#include "tst_dailyfile.moc"
