/*
 * Generates the busy day by walking kFills: each entry names a table, its share of the requested
 * rows, its column list and a function that turns a row index into that row's values. FillDay
 * writes all of it in one transaction, sending each table's rows as multi-row INSERT statements of
 * at most kBatch rows each. It then adds one M_CHECK row and returns the total. Values come from
 * the row index alone, so the same `rows` always gives the same data.
 */
#pragma once

// A busy day of a store for the daily data file: about `rows` rows spread
// over the day's tables (orders, checks, invoices, counts, movements, card
// and ticket logs, points, shifts), all on 2024/01/31.

#include "db/Connection.h"

#include <QString>

namespace trv::bench {

// The day in the slash form the quoted literals D and Time use.
inline const QString kBusyDay = QStringLiteral("2024/01/31");

namespace busyday {

// Rows per INSERT statement; at 200,000 rows, ORDERI's 80,000 rows go out as 160 statements.
constexpr int kBatch = 500;

// One table's share of the day: its columns and the values of row i.
struct Fill {
    const char *table;
    // Fraction of `rows` for this table; 0 means a fixed three rows instead. The shares in kFills
    // add up to 1.00.
    double share;
    // Must list the columns in the order that values() writes them.
    const char *columns;
    // Gives row i's comma-separated SQL literals, without the enclosing parentheses.
    QString (*values)(int i);
};

inline QString Q(const QString &s)
{
    // Copies the text, doubles each apostrophe and wraps it in quotes, so O'Neil becomes
    // 'O''Neil'; an empty string gives ''.
    return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
}

inline QString Time(int i)
{
    // Row i lands i seconds after 08:00 and the hour wraps every 14 hours, so times stay between
    // 08:00:00 and 21:59:59; i = 3725 gives '2024/01/31 09:02:05'.
    return QStringLiteral("'2024/01/31 %1:%2:%3'")
        .arg(8 + i / 3600 % 14, 2, 10, QLatin1Char('0'))
        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'));
}

// Midnight of the day, already quoted, used for the date-only columns.
inline const QString D = QStringLiteral("'2024/01/31 00:00:00'");

inline const Fill kFills[] = {
    {"ORDERI", 0.40,
     "StoreID, OPDate, OrderDate, OrderPID, OrderTime, TblName, TblSeq, TypeNo, ListNo, ItemName, ItemType, Price, "
     "Qty, Amt, POSID, DelMark, Remark, RefCheckNo, FileDate",
     [](int i) {
         // Four rows share each order number (i / 4), tables cycle over 40 and items over 300.
         // Every ninth row (i % 9 == 0) has a remark with an apostrophe and trailing spaces; the
         // others get ''.
         return QStringLiteral("'A01', %1, %2, 'OP%3', %2, '%4號桌', 1, '01', '%5', %6, 'A', 120, 1.5, 180, 'P1', 'N', "
                               "%7, 'C%3', %2")
             .arg(D, Time(i))
             .arg(i / 4)
             .arg(i % 40)
             .arg(i % 300)
             .arg(Q(QStringLiteral("牛肉麵 %1").arg(i % 300)), Q(i % 9 ? QString() : QStringLiteral("O'Neil 加辣, 大碗  ")));
     }},
    {"OCHECK", 0.15,
     "StoreID, OPDate, CheckDate, ShiftID, ShiftName, CheckNo, BillTime, OrderAmt, Service, Discount, Tax, CheckAmt, "
     "CashAmt, PayType, PayAmt1, CustTotal, UserID, POSID, DelMark, Remark, FileDate",
     [](int i) {
         // Check numbers are zero-padded to seven digits, so i = 42 gives 'C0000042'.
         return QStringLiteral("'A01', %1, %1, '1', '早班', 'C%2', %3, 500, 50, 0, 25, 575, 575, '1', 575, 2, 'U01', "
                               "'P1', 'N', NULL, %3")
             .arg(D)
             .arg(i, 7, 10, QLatin1Char('0'))
             .arg(Time(i));
     }},
    {"ORDERH", 0.10,
     "StoreID, OPDate, OrderPID, OrderDate, TblNo, TblName, TblSeq, OrderAmt, CheckNo, BillTime, CustTotal, UserID, "
     "POSID, FileDate",
     [](int i) {
         // Here the order and check numbers are the bare index, with no padding.
         return QStringLiteral("'A01', %1, 'OP%2', %3, 'T%4', '%4號桌', 1, 500, 'C%2', %3, 2, 'U01', 'P1', %3")
             .arg(D)
             .arg(i)
             .arg(Time(i))
             .arg(i % 40);
     }},
    {"INVOICE", 0.10,
     "StoreID, OPDate, CheckNo, InvMonth, InvDate, InvType, InvNo, SCharge, InvAmt, DelMark, UserID, POSID, FileDate",
     [](int i) {
         // The check and invoice numbers are padded to eight digits.
         return QStringLiteral("'A01', %1, 'C%2', '11301', %3, '3', 'AB%2', 0, 575, 'N', 'U01', 'P1', %3")
             .arg(D)
             .arg(i, 8, 10, QLatin1Char('0'))
             .arg(Time(i));
     }},
    {"MATRPT", 0.05,
     "StoreID, SCDate, SCFlag, MatName, BBDate, BBQty, InQty, SInQty, SOutQty, ScrapQty, SaleQty, SCQty, Remark, "
     "AdjustQty, SOQty, FileDate",
     [](int i) {
         // Fractional and negative quantities, under store 'TRV' where the other tables use 'A01'.
         return QStringLiteral("'TRV', %1, 'D', '物料%2', '2024/01/01 00:00:00', 10.5, 20, 0.25, 1, 0.5, 12, 17, NULL, "
                               "-0.25, 0, %1")
             .arg(D)
             .arg(i);
     }},
    {"MATIO", 0.05,
     "OPDate, StoreID, MatIONo, MatNo, MatType, MatUnit, MatPrice, MatName, InQty, SInQty, SOutQty, ScrapQty, FileDate",
     [](int i) {
         return QStringLiteral("%1, 'TRV', 'IO%2', 'M%2', '原料', '包', 12.3456, '物料%2', 10, 0, 0, 0, %1").arg(D).arg(i);
     }},
    {"VCardLog", 0.05,
     "TxnDept, TxnType, CardNo, TxnDate, TxnAmt, TxnPoint, RefCheckNo, POSID, UserID, FileDate",
     [](int i) {
         // i fills %1; D and Time(i) fill %2 and %3, so TxnDate is midnight and FileDate is the
         // row's time.
         return QStringLiteral("'HQ', 'A', '88%1', %2, 575, 5.75, 'C%1', 'P1', 'U01', %3").arg(i).arg(D, Time(i));
     }},
    {"TK_I", 0.04, "TKNo, CSNO, TKBatch, TKType, TKDateS, StoreID, TKPrice, DelMark",
     [](int i) { return QStringLiteral("'T%1', 'CS1', 'B1', '1', %2, 'A01', 100, 'N'").arg(i).arg(D); }},
    {"UCardLog2", 0.03,
     "StoreID, OPDate, TxnType, CardID, DeviceID, TxnSeq, TxnAmt, BalanceAmt, TxnDateTime, LogData, POSID, UserID, "
     "FileDate",
     [](int i) {
         return QStringLiteral("'A01', %1, 'P', 'U%2', 'D1', '%2', -84, 416, %3, 'a=1,b=2', 'P1', 'U01', %3")
             .arg(D)
             .arg(i)
             .arg(Time(i));
     }},
    {"VIPPointI", 0.03, "vipno, vipname, itemtype, transdate, point, FileDate",
     [](int i) { return QStringLiteral("'V%1', '許小明', 'P', %2, 8.4, %2").arg(i).arg(D); }},
    {"OSHIFT", 0.0, "StoreID, OPDate, ShiftID, ShiftName, UserID, TimeB, TimeE, CashAmt, TAX, POSID, FileDate",
     [](int i) {
         // Shift IDs start at 1, giving shifts 1 to 3.
         return QStringLiteral("'A01', %1, '%2', '班%2', 'U01', %1, %1, 1000, 25.5, 'P1', %1").arg(D).arg(i + 1);
     }},
};

} // namespace busyday

// Fills the day; gives the rows written.
inline int FillDay(Connection &conn, int rows)
{
    int total = 0;
    // Every table, M_CHECK included, is written in this single transaction.
    conn.beginTrans();
    using namespace busyday;
    for (const auto &fill : kFills) {
        // int() truncates: 200,000 rows give ORDERI 80,000, and 10 rows give OCHECK int(1.5) = 1.
        const int n = fill.share > 0 ? int(rows * fill.share) : 3;
        const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(QLatin1String(fill.table),
                                                                             QLatin1String(fill.columns));
        // Each pass sends rows from..from+kBatch-1 at most; a table with n = 0 sends no statement.
        for (int from = 0; from < n; from += kBatch) {
            QString sql = head;
            // The first tuple gets no leading comma, which gives "(a), (b), (c)".
            for (int i = from; i < qMin(n, from + kBatch); ++i)
                sql += (i > from ? QStringLiteral(", (") : QStringLiteral("(")) + fill.values(i) + u')';
            conn.execute(sql);
        }
        total += n;
    }
    // The one M_CHECK row is not in kFills; the +1 below counts it.
    conn.execute(QStringLiteral("INSERT INTO M_CHECK (StoreID, OPDate, UserID, CustTotal, CheckAmt) VALUES "
                                "('A01', '2024/01/31 00:00:00', 'U01', 1000, 575000)"));
    conn.commitTrans();
    return total + 1;
}

} // namespace trv::bench
