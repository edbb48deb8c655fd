#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <vector>

namespace trv {

// The contents of a grid without any widget: text cells, row tags, column
// and row sizes (in twips, -1 for the default), hidden columns, alignments
// and cell colours, and how many leading rows and columns are fixed. The
// grid widget draws one of these; writers and tests use it without a display.
// Indices out of range raise AppError.
class FlexGridModel {
public:
    int rows() const { return static_cast<int>(m_rows.size()); }
    int cols() const { return static_cast<int>(m_cols.size()); }
    int fixedRows() const { return m_fixedRows; }
    int fixedCols() const { return m_fixedCols; }
    // Shrinking drops the rows (columns) beyond the new count with their
    // cells; fewer rows (columns) than fixed ones lowers the fixed count, and
    // more fixed ones than exist adds rows (columns).
    void setRows(int n);
    void setCols(int n);
    void setFixedRows(int n);
    void setFixedCols(int n);

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString &text);
    // Appends a row whose cells come from the line split at the separator;
    // pieces beyond the last column are dropped.
    void addItem(const QString &line, const QString &separator);
    // Empties every cell and drops the cells' colours and alignments.
    void clear();

    QVariant rowData(int row) const;
    void setRowData(int row, const QVariant &data);
    int rowHeight(int row) const;
    void setRowHeight(int row, int twips);

    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    bool colHidden(int col) const;
    void setColHidden(int col, bool hidden);
    // Alignment of a column's cells; empty means general (numbers right,
    // other text left). The fixed alignment applies to the column's fixed
    // rows; empty there means the column's alignment.
    Qt::Alignment colAlignment(int col) const;
    void setColAlignment(int col, Qt::Alignment a);
    Qt::Alignment fixedAlignment(int col) const;
    void setFixedAlignment(int col, Qt::Alignment a);
    // The column's data type code and display format, kept for callers that
    // load typed results; they do not change how cells are shown.
    int colDataType(int col) const;
    void setColDataType(int col, int type);
    QString colFormat(int col) const;
    void setColFormat(int col, const QString &format);

    // A cell's own text colour; invalid when it has none.
    QColor cellForeColor(int row, int col) const;
    void setCellForeColor(int row, int col, const QColor &color);
    // A cell's own alignment; empty when it follows its column.
    Qt::Alignment cellAlignment(int row, int col) const;
    void setCellAlignment(int row, int col, Qt::Alignment a);
    // The alignment a cell is drawn with, general alignment resolved.
    Qt::Alignment effectiveAlignment(int row, int col) const;

private:
    struct CellFormat {
        QColor fore;
        Qt::Alignment align;
    };
    // Cells past the end of a row's list are empty, so short rows cost little.
    struct Row {
        QList<QString> cells;
        QVariant data;
        int height = -1;
        QHash<int, CellFormat> formats;
    };
    struct Column {
        int width = -1;
        bool hidden = false;
        Qt::Alignment align;
        Qt::Alignment fixedAlign;
        int dataType = 0;
        QString format;
    };

    void checkRow(int row) const;
    void checkCol(int col) const;
    void checkCell(int row, int col) const;

    std::vector<Row> m_rows;
    std::vector<Column> m_cols;
    int m_fixedRows = 0;
    int m_fixedCols = 0;
};

} // namespace trv
