/*
 * Implements a scrolling text grid whose cells live in a grid model, with leading fixed rows and
 * columns that stay in place while the rest scrolls. Geometry helpers turn the model's stored
 * sizes into pixel spans for the rows and columns now on screen. Painting, hit testing, the
 * editor's placement and scrolling all work from those spans. Rows can be shown in a caller-given
 * order, so row positions in the view (used by scrolling, selection and navigation) differ from
 * model row indices; rowAtPos and posOfRow convert between them. Keys, mouse and input-method
 * events move the current cell and extend a selection anchored at another cell, while typing, F2
 * or a double click opens a line editor over the current cell that beforeEdit may refuse,
 * validateEdit may keep open and afterEdit reports once the text is stored. Structural changes go
 * through structureChanged, which re-clamps the current cell and, unless redrawing is off, the
 * scroll bars.
 */
#include "dialogs/FlexGrid.h"

#include "gridmodel/GridCsv.h"
#include "dialogs/Twips.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace trv {
namespace {

constexpr int kPadPx = 3;             // blank space left and right of a cell's text
// Default column width in the model's unit, used for every column whose stored width is negative;
// updateDefaults turns it into m_defaultColPx.
constexpr int kDefaultColTwips = 960;

// Maps a key to the code reported by keyDown, or 0 when it has none, in which case keyPressEvent
// emits no keyDown. Digit and letter keys keep Qt's code, which equals their ASCII character: the
// 7 key gives 55 and the A key 65 in either case. Keypad digits are moved to 96 and up, so keypad
// 7 gives 103.
int KeyCodeOf(const QKeyEvent *e)
{
    const int k = e->key();
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return (e->modifiers() & Qt::KeypadModifier) ? 96 + (k - Qt::Key_0) : k;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return k;
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return VbKey::F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return VbKey::Back;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VbKey::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VbKey::Return;
    case Qt::Key_Shift: return VbKey::Shift;
    case Qt::Key_Control: return VbKey::Control;
    case Qt::Key_Alt: return VbKey::Menu;
    case Qt::Key_Escape: return VbKey::Escape;
    case Qt::Key_Space: return VbKey::Space;
    case Qt::Key_PageUp: return VbKey::PageUp;
    case Qt::Key_PageDown: return VbKey::PageDown;
    case Qt::Key_End: return VbKey::End;
    case Qt::Key_Home: return VbKey::Home;
    case Qt::Key_Left: return VbKey::Left;
    case Qt::Key_Up: return VbKey::Up;
    case Qt::Key_Right: return VbKey::Right;
    case Qt::Key_Down: return VbKey::Down;
    case Qt::Key_Insert: return VbKey::Insert;
    case Qt::Key_Delete: return VbKey::Delete;
    default: return 0;
    }
}

// Packs the modifiers into a bit set of Shift 1, Control 2 and Alt 4, so Ctrl+Shift gives 3; any
// other modifier is dropped.
int ShiftOf(Qt::KeyboardModifiers m)
{
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0)
        | ((m & Qt::AltModifier) ? 4 : 0);
}

// The character a key types, as the key-press signal reports it; 0 for none.
int AsciiOf(const QKeyEvent *e)
{
    const QString t = e->text();
    // Tab and Backtab report no character because they move between cells instead.
    if (t.isEmpty() || e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab)
        return 0;
    // Control and Alt chords type nothing here, so a shortcut such as Ctrl+C never opens the
    // editor.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return 0;
    // Only the first UTF-16 unit is reported, so a key that types several characters is cut to
    // one.
    return t.at(0).unicode();
}

} // namespace

FlexGrid::FlexGrid(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Strong focus lets both Tab and clicks give the grid the keyboard, and input methods are
    // enabled so that composed text arrives in inputMethodEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Tracking delivers moves without a button held, which keeps the position behind mouseRow and
    // mouseCol current.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Scroll bar values are row positions and column indices, not pixels, so one step is one row
    // or one column.
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FlexGrid::onScroll);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &FlexGrid::onScroll);

    // The editor is a child of the viewport so that its geometry uses the same coordinates as
    // cellRect; the filter lets the grid take Return, Esc and the navigation keys before the line
    // edit does.
    m_editor = new QLineEdit(viewport());
    m_editor->setFrame(false);
    m_editor->hide();
    m_editor->installEventFilter(this);

    // A new grid has two rows and two columns with one of each fixed, leaving one editable cell.
    m_model.setRows(2);
    m_model.setCols(2);
    m_model.setFixedRows(1);
    m_model.setFixedCols(1);
    // Default sizes must exist before the scroll ranges are worked out from row and column pixels.
    updateDefaults();
    syncScrollBars();
}

FlexGrid::~FlexGrid() = default;

// ---- geometry -------------------------------------------------------------

int FlexGrid::colPx(int col) const
{
    // A hidden column takes no pixels, so spans, hit tests and scroll limits pass over it; a
    // negative stored width stands for the default width.
    if (m_model.colHidden(col))
        return 0;
    const int w = m_model.colWidth(col);
    return w < 0 ? m_defaultColPx : Px(w);
}

// Row heights follow the same rule: a negative stored height means the default height from
// updateDefaults.
int FlexGrid::rowPx(int row) const
{
    const int h = m_model.rowHeight(row);
    return h < 0 ? m_defaultRowPx : Px(h);
}

// The fixed columns stay at the left edge; the scrolling columns share whatever width remains.
int FlexGrid::fixedWidthPx() const
{
    int w = 0;
    for (int c = 0; c < m_model.fixedCols(); ++c)
        w += colPx(c);
    return w;
}

int FlexGrid::fixedHeightPx() const
{
    int h = 0;
    for (int r = 0; r < m_model.fixedRows(); ++r)
        h += rowPx(r);
    return h;
}

QSize FlexGrid::viewSize() const
{
    // Before the first showing the viewport has not been laid out yet.
    return viewport()->testAttribute(Qt::WA_WState_Created) && isVisible() ? viewport()->size()
                                                                           : contentsRect().size();
}

// Finds the greatest useful top row: the position from which the last row is still shown whole,
// found by walking up from the end while rows fit below the fixed rows. With one fixed row, ten
// rows of 20 px and 50 px free, the walk takes positions 9 and 8 (40 px), stops before 7 (60 px)
// and returns 8. When even the last row does not fit, the result is that row's own position, so
// scrolling can always reach it.
int FlexGrid::maxTopRow() const
{
    const int fr = m_model.fixedRows();
    const int n = lastPos() + 1;
    // Without scrolling rows, the range collapses to the first position after the fixed rows.
    if (n <= fr)
        return fr;
    const int avail = viewSize().height() - fixedHeightPx();
    int top = n;
    int used = 0;
    while (top > fr) {
        // Heights are looked up by model row, because which row sits at a position depends on the
        // row order.
        const int h = rowPx(rowAtPos(top - 1));
        if (used + h > avail)
            break;
        used += h;
        --top;
    }
    return std::min(top, n - 1);
}

