#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace trv {

// Comma-separated text as the program writes and reads it.

// One cell as a CSV field: in double quotes, inner quotes doubled, when it
// holds a comma, a double quote or a line break; otherwise as it is.
QString CsvField(const QString &cell);

// The rows as CSV text: fields separated by commas, each row ending in CR LF.
QString CsvText(const QList<QStringList> &rows);

// The same text in code page 950 without a byte-order mark, as the CSV
// files the program writes hold it.
QByteArray CsvBytes(const QList<QStringList> &rows);

// Splits CSV text into rows of fields: double quotes around a field keep
// its commas and line breaks, a doubled quote inside stands for one; a line
// ends at CR LF, CR or LF. A last line without its line break counts; every
// line, blank ones included, gives a row.
QList<QStringList> ParseCsv(const QString &text);

} // namespace trv
