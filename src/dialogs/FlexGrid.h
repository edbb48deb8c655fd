#pragma once

#include "gridmodel/FlexGridModel.h"

#include <QAbstractScrollArea>
#include <QList>
#include <vector>

class QLineEdit;

namespace trv {

enum class FlexEditable { None, KbdMouse };
// Free marks the current cell with a frame; ByRow highlights its whole row.
enum class FlexSelection { Free, ByRow };

// Key codes that the key-down signal reports (the Windows virtual-key codes
// the program's handlers compare with).
namespace VbKey {
enum : int {
    Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27, Space = 32,
    PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40,
    Insert = 45, Delete = 46, F1 = 112, F2 = 113, F12 = 123
};
} // namespace VbKey

// The grid that every list and table on screen uses: text cells numbered from
// row 0 and column 0, where the first rows (headings) and columns are fixed:
// they stay in place while the rest scrolls and cannot be edited. Sizes are
// in twips. Only the visible cells are drawn, so tens of thousands of rows
// stay responsive; turn redraw off while loading many cells.
//
// Editing runs: beforeEdit (may cancel) when an editable cell becomes
// current and again when typing, F2 or a double-click opens the editor;
// validateEdit (may cancel: the editor stays open) when Enter, Tab, an arrow
// up or down, a click elsewhere or leaving the grid ends it; then the cell
// takes the text and afterEdit follows. Esc drops the edit. Enter that ends
// an edit is also reported by keyPress (13).
//
// Every key is handled once: a key the open editor does not take ends there
// (it never goes back and forth between the editor and the grid). Without an
// editor open, Ctrl+C copies the selected cells and Esc is left to the window
// (a dialog closes on it); other keys with Ctrl or Alt reach keyDown only.
class FlexGrid final : public QAbstractScrollArea {
    Q_OBJECT
public:
    // A new grid has 2 rows and 2 columns, one of each fixed.
    explicit FlexGrid(QWidget *parent = nullptr);
    ~FlexGrid() override;

    // The grid's contents, for writers and loaders that need no widget.
    const FlexGridModel &model() const { return m_model; }
    // Hands the grid's cells to a routine that works on the model; the grid
    // catches up with whatever the routine changed (rows, current cell,
    // scroll range, painting) when it returns, also when it throws.
    template <class Routine>
    decltype(auto) changeModel(Routine &&routine)
    {
        struct CatchUp {
            FlexGrid *grid;
            ~CatchUp() { grid->structureChanged(); }
        } catchUp{this};
        return std::forward<Routine>(routine)(m_model);
    }

    int rows() const { return m_model.rows(); }
    void setRows(int n);
    int cols() const { return m_model.cols(); }
    void setCols(int n);
    int fixedRows() const { return m_model.fixedRows(); }
    void setFixedRows(int n);
    int fixedCols() const { return m_model.fixedCols(); }
    void setFixedCols(int n);

    // Captions of row 0 separated by "|"; a leading "^" centres the column,
    // "<" and ">" align it left and right. Adds columns when it names more
    // than exist, and fits the widths to the captions.
    QString formatString() const { return m_formatString; }
    void setFormatString(const QString &format);

    QString textMatrix(int row, int col) const { return m_model.textMatrix(row, col); }
    void setTextMatrix(int row, int col, const QString &text);
    // The current cell's text (empty when there is no current cell).
    QString text() const;
    void setText(const QString &text);
    // The text in the open editor (the cell's text when none is open).
    QString editText() const;
    void setEditText(const QString &text);
    bool isEditing() const { return m_editing; }

    // Separates the cells of an addItem line; a tab unless set.
    QString colSeparator() const { return m_colSeparator; }
    void setColSeparator(const QString &separator);
    void addItem(const QString &line);

    // Column width and row height in twips; -1 means the default. Column -1
    // sets every column.
    int colWidth(int col) const;
    void setColWidth(int col, int twips);
    bool colHidden(int col) const { return m_model.colHidden(col); }
    void setColHidden(int col, bool hidden);
    int rowHeight(int row) const;
    void setRowHeight(int row, int twips);
    // Fits the widths of columns col1 to col2 to their widest cell.
    void autoSize(int col1, int col2 = -1);

    Qt::Alignment colAlignment(int col) const { return m_model.colAlignment(col); }
    void setColAlignment(int col, Qt::Alignment a);
    Qt::Alignment fixedAlignment(int col) const { return m_model.fixedAlignment(col); }
    void setFixedAlignment(int col, Qt::Alignment a);
    Qt::Alignment cellAlignment(int row, int col) const { return m_model.cellAlignment(row, col); }
    // Aligns every cell of the range row1..row2, col1..col2.
    void setCellAlignment(int row1, int col1, int row2, int col2, Qt::Alignment a);
    int colDataType(int col) const { return m_model.colDataType(col); }
    void setColDataType(int col, int type) { m_model.setColDataType(col, type); }
    QString colFormat(int col) const { return m_model.colFormat(col); }
    void setColFormat(int col, const QString &format) { m_model.setColFormat(col, format); }