// Same walk as maxTopRow, over columns; hidden columns add no width and so never stop the walk.
int FlexGrid::maxLeftCol() const
{
    const int fc = m_model.fixedCols();
    const int n = m_model.cols();
    if (n <= fc)
        return fc;
    const int avail = viewSize().width() - fixedWidthPx();
    int left = n;
    int used = 0;
    while (left > fc) {
        const int w = colPx(left - 1);
        if (used + w > avail)
            break;
        used += w;
        --left;
    }
    return std::min(left, n - 1);
}

// Lists the rows on screen as model index, top pixel and height: the fixed rows from the top edge,
// then the rows from topRow on in shown order. A row that would start at or past the bottom edge
// ends the list, while a partly shown last row is kept. Zero-height rows are left out and add
// nothing to y.
QList<FlexGrid::Span> FlexGrid::visibleRows() const
{
    QList<Span> out;
    const int limit = viewSize().height();
    int y = 0;
    for (int r = 0; r < m_model.fixedRows() && y < limit; ++r) {
        const int h = rowPx(r);
        if (h > 0)
            out.append({r, y, h});
        y += h;
    }
    for (int pos = topRow(); pos <= lastPos() && y < limit; ++pos) {
        const int r = rowAtPos(pos);
        const int h = rowPx(r);
        if (h > 0)
            out.append({r, y, h});
        y += h;
    }
    return out;
}

// Same as visibleRows for columns, left to right; hidden columns have zero width and so never
// appear.
QList<FlexGrid::Span> FlexGrid::visibleCols() const
{
    QList<Span> out;
    const int limit = viewSize().width();
    int x = 0;
    for (int c = 0; c < m_model.fixedCols() && x < limit; ++c) {
        const int w = colPx(c);
        if (w > 0)
            out.append({c, x, w});
        x += w;
    }
    for (int c = leftCol(); c < m_model.cols() && x < limit; ++c) {
        const int w = colPx(c);
        if (w > 0)
            out.append({c, x, w});
        x += w;
    }
    return out;
}

// Returns a model row, not a position, or -1 when no shown row covers the point; fixed rows count.
int FlexGrid::rowAt(int y) const
{
    for (const Span &s : visibleRows())
        if (y >= s.pos && y < s.pos + s.size)
            return s.index;
    return -1;
}

int FlexGrid::colAt(int x) const
{
    for (const Span &s : visibleCols())
        if (x >= s.pos && x < s.pos + s.size)
            return s.index;
    return -1;
}

// Gives a cell's pixel rectangle only when both its row and its column are on screen, and an
// invalid rectangle otherwise, which placeEditor tests for.
QRect FlexGrid::cellRect(int row, int col) const
{
    QRect r;
    for (const Span &s : visibleRows())
        if (s.index == row) {
            r.setTop(s.pos);
            r.setHeight(s.size);
        }
    // A row that was never found leaves the rectangle with zero height, which ends the search
    // here.
    if (r.height() <= 0)
        return {};
    for (const Span &s : visibleCols())
        if (s.index == col)
            return QRect(s.pos, r.top(), s.size, r.height());
    return {};
}

// Steps from col by step (1 or -1) to the next column that is not hidden, never entering the fixed
// columns, and gives -1 when none is left. nextCol(fixedCols() - 1, 1) thus finds the first
// visible scrolling column and nextCol(cols(), -1) the last.
int FlexGrid::nextCol(int col, int step) const
{
    for (int c = col + step; c >= m_model.fixedCols() && c < m_model.cols(); c += step)
        if (!m_model.colHidden(c))
            return c;
    return -1;
}

// ---- structure ------------------------------------------------------------

void FlexGrid::fixCurrent()
{
    // The order holds model row numbers, so once the row count differs from the one recorded by
    // setRowOrder the order is dropped and every row is shown again.
    if (m_ordered && m_orderRows != m_model.rows()) {
        m_ordered = false;
        m_order.clear();
        m_posOf.clear();
    }
    // A current row that the order leaves out moves to the first row shown, or to the last fixed
    // row when nothing is shown.
    if (m_ordered && posOfRow(m_row) < 0)
        m_row = m_order.empty() ? m_model.fixedRows() - 1 : m_order.front();
    const int n = m_model.rows();
    if (n == 0)
        m_row = -1;
    else if (m_row >= n)
        m_row = n - 1;
    // While scrolling rows exist, the current row never rests in the fixed rows: with one fixed
    // row, a current row of 0 becomes 1.
    if (n > m_model.fixedRows() && m_row < m_model.fixedRows())
        m_row = m_model.fixedRows();

    const int m = m_model.cols();
    if (m == 0)
        m_col = -1;
    else if (m_col >= m)
        m_col = m - 1;
    // Likewise the current column moves to the first visible scrolling column, or to the first
    // scrolling column when all of them are hidden.
    if (m > m_model.fixedCols() && m_col < m_model.fixedCols()) {
        const int c = nextCol(m_model.fixedCols() - 1, 1);
        m_col = c >= 0 ? c : m_model.fixedCols();
    }
}

// Shared by every change to rows, columns or sizes. With redrawing off only the current cell is
// corrected, and setRedraw catches up on the scroll bars and the repaint.
void FlexGrid::structureChanged()
{
    fixCurrent();
    if (m_redraw) {
        syncScrollBars();
        viewport()->update();
    }
}

void FlexGrid::syncScrollBars()
{
    // The flag keeps the valueChanged signals that setRange and setValue fire from reaching
    // onScroll, which would otherwise try to commit an open edit and overwrite the stored top row
    // and left column.
    m_syncing = true;
    const int fr = m_model.fixedRows();
    const int fc = m_model.fixedCols();
    const int maxTop = maxTopRow();
    const int maxLeft = maxLeftCol();
    // The stored scroll positions are clamped first, since rows or the view may have shrunk since
    // they were set.
    m_topRow = std::clamp(m_topRow, fr, maxTop);
    m_leftCol = std::clamp(m_leftCol, fc, maxLeft);

    QScrollBar *v = verticalScrollBar();
    v->setRange(fr, maxTop);
    // A page is the rows on screen less the fixed ones and less one for a partly shown last row:
    // 12 shown spans with one fixed row give 10, and the result is never below 1.
    v->setPageStep(std::max(1, static_cast<int>(visibleRows().size()) - fr - 1));
    v->setValue(m_topRow);
    QScrollBar *h = horizontalScrollBar();
    h->setRange(fc, maxLeft);
    h->setPageStep(std::max(1, static_cast<int>(visibleCols().size()) - fc - 1));
    h->setValue(m_leftCol);
    m_syncing = false;
}

