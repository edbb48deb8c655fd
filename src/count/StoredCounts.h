#pragma once

#include <QString>
#include <QVariant>

namespace trv {

class Connection;

// A date value of a result as "YYYY/MM/DD" (empty when it is no date).
QString StoredOf(const QVariant &value);

// The counts of the last 365 days, newest count date first: the statement
// of the reload list and of the delete. Each keeps its own blanks after
// "StoreID =" (storeIdGap).
QString RecentCountsSQL(const QString &storeIdGap);

// True when a count of these dates (stored forms) is stored.
bool StoredCountExists(Connection &conn, const QString &bb, const QString &sc);

// Deletes the stored count that both dates name (stored forms), with what
// goes with it, in one transaction: its rows of every category, the system
// parameter "SCDate" set to the newest count of the last 365 days left (or
// emptied), and the activity row "庫存盤點" / "清除庫存盤點表:" + bb + "-" + sc.
// Answers the number of rows deleted; 0 means there was no such count and
// nothing changed. Throws AppError, and then nothing changed either.
qint64 DeleteStoredCount(Connection &conn, const QString &bb, const QString &sc, const QString &progID);

} // namespace trv
