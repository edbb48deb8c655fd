#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace trv {

class FlexGridModel;

// What the save buttons of the preview window write: every row and every
// column of the window's table source, each cell as text. Both the CSV and
// the workbook save take their rows from here.
QList<QStringList> TableSourceRows(const FlexGridModel &fgList);

// The rows as CSV text: one line per row ending in CR LF, fields separated
// by commas (see CsvField), in code page 950 without a byte-order mark.
QByteArray ReportCsvBytes(const QList<QStringList> &rows);

// The file name a save proposes: the report title, else the program id
// followed by "報表輸出"; characters a path gives a meaning to become "_".
QString ReportFileName(const QString &fvHeader);

// Refuses a target that cannot be replaced cleanly: a missing folder, a
// folder, a read-only file, or a file that another program holds open (a
// spreadsheet's lock file or a lock on the file). Raises AppError with a
// text that says which.
void CheckReportTarget(const QString &path);

// Writes the rows as a CSV file. The file is written beside the target and
// put in its place only when complete, so a failure leaves the old file (or
// none) as it was. Raises AppError.
void SaveReportCsv(const QList<QStringList> &rows, const QString &path);

} // namespace trv