// Repaints only while redrawing is on, so a run of changes made with it off costs no painting
// until setRedraw(true).
void FlexGrid::refresh()
{
    if (m_redraw)
        viewport()->update();
}

// An open edit is dropped rather than committed, since its cell may be removed.
void FlexGrid::setRows(int n)
{
    cancelEdit();
    m_model.setRows(n);
    structureChanged();
}

void FlexGrid::setCols(int n)
{
    cancelEdit();
    m_model.setCols(n);
    structureChanged();
}

void FlexGrid::setFixedRows(int n)
{
    cancelEdit();
    m_model.setFixedRows(n);
    structureChanged();
}

void FlexGrid::setFixedCols(int n)
{
    cancelEdit();
    m_model.setFixedCols(n);
    structureChanged();
}

// Splits the format at '|' into one caption per column. A leading ^, < or > sets centred, left or
// right alignment for both the column's cells and its fixed cells and is cut from the caption, so
// "<Name|>Size" puts Name left-aligned in column 0 and Size right-aligned in column 1. Each
// caption is written into row 0 and sets its column's width.
void FlexGrid::setFormatString(const QString &format)
{
    cancelEdit();
    m_formatString = format;
    // An empty format is only stored, and columns, captions and widths stay as they are.
    if (format.isEmpty())
        return;
    const QStringList parts = format.split(u'|');
    // Like the grids the program was written for, a format string adds
    // columns where it names more than exist but never removes any.
    if (parts.size() > m_model.cols())
        m_model.setCols(static_cast<int>(parts.size()));
    // At least one row is needed to hold the captions.
    if (m_model.rows() == 0)
        m_model.setRows(1);
    const QFontMetrics fm(font());
    for (int c = 0; c < parts.size(); ++c) {
        QString caption = parts.at(c);
        // A caption without a prefix leaves the alignment empty and keeps its first character.
        Qt::Alignment a;
        if (caption.startsWith(u'^'))
            a = Qt::AlignHCenter;
        else if (caption.startsWith(u'<'))
            a = Qt::AlignLeft;
        else if (caption.startsWith(u'>'))
            a = Qt::AlignRight;
        if (a)
            caption.remove(0, 1);
        m_model.setColAlignment(c, a);
        m_model.setFixedAlignment(c, a);
        m_model.setTextMatrix(0, c, caption);
        // The width fits the caption with padding on both sides and two more pixels: a 50 px
        // caption gives 58 px, stored through Twips.
        m_model.setColWidth(c, Twips(fm.horizontalAdvance(caption) + 2 * kPadPx + 2));
    }
    structureChanged();
}

// An edit open on the same cell is dropped first; otherwise a later commit would write the
// editor's older text over this value.
void FlexGrid::setTextMatrix(int row, int col, const QString &text)
{
    if (m_editing && row == m_editRow && col == m_editCol)
        cancelEdit();
    m_model.setTextMatrix(row, col, text);
    refresh();
}

QString FlexGrid::text() const
{
    if (m_row < 0 || m_col < 0)
        return {};
    return m_model.textMatrix(m_row, m_col);
}

void FlexGrid::setText(const QString &text)
{
    setTextMatrix(m_row, m_col, text);
}

// While editing, the editor's unsaved text; otherwise the stored text of the current cell.
QString FlexGrid::editText() const
{
    return m_editing ? m_editor->text() : text();
}

// Has no effect without an open edit.
void FlexGrid::setEditText(const QString &text)
{
    if (m_editing)
        m_editor->setText(text);
}

void FlexGrid::setColSeparator(const QString &separator)
{
    m_colSeparator = separator;
}

// Passes the line with the separator last set by setColSeparator to the model, then updates the
// structure, since the row count may have changed.
void FlexGrid::addItem(const QString &line)
{
    m_model.addItem(line, m_colSeparator);
    structureChanged();
}

// A column without a stored width reports the default width through Twips, so callers never see
// the negative marker.
int FlexGrid::colWidth(int col) const
{
    const int w = m_model.colWidth(col);
    return w < 0 ? Twips(m_defaultColPx) : w;
}

// A column of -1 applies the width to every column.
void FlexGrid::setColWidth(int col, int twips)
{
    if (col == -1) {
        for (int c = 0; c < m_model.cols(); ++c)
            m_model.setColWidth(c, twips);
    } else {
        m_model.setColWidth(col, twips);
    }
    structureChanged();
    // The editor follows its cell when width changes move it.
    placeEditor();
}

void FlexGrid::setColHidden(int col, bool hidden)
{
    // Hiding the edited column ends its edit, since beginEdit never edits a hidden column and the
    // editor would have no cell to sit over.
    if (hidden && m_editing && col == m_editCol)
        cancelEdit();
    m_model.setColHidden(col, hidden);
    structureChanged();
    placeEditor();
}

int FlexGrid::rowHeight(int row) const
{
    const int h = m_model.rowHeight(row);
    return h < 0 ? Twips(m_defaultRowPx) : h;
}

void FlexGrid::setRowHeight(int row, int twips)
{
    m_model.setRowHeight(row, twips);
    structureChanged();
    placeEditor();
}

// Sets each column from col1 to col2 to its widest text line plus padding on both sides and two
// pixels; a col2 below 0 means col1 alone, and reversed bounds are swapped. A column whose cells
// are all empty gets the padding only, 8 px.
void FlexGrid::autoSize(int col1, int col2)
{
    if (col2 < 0)
        col2 = col1;
    if (col1 > col2)
        std::swap(col1, col2);
    const QFontMetrics fm(font());
    // No glyph is wider than this, so shorter texts need no measuring.
    const int charBound = std::max(fm.maxWidth(), 2 * fm.height());
    for (int c = col1; c <= col2; ++c) {
        m_model.colWidth(c); // checks the index
        int best = 0;
        for (int r = 0; r < m_model.rows(); ++r) {
            const QString t = m_model.textMatrix(r, c);
            // A text of n characters is at most n times charBound wide, so when that is within the
            // widest width found so far, measuring cannot raise best: with charBound 20 and best
            // 120, texts of up to 6 characters are skipped.
            if (t.isEmpty() || t.size() * charBound <= best)
                continue;
            // Multi-line cells are measured line by line, not as one long string.
            for (const QString &line : t.split(u'\n'))
                best = std::max(best, fm.horizontalAdvance(line));
        }
        m_model.setColWidth(c, Twips(best + 2 * kPadPx + 2));
    }
    structureChanged();
    placeEditor();
}

void FlexGrid::setColAlignment(int col, Qt::Alignment a)
{
    m_model.setColAlignment(col, a);
    refresh();
}

