#pragma once

#include <QByteArray>

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace trv {

class Connection;
class Recordset;

// One section of the daily data file: its tag line, the query that gives its
// rows, the header names as the query's select list spells them, and for the
// optional sections the table that must exist before the query is tried.
struct DDSection {
    QString tag;
    QString sql;
    QStringList columns;
    QString requiredTable;  // empty for the sections that are always tried
    bool stopsOnError = true;
};

// The nineteen sections of a day's file in their fixed order, for the day
// "YYYY/MM/DD" and the store id (a text literal in the statements).
QList<DDSection> DDSections(const QString &day, const QString &storeID);

// Writes the day's data file to `path` (created anew) from the shared
// connection, for the store gStoreID. False when the file cannot be written
// or a section of the always-present tables fails; the file then keeps the
// sections written before. Errors are reported under "fdQM5_DailTXNbackup".
bool DailTXNbackup(const QString &day, const QString &path);

// Writes one section to an open output: the tag line, the header line and a
// line per remaining row of `recordset`, which ends at its end. The header
// takes each name from `columns` where it names the same field (letter case
// aside), so that it reads as the select list spells it; a first field named
// RNo is left out. False when there was no row or on an error (reported
// under "SaveDDTable"); lines written before an error stay.
bool SaveDDTable(const QString &tag, Recordset &recordset, QIODevice &out,
                 const QStringList &columns = QStringList());

// The day's file the straightforward way: every section's rows read as
// values and written by SaveDDTable, the sections tried as the file's
// writer tries them. The fast writer must give the same bytes; the tests
// and the benchmark compare the two. Throws AppError.
QByteArray DailyFileByValues(Connection &conn, const QString &day, const QString &storeID);

// True when the connection is open and the table can be read from.
bool DBTableExists(Connection *connection, const QString &table);

// One value as a data line writes it, by its ADO type code: a text literal,
// a quoted date-time or NULL, a plain number or 0, else the value's text.
// Throws AppError when a number field holds something that is no number.
QString DDValue(const QVariant &value, int type);

} // namespace trv
