#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace trv {

// The connection strings the workbook saves open their file with: a new
// workbook whose first row names the columns, and a filled copy of the
// sample without a name row (columns F1, F2, ...). A file name holding
// characters that would end or quote the value is put in double quotes.
QString NewWorkbookConnection(const QString &file);
QString SampleWorkbookConnection(const QString &file);

// The sample workbook in the program's folder; a save fills a copy of it
// when it is there.
QString SampleWorkbookPath();

// Refuses a sample that cannot be filled: not an Excel 97-2003 workbook,
// an older format, encrypted, damaged, or without the worksheet REPORT.
// Raises AppError with a text naming the sample.
void CheckSampleWorkbook(const QString &sample);

// Writes the rows as a new workbook: worksheet REPORT, a first row F0, F1,
// ... and then one row per table-source row, texts trimmed. The workbook is
// written beside psFileName and put in its place only when complete, so a
// failure leaves the old file (or none) as it was. Reports its own errors
// (a file it cannot open in the confirmation window, others with ErrMsg);
// false on failure.
bool Save2XLS(const QList<QStringList> &rows, const QString &psFileName);

// Fills a copy of the sample: the rows go below the used range of its
// worksheet REPORT, table-source column k into the sheet's column k + 1
// (F1, F2, ...). The copy is made and filled beside psFileName and put in
// its place only when complete. Reports its own errors as Save2XLS does.
bool Save2SampleXLS(const QList<QStringList> &rows, const QString &psFileName, const QString &sample);

// The workbook save of the preview window: checks the target (and the
// sample, when there is one; raises AppError for either), then fills a copy
// of the sample or writes a new workbook. True when the file was written.
bool SaveReportXls(const QList<QStringList> &rows, const QString &psFileName);

} // namespace trv