void FlexGrid::setFixedAlignment(int col, Qt::Alignment a)
{
    m_model.setFixedAlignment(col, a);
    refresh();
}

// The corners may be given in any order, and every cell in the rectangle, fixed ones included,
// gets the alignment.
void FlexGrid::setCellAlignment(int row1, int col1, int row2, int col2, Qt::Alignment a)
{
    if (row1 > row2)
        std::swap(row1, row2);
    if (col1 > col2)
        std::swap(col1, col2);
    for (int r = row1; r <= row2; ++r)
        for (int c = col1; c <= col2; ++c)
            m_model.setCellAlignment(r, c, a);
    refresh();
}

void FlexGrid::setCellForeColor(int row, int col, const QColor &color)
{
    m_model.setCellForeColor(row, col, color);
    refresh();
}

// Any edit is dropped before the contents go, so no later commit writes old text back.
void FlexGrid::clear()
{
    cancelEdit();
    m_model.clear();
    refresh();
}

void FlexGrid::saveCsv(const QString &path) const
{
    SaveGridCsv(m_model, path);
}

// ---- current cell and scrolling -------------------------------------------

void FlexGrid::setRow(int row)
{
    // The range lets -1 through, meaning no current row; any other out-of-range value is handed to
    // rowData for its index error.
    if (row < -1 || row >= m_model.rows())
        m_model.rowData(row); // raises the index error
    cancelEdit();
    m_row = row;
    resetAnchor();
    refresh();
}

void FlexGrid::setCol(int col)
{
    // Same check for columns, made through colWidth.
    if (col < -1 || col >= m_model.cols())
        m_model.colWidth(col);
    cancelEdit();
    m_col = col;
    resetAnchor();
    refresh();
}

// Unlike moveTo, drops an open edit instead of validating it, does not scroll and emits no
// beforeEdit; the anchor collapses onto the new cell.
void FlexGrid::select(int row, int col)
{
    m_model.textMatrix(row, col); // checks both indices
    cancelEdit();
    m_row = row;
    m_col = col;
    resetAnchor();
    refresh();
}

// Moves as a user move would: the open edit must pass validateEdit first, and false means it was
// refused and nothing moved.
bool FlexGrid::moveTo(int row, int col)
{
    m_model.textMatrix(row, col); // checks the indices
    if (m_editing && !commitEdit())
        return false;
    moveCurrent(row, col);
    return true;
}

// Collapses the selection onto the current cell.
void FlexGrid::resetAnchor()
{
    m_anchorRow = m_row;
    m_anchorCol = m_col;
    refresh();
}

// Returns the selected rectangle in row positions and column indices, since a selection spans rows
// as they are shown. It is empty when the current cell is fixed, out of range or in a row the
// order leaves out. An anchor row that is not shown falls back to the current row, and the anchor
// column is clamped into the scrolling columns: an anchor at position 3, column 2 with the current
// cell at position 6, column 1 gives rows 3 to 6 and columns 1 to 2.
FlexGrid::Range FlexGrid::selection() const
{
    Range out;
    const int fr = m_model.fixedRows();
    const int fc = m_model.fixedCols();
    const int cur = m_row >= fr && m_row < m_model.rows() ? posOfRow(m_row) : -1;
    if (cur < fr || m_col < fc || m_col >= m_model.cols())
        return out;
    const int anchor = m_anchorRow >= fr && m_anchorRow < m_model.rows() ? posOfRow(m_anchorRow) : -1;
    const int ar = anchor >= fr ? anchor : cur;
    const int ac = std::clamp(m_anchorCol, fc, m_model.cols() - 1);
    out.row1 = std::min(ar, cur);
    out.row2 = std::max(ar, cur);
    out.col1 = std::min(ac, m_col);
    out.col2 = std::max(ac, m_col);
    return out;
}

// Sets the anchor and the current cell directly, with no edit validation, no scrolling and no
// beforeEdit.
void FlexGrid::selectRange(int anchorRow, int anchorCol, int row, int col)
{
    m_model.textMatrix(anchorRow, anchorCol); // checks the indices
    m_model.textMatrix(row, col);
    cancelEdit();
    m_row = row;
    m_col = col;
    m_anchorRow = anchorRow;
    m_anchorCol = anchorCol;
    refresh();
}

// Builds tab-separated text with one line per shown row in view order, each ending in a line
// break; hidden columns are skipped without leaving an empty field.
QString FlexGrid::selectedText() const
{
    const Range r = selection();
    if (r.isEmpty())
        return {};
    QString out;
    for (int pos = r.row1; pos <= r.row2; ++pos) {
        const int row = rowAtPos(pos);
        bool first = true;
        for (int c = r.col1; c <= r.col2; ++c) {
            if (m_model.colHidden(c))
                continue;
            if (!first)
                out += u'\t';
            first = false;
            // A tab or line break inside a cell would split it on pasting.
            QString t = m_model.textMatrix(row, c);
            t.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
            out += t;
        }
        out += u'\n';
    }
    return out;
}

// m_topRow can be out of date after a structure change, so readers get it clamped between the
// fixed rows and the last position.
int FlexGrid::topRow() const
{
    const int fr = m_model.fixedRows();
    return std::clamp(m_topRow, fr, std::max(fr, lastPos()));
}

// Position of the last shown row: every model row without an order, the fixed rows plus the
// ordered rows with one; a grid without rows gives -1.
int FlexGrid::lastPos() const
{
    return !m_ordered ? m_model.rows() - 1 : m_model.fixedRows() + static_cast<int>(m_order.size()) - 1;
}

// Fixed rows keep their place under any order, and scrolling positions index into m_order, so pos
// must not be past lastPos.
int FlexGrid::rowAtPos(int pos) const
{
    const int fr = m_model.fixedRows();
    if (!m_ordered || pos < fr)
        return pos;
    return m_order[static_cast<size_t>(pos - fr)];
}

// Inverse of rowAtPos, giving -1 for a row the order leaves out or one beyond the table built by
// setRowOrder.
int FlexGrid::posOfRow(int row) const
{
    const int fr = m_model.fixedRows();
    if (!m_ordered || row < fr)
        return row;
    if (row >= static_cast<int>(m_posOf.size()))
        return -1;
    const int p = m_posOf[static_cast<size_t>(row)];
    return p < 0 ? -1 : fr + p;
}

