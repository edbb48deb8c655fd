/*
 * Finds and deletes stored head-office counts in MATRPT. RecentCountsSQL builds the statement for
 * counts of the last 365 days, newest first, by passing its WHERE and ORDER BY text to
 * CountChainSQL. DeleteStoredCount removes the rows, runs that statement again to reset the
 * "SCDate" parameter, and writes the activity row, all in one transaction. StoredOf turns the date
 * values it reads into the stored "YYYY/MM/DD" form.
 */
#include "count/StoredCounts.h"

#include "count/CountChain.h"
#include "count/StockCount.h"
#include "db/ActivityLog.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "suite/Params.h"

#include <QDate>

namespace trv {
namespace {

// The oldest count date that the reload list and the delete still consider.
QString YearAgo()
{
    // The cutoff is 365 days back from today, not the same date a year ago.
    return StoredDate(QDate::currentDate().addDays(-365));
}

} // namespace

QString StoredOf(const QVariant &value)
{
    const auto d = ToDate(value);
    // A value that ToDate cannot read as a date gives an empty string rather than failing.
    return d ? StoredDate(d->date()) : QString();
}

QString RecentCountsSQL(const QString &storeIdGap)
{
    return CountChainSQL(QStringLiteral(" WHERE SCDate >= ") + QuotDate(YearAgo()) + QStringLiteral("   And StoreID =")
                         + storeIdGap + QuotStr(kStoreCode) + QStringLiteral(" Order By SCDate desc "));
}

bool StoredCountExists(Connection &conn, const QString &bb, const QString &sc)
{
    Recordset rs = conn.execute(QStringLiteral("SELECT MatName FROM MATRPT WHERE SCDate = ") + QuotDate(sc)
                                + QStringLiteral(" AND BBDate = ") + QuotDate(bb) + QStringLiteral(" AND StoreID = ")
                                + QuotStr(kStoreCode) + QStringLiteral(" AND SCFlag = 'D'"));
    // One matching row is enough, so only the first record is checked. SCFlag = 'D' limits the
    // match to rows flagged that way.
    const bool found = !rs.eof();
    rs.close();
    return found;
}

qint64 DeleteStoredCount(Connection &conn, const QString &bb, const QString &sc, const QString &progID)
{
    conn.beginTrans();
    try {
        qint64 deleted = 0;
        conn.execute(QStringLiteral("DELETE FROM MATRPT") + QStringLiteral(" WHERE SCDate = ") + QuotDate(sc)
                         + QStringLiteral("  And bbDate = ") + QuotDate(bb) + QStringLiteral("  And StoreID = ")
                         + QuotStr(kStoreCode),
                     &deleted);
        // Nothing matched, so the transaction is rolled back, and the parameter and the log are
        // left untouched.
        if (deleted == 0) {
            conn.rollbackTrans();
            return 0;
        }
        // The last count date becomes the newest count of the year left.
        Recordset rs = conn.execute(RecentCountsSQL(QStringLiteral(" ")));
        const QString last = rs.eof() ? QString() : StoredOf(rs.value(QStringLiteral("SCDate")));
        rs.close();
        StoreParamValue(conn, QStringLiteral("SCDate"), last);
        InsertAPLog(conn, progID, QStringLiteral("庫存盤點"), QStringLiteral("清除庫存盤點表:") + bb + u'-' + sc);
        conn.commitTrans();
        return deleted;
    } catch (...) {
        // Undoes the delete and the parameter change before the error goes on to the caller.
        conn.rollbackQuietly();
        throw;
    }
}

} // namespace trv
