#pragma once

#include "reports/xls/Biff.h"
#include "reports/xls/SharedStrings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace trv::xls {

// Text cells to add to one sheet: row -> column -> shared-string index.
using AddedCells = QMap<int, QMap<int, quint32>>;

// One sheet named in the workbook globals.
struct SheetInfo {
    QString name;
    bool worksheet = false; // a worksheet (not a chart, macro or module sheet)
    int substream = -1;
    // The used range: rows [usedRowBegin, usedRowEnd) and columns below
    // usedColumnEnd; all 0 for a sheet without cells.
    int usedRowBegin = 0;
    int usedRowEnd = 0;
    int usedColumnEnd = 0;
};

// A BIFF8 workbook stream split into its globals and its substreams. Every
// record is kept as read; writing it out again rebuilds only the shared
// string table, the sheets that get new cells and the stream offsets.
class BookStream {
public:
    // Splits a workbook stream. Throws AppError with a message naming `what`
    // when the stream is older than BIFF8, encrypted or damaged.
    static BookStream parse(const QByteArray &stream, const QString &what);
    // The stream of a new workbook with these empty worksheets.
    static QByteArray blank(const QStringList &sheetNames);

    const QList<SheetInfo> &sheets() const { return m_sheets; }
    const SharedStrings &strings() const { return m_strings; }
    // The cell format new cells get: the workbook's default cell format.
    quint16 defaultXf() const { return m_defaultXf; }
    // The text of a text cell; empty for other cells and empty places.
    QString cellText(int sheet, int row, int column) const;

    // The stream with `strings` as its shared string table and the cells of
    // `added` (by sheet index) placed in their sheets.
    QByteArray assemble(const SharedStrings &strings, const QHash<int, AddedCells> &added) const;

private:
    struct Substream {
        qsizetype start = 0;
        QByteArray bytes;
    };

    QByteArray rebuildSheet(const Substream &sub, qsizetype base, const AddedCells &added) const;

    QList<Record> m_globals; // without the SST, its CONTINUEs and the EXTSST
    int m_sstAt = -1;        // where in m_globals the string table goes
    SharedStrings m_strings;
    QList<Substream> m_subs;
    QList<SheetInfo> m_sheets;
    QList<int> m_boundSheetRecords; // index in m_globals per sheet
    quint16 m_defaultXf = 15;
    QByteArray m_trailing;
};

} // namespace trv::xls