// Shows only the listed rows, in the listed order, after the fixed rows. Each entry must be a
// scrolling row and appear once; posOf doubles as the duplicate check, holding each listed row's
// index in the order and -1 for rows left out. For rows {5, 3} with one fixed row, position 1
// shows row 5, position 2 shows row 3, and posOf[4] stays -1.
void FlexGrid::setRowOrder(const QList<int> &rows)
{
    const int fr = m_model.fixedRows();
    std::vector<int> order;
    std::vector<int> posOf(static_cast<size_t>(m_model.rows()), -1);
    order.reserve(static_cast<size_t>(rows.size()));
    for (int r : rows) {
        if (r < fr || r >= m_model.rows() || posOf[static_cast<size_t>(r)] >= 0)
            m_model.rowData(-1); // raises the index error: a row twice or none
        posOf[static_cast<size_t>(r)] = static_cast<int>(order.size());
        order.push_back(r);
    }
    // The edit is committed if it may be and dropped otherwise, before its row can vanish from
    // view.
    if (m_editing && !commitEdit())
        cancelEdit();
    m_order = std::move(order);
    m_posOf = std::move(posOf);
    m_ordered = true;
    // The row count is kept so that fixCurrent can drop the order once rows are added or removed.
    m_orderRows = m_model.rows();
    // The view restarts at the first ordered row.
    m_topRow = fr;
    structureChanged();
    resetAnchor();
}

void FlexGrid::clearRowOrder()
{
    m_ordered = false;
    m_order.clear();
    m_posOf.clear();
    m_orderRows = 0;
    structureChanged();
}

// Returns model rows from the given row's position to the end, in shown order; empty when the row
// is fixed or not shown.
QList<int> FlexGrid::shownRowsFrom(int row) const
{
    QList<int> out;
    const int start = posOfRow(row);
    if (start < m_model.fixedRows())
        return out;
    for (int p = start; p <= lastPos(); ++p)
        out << rowAtPos(p);
    return out;
}

// Clamped to the range in which the last row stays reachable, and the open editor moves with its
// cell.
void FlexGrid::setTopRow(int row)
{
    m_topRow = std::clamp(row, m_model.fixedRows(), maxTopRow());
    if (m_redraw)
        syncScrollBars();
    placeEditor();
    refresh();
}

int FlexGrid::leftCol() const
{
    const int fc = m_model.fixedCols();
    return std::clamp(m_leftCol, fc, std::max(fc, m_model.cols() - 1));
}

void FlexGrid::setLeftCol(int col)
{
    m_leftCol = std::clamp(col, m_model.fixedCols(), maxLeftCol());
    if (m_redraw)
        syncScrollBars();
    placeEditor();
    refresh();
}

// -1 while the pointer is outside the viewport or over no cell; the position comes from the mouse
// and viewport events.
int FlexGrid::mouseRow() const
{
    return m_mouseInside ? rowAt(m_mousePos.y()) : -1;
}

int FlexGrid::mouseCol() const
{
    return m_mouseInside ? colAt(m_mousePos.x()) : -1;
}

// Scrolls the least needed to show the row (a model row) and the column whole; a fixed,
// out-of-range, unshown or hidden target leaves that direction alone. A row above the view becomes
// the top row, a row below it makes the top row the lowest one that still shows it, and a row
// already in view leaves the top row as it is.
void FlexGrid::ensureVisible(int row, int col)
{
    const int pos = row >= m_model.fixedRows() && row < m_model.rows() ? posOfRow(row) : -1;
    if (pos >= m_model.fixedRows()) {
        int top = topRow();
        if (pos < top) {
            top = pos;
        } else {
            // The lowest top row that still shows the row whole.
            const int avail = viewSize().height() - fixedHeightPx();
            // With 100 px free below the fixed rows, 20 px rows and the target at position 12, the
            // walk adds positions 11 down to 8 (100 px) and stops before 7, so the top row becomes
            // at least 8.
            int first = pos;
            int used = rowPx(row);
            while (first > m_model.fixedRows() && used + rowPx(rowAtPos(first - 1)) <= avail) {
                used += rowPx(rowAtPos(first - 1));
                --first;
            }
            top = std::max(top, first);
        }
        // setTopRow is called only on a real change, sparing a scroll bar sync and a repaint.
        if (top != m_topRow)
            setTopRow(top);
    }
    if (col >= m_model.fixedCols() && col < m_model.cols() && !m_model.colHidden(col)) {
        int left = leftCol();
        if (col < left) {
            left = col;
        } else {
            const int avail = viewSize().width() - fixedWidthPx();
            int first = col;
            int used = colPx(col);
            while (first > m_model.fixedCols() && used + colPx(first - 1) <= avail) {
                used += colPx(first - 1);
                --first;
            }
            left = std::max(left, first);
        }
        if (left != m_leftCol)
            setLeftCol(left);
    }
}

// A user's move to another cell; an editable cell is offered to beforeEdit
// so that the window can tell at once whether it may be changed.
void FlexGrid::moveCurrent(int row, int col, bool extend)
{
    // A negative row or column is ignored. With extend the anchor stays, so the selection grows;
    // without it the selection collapses. The cancel flag sent with beforeEdit is never read, so
    // the move happens whatever the handler does.
    if (row < 0 || col < 0)
        return;
    m_row = row;
    m_col = col;
    if (!extend)
        resetAnchor();
    ensureVisible(row, col);
    refresh();
    if (m_editable != FlexEditable::None && row >= m_model.fixedRows() && col >= m_model.fixedCols()) {
        bool cancel = false;
        emit beforeEdit(row, col, cancel);
    }
}

void FlexGrid::onScroll()
{
    if (m_syncing)
        return;
    // The bars' new values are read before commitEdit, whose handlers run in between; a successful
    // commit closes the editor, so nothing is left to reposition.
    const int top = verticalScrollBar()->value();
    const int left = horizontalScrollBar()->value();
    if (m_editing && !commitEdit()) {
        // The edit is still open and refused: stay where it is.
        syncScrollBars();
        return;
    }
    // The values need no clamping, because the bars' ranges come from syncScrollBars.
    m_topRow = top;
    m_leftCol = left;
    viewport()->update();
}

// Turning redrawing back on redoes what structureChanged skipped while it was off: the current
// cell, the scroll bars and a repaint.
void FlexGrid::setRedraw(bool on)
{
    m_redraw = on;
    if (on) {
        fixCurrent();
        syncScrollBars();
        viewport()->update();
    }
}

void FlexGrid::setEditable(FlexEditable e)
{
    // Turning editing off closes an open edit without storing it.
    if (e == FlexEditable::None)
        cancelEdit();
    m_editable = e;
}

void FlexGrid::setSelectionMode(FlexSelection mode)
{
    m_selectionMode = mode;
    refresh();
}

// The editor's base colour follows the grid's so that an open edit looks like its cell.
void FlexGrid::setBackColor(const QColor &color)
{
    m_backColor = color;
    QPalette p = m_editor->palette();
    p.setColor(QPalette::Base, color);
    m_editor->setPalette(p);
    refresh();
}

