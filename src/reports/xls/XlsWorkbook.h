#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace trv {

// An Excel 97-2003 workbook (BIFF8 in a compound file) written without a
// spreadsheet program. A new workbook gets worksheets of text cells; an
// existing one (for example a copy of the sample Report.xls) keeps every
// stream, sheet, format, merged cell and column width it has and takes new
// text rows below the used range of its worksheets. Every failure throws
// AppError with a message naming the file (numbers in XlsErr).
class XlsWorkbook {
public:
    // A new workbook without sheets.
    XlsWorkbook();
    ~XlsWorkbook();
    XlsWorkbook(XlsWorkbook &&) noexcept;
    XlsWorkbook &operator=(XlsWorkbook &&) noexcept;

    // Reads an existing workbook. Refuses, with a clear message, a file that
    // is not an Excel 97-2003 workbook, one of an older format, an encrypted
    // one and a damaged one.
    static XlsWorkbook load(const QString &path);
    static XlsWorkbook fromBytes(const QByteArray &bytes, const QString &what);

    // Adds an empty worksheet to a new workbook; its index. Sheet names are
    // 1 to 31 characters without : \ / ? * [ ] and unique without regard to
    // letter case. A workbook read from a file takes no new sheets.
    int addSheet(const QString &name);
    int sheetCount() const;
    QString sheetName(int sheet) const;
    // The worksheet of that name (without regard to letter case); -1 when
    // there is none.
    int sheetIndex(const QString &name) const;

    // The used range of a worksheet: rows [usedRowBegin, usedRowEnd) and
    // columns below usedColumnEnd, counting the cells read and those set.
    int usedRowBegin(int sheet) const;
    int usedRowEnd(int sheet) const;
    int usedColumnEnd(int sheet) const;

    // The text of a text cell (empty for other cells).
    QString cellText(int sheet, int row, int column) const;
    // Sets a text cell; an empty text leaves the place empty. In a sheet
    // read from a file only rows below its used range can be set.
    void setCell(int sheet, int row, int column, const QString &text);

    // The file's bytes.
    QByteArray toBytes() const;
    // Writes the file (through a temporary file, so a failure leaves any
    // file already there as it was).
    void save(const QString &path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Appends rows of texts below the used range of the worksheet `sheetName`
// of the workbook at `path` (rows[i][k] goes to column k) and saves it.
// Throws AppError when the file cannot be read or written or has no such
// worksheet.
void AppendToSample(const QString &path, const QString &sheetName, const QList<QStringList> &rows);

} // namespace trv
