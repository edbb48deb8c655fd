/*
 * Stores a grid's contents without a widget: a vector of Row records (a list of cells that may be
 * shorter than the column count, a tag, a height, a hash of per-cell formats) and a vector of
 * Column records. Every indexed accessor validates through checkRow and checkCol, which raise
 * AppError 381. The count setters keep the fixed counts within the row and column counts.
 * effectiveAlignment resolves a cell's alignment from the cell first, then the column's fixed
 * alignment for fixed rows, then the column's own, and finally by content.
 */
#include "gridmodel/FlexGridModel.h"

#include "base/AppError.h"

#include <QRegularExpression>

namespace trv {
namespace {

// The run-time error a bad row or column index raises.
constexpr qint32 kBadIndex = 381;

// Builds the message from the kind and the value, e.g. ("Row", 5) gives "Invalid Row value: 5".
void Fail(const char *what, int value)
{
    throw AppError(kBadIndex, QStringLiteral("Invalid %1 value: %2").arg(QLatin1String(what)).arg(value));
}

// General alignment puts numbers to the right.
bool LooksNumeric(const QString &text)
{
    // Accepts an optional sign, then either digits grouped by commas in threes or plain digits,
    // then an optional fraction: "1,234.5" and "-12" match, "12,34" does not. Being static, the
    // pattern is compiled once.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[-+]?(\\d{1,3}(,\\d{3})+|\\d+)?(\\.\\d+)?\\s*$"));
    const QString t = text.trimmed();
    // Every part of the pattern is optional, so an empty string or a lone sign would match it;
    // these are refused first.
    if (t.isEmpty() || t == u'-' || t == u'+' || t == u'.')
        return false;
    return number.match(t).hasMatch();
}

} // namespace

void FlexGridModel::checkRow(int row) const
{
    // The valid range is 0 to rows() - 1, so on a grid with no rows every index fails.
    if (row < 0 || row >= rows())
        Fail("Row", row);
}

void FlexGridModel::checkCol(int col) const
{
    if (col < 0 || col >= cols())
        Fail("Col", col);
}

void FlexGridModel::checkCell(int row, int col) const
{
    checkRow(row);
    checkCol(col);
}

void FlexGridModel::setRows(int n)
{
    if (n < 0)
        Fail("Rows", n);
    // Shrinking drops the trailing rows with their cells, tags and formats; growing adds rows with
    // no cells and the default height -1.
    m_rows.resize(static_cast<size_t>(n));
    if (m_fixedRows > n)
        m_fixedRows = n;
}

void FlexGridModel::setCols(int n)
{
    if (n < 0)
        Fail("Cols", n);
    // Only shrinking touches the rows: cells and formats at or past the new count are cut, so
    // growing again later shows empty, unformatted cells rather than old ones.
    if (n < cols()) {
        for (Row &r : m_rows) {
            if (r.cells.size() > n)
                r.cells.resize(n);
            if (!r.formats.isEmpty())
                r.formats.removeIf([n](const auto &it) { return it.key() >= n; });
        }
    }
    // Rows are trimmed before the column vector shrinks, so no row keeps cells beyond cols().
    m_cols.resize(static_cast<size_t>(n));
    if (m_fixedCols > n)
        m_fixedCols = n;
}

void FlexGridModel::setFixedRows(int n)
{
    if (n < 0)
        Fail("FixedRows", n);
    // Rows are added first so the fixed count never exceeds the row count; setFixedRows(3) on a
    // one-row grid leaves three rows, all fixed.
    if (n > rows())
        setRows(n);
    m_fixedRows = n;
}

void FlexGridModel::setFixedCols(int n)
{
    if (n < 0)
        Fail("FixedCols", n);
    if (n > cols())
        setCols(n);
    m_fixedCols = n;
}

QString FlexGridModel::textMatrix(int row, int col) const
{
    checkCell(row, col);
    const QList<QString> &cells = m_rows[static_cast<size_t>(row)].cells;
    // A column past the end of the row's list reads as empty.
    return col < cells.size() ? cells.at(col) : QString();
}

void FlexGridModel::setTextMatrix(int row, int col, const QString &text)
{
    checkCell(row, col);
    QList<QString> &cells = m_rows[static_cast<size_t>(row)].cells;
    // Writing an empty text past the end stores nothing, keeping short rows short; otherwise the
    // list grows with empty strings up to the column.
    if (col >= cells.size()) {
        if (text.isEmpty())
            return;
        cells.resize(col + 1);
    }
    cells[col] = text;
}

void FlexGridModel::addItem(const QString &line, const QString &separator)
{
    // A row is appended in every case; an empty line or a grid with no columns gives a row without
    // cells.
    Row r;
    if (!line.isEmpty() && cols() > 0) {
        // With no separator the whole line goes into the first cell.
        if (separator.isEmpty()) {
            r.cells.append(line);
        } else {
            qsizetype start = 0;
            // Stops once each column has a piece: with three columns, "a\tb\tc\td" gives a, b and
            // c, and d is dropped.
            while (r.cells.size() < cols()) {
                const qsizetype at = line.indexOf(separator, start);
                if (at < 0) {
                    r.cells.append(line.mid(start));
                    break;
                }
                r.cells.append(line.mid(start, at - start));
                // Skips the whole separator, so separators longer than one character work; a line
                // ending in the separator yields an empty last piece, removed below.
                start = at + separator.size();
            }
        }
        // Trailing empty cells need no storage.
        while (!r.cells.isEmpty() && r.cells.constLast().isEmpty())
            r.cells.removeLast();
    }
    m_rows.push_back(std::move(r));
}

// Row and column counts, row tags, heights and all column settings are kept.
void FlexGridModel::clear()
{
    for (Row &r : m_rows) {
        r.cells.clear();
        r.formats.clear();
    }
}

QVariant FlexGridModel::rowData(int row) const
{
    checkRow(row);
    return m_rows[static_cast<size_t>(row)].data;
}

void FlexGridModel::setRowData(int row, const QVariant &data)
{
    checkRow(row);
    m_rows[static_cast<size_t>(row)].data = data;
}

int FlexGridModel::rowHeight(int row) const
{
    checkRow(row);
    return m_rows[static_cast<size_t>(row)].height;
}

void FlexGridModel::setRowHeight(int row, int twips)
{
    checkRow(row);
    // Any negative height becomes -1, the default.
    m_rows[static_cast<size_t>(row)].height = twips < 0 ? -1 : twips;
}

int FlexGridModel::colWidth(int col) const
{
    checkCol(col);
    return m_cols[static_cast<size_t>(col)].width;
}

void FlexGridModel::setColWidth(int col, int twips)
{
    checkCol(col);
    m_cols[static_cast<size_t>(col)].width = twips < 0 ? -1 : twips;
}

bool FlexGridModel::colHidden(int col) const
{
    checkCol(col);
    return m_cols[static_cast<size_t>(col)].hidden;
}

void FlexGridModel::setColHidden(int col, bool hidden)
{
    checkCol(col);
    m_cols[static_cast<size_t>(col)].hidden = hidden;
}

Qt::Alignment FlexGridModel::colAlignment(int col) const
{
    checkCol(col);
    return m_cols[static_cast<size_t>(col)].align;
}

void FlexGridModel::setColAlignment(int col, Qt::Alignment a)
{
    checkCol(col);
    m_cols[static_cast<size_t>(col)].align = a;
}

Qt::Alignment FlexGridModel::fixedAlignment(int col) const
{
    checkCol(col);
    return m_cols[static_cast<size_t>(col)].fixedAlign;
}

void FlexGridModel::setFixedAlignment(int col, Qt::Alignment a)
{
    checkCol(col);
    m_cols[static_cast<size_t>(col)].fixedAlign = a;
}

int FlexGridModel::colDataType(int col) const
{
    checkCol(col);
    return m_cols[static_cast<size_t>(col)].dataType;
}

void FlexGridModel::setColDataType(int col, int type)
{
    checkCol(col);
    m_cols[static_cast<size_t>(col)].dataType = type;
}

QString FlexGridModel::colFormat(int col) const
{
    checkCol(col);
    return m_cols[static_cast<size_t>(col)].format;
}

void FlexGridModel::setColFormat(int col, const QString &format)
{
    checkCol(col);
    m_cols[static_cast<size_t>(col)].format = format;
}

QColor FlexGridModel::cellForeColor(int row, int col) const
{
    checkCell(row, col);
    // value() gives a default CellFormat for an unformatted cell, so the colour comes back
    // invalid.
    return m_rows[static_cast<size_t>(row)].formats.value(col).fore;
}

void FlexGridModel::setCellForeColor(int row, int col, const QColor &color)
{
    checkCell(row, col);
    auto &formats = m_rows[static_cast<size_t>(row)].formats;
    // operator[] creates the entry if missing; it is removed again when it holds neither a colour
    // nor an alignment, so the hash lists only formatted cells.
    formats[col].fore = color;
    if (!color.isValid() && !formats[col].align)
        formats.remove(col);
}

Qt::Alignment FlexGridModel::cellAlignment(int row, int col) const
{
    checkCell(row, col);
    return m_rows[static_cast<size_t>(row)].formats.value(col).align;
}

void FlexGridModel::setCellAlignment(int row, int col, Qt::Alignment a)
{
    checkCell(row, col);
    auto &formats = m_rows[static_cast<size_t>(row)].formats;
    formats[col].align = a;
    if (!a && !formats[col].fore.isValid())
        formats.remove(col);
}

Qt::Alignment FlexGridModel::effectiveAlignment(int row, int col) const
{
    // cellAlignment validates both indices, so the column lookup below is in range.
    Qt::Alignment a = cellAlignment(row, col);
    const Column &c = m_cols[static_cast<size_t>(col)];
    if (!a && row < m_fixedRows)
        a = c.fixedAlign;
    if (!a)
        a = c.align;
    // A value with only vertical bits still gets its horizontal side resolved: AlignTop on "abc"
    // becomes AlignTop | AlignLeft, and an unaligned "1,200" in a data row becomes AlignRight |
    // AlignVCenter.
    if (!(a & Qt::AlignHorizontal_Mask))
        a |= LooksNumeric(textMatrix(row, col)) ? Qt::AlignRight : Qt::AlignLeft;
    if (!(a & Qt::AlignVertical_Mask))
        a |= Qt::AlignVCenter;
    return a;
}

} // namespace trv