// ---- editing --------------------------------------------------------------

bool FlexGrid::beginEdit(const QString *typed)
{
    // Returns false when an edit is already open, editing is off, or the current cell is fixed,
    // out of range or in a hidden column.
    if (m_editing || m_editable == FlexEditable::None)
        return false;
    const int r = m_row;
    const int c = m_col;
    if (r < m_model.fixedRows() || c < m_model.fixedCols() || r >= m_model.rows() || c >= m_model.cols()
        || m_model.colHidden(c))
        return false;
    bool cancel = false;
    // beforeEdit may refuse through cancel; a handler that moved the current cell also ends the
    // attempt, since the edit would open on a cell that is no longer current.
    emit beforeEdit(r, c, cancel);
    if (cancel || r != m_row || c != m_col)
        return false;
    // Scrolling comes before placeEditor because cellRect is invalid for a cell off screen.
    ensureVisible(r, c);
    m_editRow = r;
    m_editCol = c;
    m_editing = true;
    m_editor->setFont(font());
    // A typed character replaces the cell's text with the cursor after it; from F2 or a double
    // click the old text is kept and selected, so the first character typed replaces it.
    if (typed) {
        m_editor->setText(*typed);
        m_editor->end(false);
    } else {
        m_editor->setText(m_model.textMatrix(r, c));
        m_editor->selectAll();
    }
    placeEditor();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    return true;
}

void FlexGrid::placeEditor()
{
    if (!m_editing)
        return;
    // The editor is one pixel smaller to the right and below, so the grid lines drawn on those
    // edges stay visible. A cell scrolled off screen gives an invalid rectangle, and the editor
    // keeps its last place.
    const QRect rc = cellRect(m_editRow, m_editCol);
    if (rc.isValid())
        m_editor->setGeometry(rc.adjusted(0, 0, -1, -1));
}

// Ends the open edit through validateEdit; false while the edit stays open.
bool FlexGrid::commitEdit()
{
    if (!m_editing)
        return true;
    // m_inCommit blocks re-entry while validateEdit runs: a handler that opens a message box takes
    // the focus, and the resulting focus-out would otherwise commit again from the event filter. A
    // nested call reports the edit as still open.
    if (m_inCommit)
        return false;
    m_inCommit = true;
    const int r = m_editRow;
    const int c = m_editCol;
    bool cancel = false;
    emit validateEdit(r, c, cancel);
    if (!m_editing) { // the handler closed the edit itself
        m_inCommit = false;
        return true;
    }
    // A refused edit stays open and gets the focus back, which a message shown by the handler may
    // have taken.
    if (cancel) {
        m_inCommit = false;
        m_editor->setFocus(Qt::OtherFocusReason);
        return false;
    }
    const QString text = m_editor->text();
    const bool hadFocus = m_editor->hasFocus();
    // m_editing is cleared before the focus moves, so the editor's focus-out reaches the event
    // filter with no edit open and does not commit twice. The grid takes the focus only if the
    // editor had it, so a commit caused by the focus going elsewhere does not pull it back.
    m_editing = false;
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    m_editor->hide();
    // The text is stored only once the editor is closed, and afterEdit follows with m_inCommit
    // cleared so that its handlers may begin or commit another edit.
    m_model.setTextMatrix(r, c, text);
    refresh();
    m_inCommit = false;
    emit afterEdit(r, c);
    return true;
}

// Closes the editor without touching the model, clearing m_editing before the focus moves, as
// commitEdit does.
void FlexGrid::cancelEdit()
{
    if (!m_editing)
        return;
    const bool hadFocus = m_editor->hasFocus();
    m_editing = false;
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    m_editor->hide();
    refresh();
}

// Keys that end or leave the editor; true when the key was used.
bool FlexGrid::editorKey(QKeyEvent *event)
{
    // Return commits and then reports the Return code through keyPress, so handlers see the stored
    // text; Esc discards. Tab, Up, Down and the page keys commit and then move. Left, Right, Home
    // and End are not taken, so they move the cursor inside the editor. A refused commit still
    // uses the key and keeps the editor open in place.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (commitEdit()) {
            int ascii = VbKey::Return;
            emit keyPress(ascii);
        }
        return true;
    case Qt::Key_Escape:
        cancelEdit();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (commitEdit())
            navigate(event);
        return true;
    default:
        return false;
    }
}