    // The current cell; -1 when the grid has no rows (columns). The user
    // moves it only among the non-fixed cells; a program may set any cell.
    int row() const { return m_row; }
    void setRow(int row);
    int col() const { return m_col; }
    void setCol(int col);
    void select(int row, int col);
    // Moves to a cell as the user's keys do: ends an open edit (false, and
    // no move, while the edit is refused), makes the cell current with the
    // before-edit probe, and scrolls it into view.
    bool moveTo(int row, int col);
    // The selected range runs from its anchor to the current cell: one cell
    // unless Shift with a move, a Shift-click, a drag or Ctrl+A widened it.
    // A program's move of the current cell makes the range that one cell.
    // Rows are places in the view (the rows themselves without a row order).
    struct Range {
        int row1 = -1, col1 = -1, row2 = -1, col2 = -1; // in order, inclusive
        bool isEmpty() const { return row1 < 0 || col1 < 0; }
    };
    Range selection() const;
    void selectRange(int anchorRow, int anchorCol, int row, int col);
    // The selected cells as text: cells separated by tabs, rows ended by
    // line feeds, hidden columns left out (what Ctrl+C puts on the clipboard).
    QString selectedText() const;
    // The data rows shown and their order: by default every row in the
    // model's order; a row order shows only the rows it lists, in its order
    // (a filter or a sort of the view; the cells stay where they are). It
    // is dropped when the number of rows changes.
    void setRowOrder(const QList<int> &rows);
    void clearRowOrder();
    bool hasRowOrder() const { return m_ordered; }
    // The data rows as shown: all of them, or from `row` (included) down.
    QList<int> shownRows() const { return shownRowsFrom(rowAtPos(m_model.fixedRows())); }
    QList<int> shownRowsFrom(int row) const;

    // The first non-fixed row (column) shown, counted in the order shown;
    // setting it scrolls as far as the rows (columns) allow, so stepping
    // past either end simply stops.
    int topRow() const;
    void setTopRow(int row);
    int leftCol() const;
    void setLeftCol(int col);
    // The row and column under the mouse pointer; -1 when it is over none.
    int mouseRow() const;
    int mouseCol() const;

    FlexEditable editable() const { return m_editable; }
    void setEditable(FlexEditable e);
    FlexSelection selectionMode() const { return m_selectionMode; }
    void setSelectionMode(FlexSelection mode);
    QColor backColor() const { return m_backColor; }
    void setBackColor(const QColor &color);
    QColor cellForeColor(int row, int col) const { return m_model.cellForeColor(row, col); }
    void setCellForeColor(int row, int col, const QColor &color);

    // With redraw off the grid neither paints nor re-lays out its scroll
    // bars until it is turned on again.
    bool redraw() const { return m_redraw; }
    void setRedraw(bool on);
    // Empties every cell; rows, columns and row tags stay.
    void clear();

    QVariant rowData(int row) const { return m_model.rowData(row); }
    void setRowData(int row, const QVariant &data) { m_model.setRowData(row, data); }

    // Writes the non-fixed cells as comma-separated text (see SaveGridCsv).
    void saveCsv(const QString &path) const;

    // Where a cell stands in the viewport now (empty when out of view).
    QRect cellRect(int row, int col) const;

signals:
    // A mouse click anywhere in the grid (fixed cells and empty area too).
    void click();
    // A key that types a character, with its code; set it to 0 to drop it.
    void keyPress(int &keyAscii);
    // Any other key as well, before the grid acts on it; set the code to 0
    // to drop it. shift: 1 Shift, 2 Ctrl, 4 Alt.
    void keyDown(int &keyCode, int shift);
    void beforeEdit(int row, int col, bool &cancel);
    void validateEdit(int row, int col, bool &cancel);
    void afterEdit(int row, int col);

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    struct Span {
        int index;
        int pos;
        int size;
    };

    int colPx(int col) const;
    int rowPx(int row) const;
    int fixedWidthPx() const;
    int fixedHeightPx() const;
    QSize viewSize() const;
    int maxTopRow() const;
    int maxLeftCol() const;
    QList<Span> visibleRows() const;
    QList<Span> visibleCols() const;
    int rowAt(int y) const;
    int colAt(int x) const;
    int nextCol(int col, int step) const;
    // Rows by their place in the view: places before fixedRows() are the
    // fixed rows; -1 for a row the view does not show.
    int lastPos() const;
    int rowAtPos(int pos) const;
    int posOfRow(int row) const;

    void structureChanged();
    void fixCurrent();
    void syncScrollBars();
    void refresh();
    void ensureVisible(int row, int col);
    void moveCurrent(int row, int col, bool extend = false);
    void resetAnchor();
    void onScroll();

    bool beginEdit(const QString *typed);
    bool commitEdit();
    void cancelEdit();
    void placeEditor();
    bool editorKey(QKeyEvent *event);
    void updateDefaults();
    void navigate(QKeyEvent *event);
    void typed(const QString &text);

    FlexGridModel m_model;
    QString m_formatString;
    QString m_colSeparator = QStringLiteral("\t");
    int m_row = 1;
    int m_col = 1;
    int m_topRow = 1;
    int m_leftCol = 1;
    bool m_redraw = true;
    FlexEditable m_editable = FlexEditable::None;
    FlexSelection m_selectionMode = FlexSelection::Free;
    QColor m_backColor = Qt::white;
    int m_defaultRowPx = 20;
    int m_defaultColPx = 64;

    QLineEdit *m_editor = nullptr;
    bool m_editing = false;
    bool m_inCommit = false;
    bool m_keyToEditor = false; // a key is on its way from the grid to the editor
    int m_editRow = -1;
    int m_editCol = -1;

    std::vector<int> m_order;  // shown data rows in order; empty: all, in order
    std::vector<int> m_posOf;  // place of each row in m_order, -1 when not shown
    int m_orderRows = 0;       // the row count the order was made for
    bool m_ordered = false;
    int m_anchorRow = 1;
    int m_anchorCol = 1;

    QPoint m_mousePos;
    bool m_mouseInside = false;
    bool m_pressed = false;
    bool m_syncing = false;
};

} // namespace trv