bool FlexGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && m_editing) {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            auto *ke = static_cast<QKeyEvent *>(event);
            const int k = ke->key();
            const bool ours = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape
                || k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Up || k == Qt::Key_Down
                || k == Qt::Key_PageUp || k == Qt::Key_PageDown;
            // A ShortcutOverride accepted for these keys makes Qt deliver them to the editor as a
            // key press instead of firing a shortcut; returning false lets that delivery go on.
            if (event->type() == QEvent::ShortcutOverride) {
                // Keep window shortcuts (a default button, Esc) from taking these keys.
                if (ours)
                    event->accept();
                return false;
            }
            // Other keys reach the line edit as usual.
            if (ours)
                return editorKey(ke);
        } else if (event->type() == QEvent::FocusOut) {
            auto *fe = static_cast<QFocusEvent *>(event);
            // Losing the focus to another window or to a popup, such as the editor's context menu,
            // keeps the edit open.
            if (fe->reason() == Qt::ActiveWindowFocusReason || fe->reason() == Qt::PopupFocusReason)
                return false;
            QWidget *now = QApplication::focusWidget();
            // A click inside the grid is handled by the grid's own mouse press.
            if (now == this || now == viewport() || now == m_editor)
                return false;
            // Any other focus loss commits; when the commit is refused, commitEdit puts the focus
            // back on the editor.
            commitEdit();
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// ---- keyboard -------------------------------------------------------------

bool FlexGrid::event(QEvent *event)
{
    // Tab moves between cells rather than to the next control.
    if (event->type() == QEvent::KeyPress) {
        // Qt uses Tab and Backtab to move the focus before keyPressEvent would see them, so they
        // are routed there first; Ctrl and Alt chords keep Qt's handling.
        auto *ke = static_cast<QKeyEvent *>(event);
        if ((ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab)
            && !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(ke);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void FlexGrid::keyPressEvent(QKeyEvent *event)
{
    // Keys are accepted up front, and the paths that leave a key to the parent widget ignore it
    // again.
    event->accept();
    if (m_editing) {
        if (editorKey(event))
            return;
        // A key that the editor did not take comes back here: it ends here.
        // Only a key sent to the grid itself (the editor without the focus)
        // is handed on, once.
        if (m_keyToEditor || m_editor->hasFocus())
            return;
        m_keyToEditor = true;
        // The copy keeps the scan codes, text, auto-repeat and count, so the editor handles it as
        // it would a key typed into it.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                       static_cast<quint16>(event->count()));
        QCoreApplication::sendEvent(m_editor, &copy);
        m_keyToEditor = false;
        return;
    }
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // Tab gets no keyDown; every other key with a code does, with its modifiers packed by ShiftOf.
    // The check after the emit matters only if a handler writes the code back, and zero then
    // consumes the key.
    int code = tab ? 0 : KeyCodeOf(event);
    if (code != 0) {
        emit keyDown(code, ShiftOf(event->modifiers()));
        if (code == 0)
            return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    // The platform's copy keys put selectedText on the clipboard.
    if (event->matches(QKeySequence::Copy)) {
        if (QClipboard *clip = QGuiApplication::clipboard())
            clip->setText(selectedText());
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // Select all spans from the first shown row to the last and from the first visible
        // scrolling column to the last; a grid with no such row or column keeps its selection.
        const int lastRow = lastPos();
        const int firstCol = nextCol(m_model.fixedCols() - 1, 1);
        const int lastCol = nextCol(m_model.cols(), -1);
        if (lastRow >= m_model.fixedRows() && firstCol >= 0)
            selectRange(rowAtPos(m_model.fixedRows()), firstCol, rowAtPos(lastRow), lastCol);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // With Alt held these keys do nothing, though they stay accepted.
        if (!(mods & Qt::AltModifier))
            navigate(event);
        return;
    case Qt::Key_F2:
        // Only a bare F2 opens the editor, with the cell's text kept.
        if (!mods)
            beginEdit(nullptr);
        return;
    default:
        break;
    }
    int ascii = AsciiOf(event);
    // Keys that type nothing are ignored so that the parent widget can use them.
    if (ascii == 0) {
        event->ignore();
        return;
    }
    emit keyPress(ascii);
    if (event->key() == Qt::Key_Escape) {
        // Without an edit to drop, Esc belongs to the window (a dialog closes).
        event->ignore();
        return;
    }
    // Printable characters open the editor with that character as its text, while control
    // characters and DEL do not. ascii is read after keyPress, so a handler able to write it back
    // to a control value suppresses the edit.
    if (ascii >= 32 && ascii != 127) {
        const QString t(QChar(static_cast<char16_t>(ascii)));
        beginEdit(&t);
    }
}

// Text committed by an input method is reported through keyPress by its first character and opens
// the editor with the whole string; while an edit is open the event is ignored.
void FlexGrid::inputMethodEvent(QInputMethodEvent *event)
{
    const QString t = event->commitString();
    if (t.isEmpty() || m_editing) {
        event->ignore();
        return;
    }
    int ascii = t.at(0).unicode();
    emit keyPress(ascii);
    if (ascii != 0)
        beginEdit(&t);
    event->accept();
}

void FlexGrid::navigate(QKeyEvent *event)
{
    const int fr = m_model.fixedRows();
    const int fc = m_model.fixedCols();
    // Rows are walked in the order shown: r is a place in the view.
    const int lastRow = lastPos();
    // Without a shown scrolling row or a visible scrolling column there is nowhere to move.
    const int firstCol = nextCol(fc - 1, 1);
    if (lastRow < fr || firstCol < 0)
        return;
    int lastCol = nextCol(m_model.cols(), -1);
    // The starting place is the current row's position, or the first scrolling position when the
    // row is fixed or left out, and the current column, or the first visible one when it is fixed,
    // out of range or hidden.
    int r = std::clamp(posOfRow(m_row) >= fr ? posOfRow(m_row) : fr, fr, lastRow);
    int c = (m_col < fc || m_col >= m_model.cols() || m_model.colHidden(m_col)) ? firstCol : m_col;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // A page matches the vertical scroll bar's page step.
    const int page = std::max(1, static_cast<int>(visibleRows().size()) - fr - 1);
    switch (event->key()) {
    case Qt::Key_Left: {
        const int n = nextCol(c, -1);
        c = n >= 0 ? n : c;
        break;
    }
    case Qt::Key_Right: {
        const int n = nextCol(c, 1);
        c = n >= 0 ? n : c;
        break;
    }
    case Qt::Key_Up: r = std::max(fr, r - 1); break;
    case Qt::Key_Down: r = std::min(lastRow, r + 1); break;
    case Qt::Key_PageUp: r = std::max(fr, r - page); break;
    case Qt::Key_PageDown: r = std::min(lastRow, r + page); break;
    case Qt::Key_Home:
        if (ctrl)
            r = fr;
        else
            c = firstCol;
        break;
    case Qt::Key_End:
        if (ctrl)
            r = lastRow;
        else
            c = lastCol;
        break;
    // Tab past the last column wraps to the first visible column of the next row, and Shift+Tab
    // before the first goes to the last column of the previous row; beyond the first or last cell
    // the focus leaves the grid. With visible columns 1 to 3, Tab from column 3 at position 4
    // lands on column 1 at position 5.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        const int n = nextCol(c, back ? -1 : 1);
        if (n >= 0) {
            c = n;
        } else if (!back && r < lastRow) {
            ++r;
            c = firstCol;
        } else if (back && r > fr) {
            --r;
            c = lastCol;
        } else {
            focusNextPrevChild(!back);
            return;
        }
        break;
    }
    default: return;
    }
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    // Shift with the arrows, page keys, Home or End extends the selection; with Tab it only
    // reverses the direction.
    const bool extend = !tab && (event->modifiers() & Qt::ShiftModifier);
    // The position is turned back into a model row before it becomes current.
    r = rowAtPos(r);
    // A key that cannot move, such as Up on the first row, still collapses a shift-extended
    // selection when pressed without Shift.
    if (r != m_row || c != m_col)
        moveCurrent(r, c, extend);
    else if (!extend && (m_anchorRow != m_row || m_anchorCol != m_col))
        resetAnchor();
}

// ---- mouse ----------------------------------------------------------------

bool FlexGrid::viewportEvent(QEvent *event)
{
    // Tracks whether the pointer is over the viewport, for mouseRow and mouseCol, before the event
    // goes on to Qt as usual.
    switch (event->type()) {
    case QEvent::Leave:
        m_mouseInside = false;
        break;
    case QEvent::Enter:
        m_mouseInside = true;
        m_mousePos = static_cast<QEnterEvent *>(event)->position().toPoint();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void FlexGrid::mouseMoveEvent(QMouseEvent *event)
{
    m_mousePos = event->position().toPoint();
    m_mouseInside = viewport()->rect().contains(m_mousePos);
    if (m_pressed && !m_editing && (event->buttons() & Qt::LeftButton)) {
        // Dragging widens the selection to the cell under the pointer.
        const int r = rowAt(m_mousePos.y());
        const int c = colAt(m_mousePos.x());
        // Only scrolling cells take part; the anchor set on the press stays, and no beforeEdit is
        // emitted for the cells passed on the way.
        if (r >= m_model.fixedRows() && c >= m_model.fixedCols() && (r != m_row || c != m_col)) {
            m_row = r;
            m_col = c;
            ensureVisible(r, c);
            refresh();
        }
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void FlexGrid::mousePressEvent(QMouseEvent *event)
{
    m_mousePos = event->position().toPoint();
    m_mouseInside = true;
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // m_pressed is set before the edit is committed, so the release still emits click even when a
    // refused edit stops the press here.
    m_pressed = true;
    if (m_editing && !commitEdit())
        return;
    // The grid takes the focus only after the edit is closed, so the editor's focus-out finds no
    // edit to commit.
    setFocus(Qt::MouseFocusReason);
    const int r = rowAt(m_mousePos.y());
    const int c = colAt(m_mousePos.x());
    // Shift+click extends from the anchor as Shift does with the arrow keys.
    const bool extend = event->modifiers() & Qt::ShiftModifier;
    // Clicks on the fixed rows at the top, such as column captions, change nothing.
    if (r >= m_model.fixedRows() && c >= m_model.fixedCols()) {
        moveCurrent(r, c, extend);
    } else if (r >= m_model.fixedRows() && c >= 0) {
        // A click on a row's fixed cells (its number, its name) makes the
        // row current and keeps the column.
        const int col = m_col >= m_model.fixedCols() ? m_col : nextCol(m_model.fixedCols() - 1, 1);
        if (col >= 0)
            moveCurrent(r, col, extend);
    }
}

void FlexGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_mousePos = event->position().toPoint();
    // Only a left press that started on the grid ends in click; other releases go to the base
    // class.
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        emit click();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void FlexGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_mousePos = event->position().toPoint();
    if (event->button() != Qt::LeftButton)
        return;
    const int r = rowAt(m_mousePos.y());
    const int c = colAt(m_mousePos.x());
    // A double click on a fixed cell does nothing, and a refused edit stays open; otherwise the
    // cell becomes current if it is not already and is edited with its text kept.
    if (r < m_model.fixedRows() || c < m_model.fixedCols() || (m_editing && !commitEdit()))
        return;
    if (r != m_row || c != m_col)
        moveCurrent(r, c);
    beginEdit(nullptr);
}

// ---- painting -------------------------------------------------------------

void FlexGrid::updateDefaults()
{
    const QFontMetrics fm(font());
    // As dense as a spreadsheet: a pixel of air under the line height, so a
    // large screen shows many rows.
    m_defaultRowPx = fm.height() + 1;
    // colPx and colWidth use this result for every column without a stored width.
    m_defaultColPx = Px(kDefaultColTwips);
}

void FlexGrid::changeEvent(QEvent *event)
{
    // A font change alters the default row height, text widths and the editor's font, so the
    // layout and the editor's place are redone.
    if (event->type() == QEvent::FontChange) {
        updateDefaults();
        m_editor->setFont(font());
        structureChanged();
        placeEditor();
    }
    QAbstractScrollArea::changeEvent(event);
}

void FlexGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Scroll limits depend on the viewport's size, so they are recomputed after the base class has
    // resized it.
    if (m_redraw)
        syncScrollBars();
    placeEditor();
}

void FlexGrid::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    const QPalette &pal = palette();
    // The Dark colour shows wherever no cell reaches, right of the last column and below the last
    // row.
    p.fillRect(area, pal.color(QPalette::Dark));

    const QList<Span> rows = visibleRows();
    const QList<Span> cols = visibleCols();
    const int fr = m_model.fixedRows();
    const int fc = m_model.fixedCols();
    const QColor fixedBack = pal.color(QPalette::Button);
    const QColor fixedText = pal.color(QPalette::ButtonText);
    const QColor gridLine(192, 192, 192);
    const QColor fixedLine = pal.color(QPalette::Mid);
    QRect current;
    const Range sel = selection();
    // The selection tint is drawn only for a selection of more than one cell, since a single
    // current cell shows its frame or row highlight instead; alpha 70 of 255 keeps the cell colour
    // visible beneath it.
    const bool wide = !sel.isEmpty() && (sel.row1 != sel.row2 || sel.col1 != sel.col2);
    QColor selBack = pal.color(QPalette::Highlight);
    selBack.setAlpha(70);

    for (const Span &rs : rows) {
        for (const Span &cs : cols) {
            const QRect cell(cs.pos, rs.pos, cs.size, rs.size);
            const bool fixed = rs.index < fr || cs.index < fc;
            // In ByRow mode the current row's scrolling cells take the highlight colours in full.
            const bool highlighted = !fixed && rs.index == m_row && m_selectionMode == FlexSelection::ByRow;
            QColor back = fixed ? fixedBack : m_backColor;
            // An invalid per-cell fore colour means none was set, so the palette's text colour for
            // fixed or scrolling cells is used.
            QColor fore = m_model.cellForeColor(rs.index, cs.index);
            if (!fore.isValid())
                fore = fixed ? fixedText : pal.color(QPalette::Text);
            if (highlighted) {
                back = pal.color(QPalette::Highlight);
                fore = pal.color(QPalette::HighlightedText);
            }
            p.fillRect(cell, back);
            // Rows are compared by position because the selection is kept in positions.
            if (wide && !fixed && !highlighted && posOfRow(rs.index) >= sel.row1 && posOfRow(rs.index) <= sel.row2
                && cs.index >= sel.col1 && cs.index <= sel.col2)
                p.fillRect(cell, selBack);
            const QString t = m_model.textMatrix(rs.index, cs.index);
            if (!t.isEmpty()) {
                p.setPen(fore);
                // Text is inset by kPadPx on both sides, which the widths from setFormatString and
                // autoSize allow for.
                p.drawText(cell.adjusted(kPadPx, 0, -kPadPx, 0),
                           static_cast<int>(m_model.effectiveAlignment(rs.index, cs.index)), t);
            }
            p.setPen(fixed ? fixedLine : gridLine);
            // Each cell draws only its right and bottom edges, so neighbours share one line and
            // the view's left and top edges get none.
            p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
            p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
            // The current cell is only remembered here and framed after all cells, so no later
            // cell paints over the frame.
            if (rs.index == m_row && cs.index == m_col && !fixed)
                current = cell;
        }
    }
    if (current.isValid() && m_selectionMode == FlexSelection::Free) {
        QPen pen(pal.color(QPalette::Highlight));
        pen.setWidth(2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on the outline, so the rectangle is pulled in by one pixel to
        // keep the frame inside the cell.
        p.drawRect(current.adjusted(1, 1, -1, -1));
    }
}

} // namespace trv
