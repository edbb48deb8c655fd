#include "dialogs/FlexGrid.h"
#include "gridmodel/GridCsv.h"
#include "dialogs/Twips.h"
#include "base/AppError.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QWindow>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace trv;

namespace {

constexpr int kColTwips = 1500;
constexpr int kRowTwips = 300;

// A shown grid with every column kColTwips wide and every row kRowTwips high,
// so that tests can point at cells.
struct GridWindow {
    QWidget window;
    FlexGrid *grid = nullptr;
    QLineEdit *other = nullptr;

    GridWindow(int rows, int cols, int fixedRows = 1, int fixedCols = 1)
    {
        auto *layout = new QVBoxLayout(&window);
        grid = new FlexGrid;
        other = new QLineEdit;
        layout->addWidget(grid);
        layout->addWidget(other);
        grid->setRows(rows);
        grid->setCols(cols);
        grid->setFixedRows(fixedRows);
        grid->setFixedCols(fixedCols);
        grid->setColWidth(-1, kColTwips);
        for (int r = 0; r < rows; ++r)
            grid->setRowHeight(r, kRowTwips);
        window.resize(Px(kColTwips) * 4 + 40, Px(kRowTwips) * 8 + 60);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Centre of the cell in the given visible slot (fixed rows and columns
    // count first), in viewport coordinates.
    QPoint slot(int rowSlot, int colSlot) const
    {
        return QPoint(Px(kColTwips) * colSlot + Px(kColTwips) / 2, Px(kRowTwips) * rowSlot + Px(kRowTwips) / 2);
    }
    QLineEdit *editor() const { return grid->viewport()->findChild<QLineEdit *>(); }
    // Moves the pointer over a point of the grid. (The test library moves the
    // shared cursor, which sends nothing when it is already there.)
    void hover(QPoint pos) const
    {
        QMouseEvent move(QEvent::MouseMove, pos, grid->viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
    }
};

// Records the grid's editor events as text, in order.
struct EventLog {
    QStringList events;
    int cancelBeforeCol = -1;
    bool refuseNonNumbers = false;

    explicit EventLog(FlexGrid *g)
    {
        QObject::connect(g, &FlexGrid::beforeEdit, g, [this, g](int r, int c, bool &cancel) {
            events << QStringLiteral("before %1,%2").arg(r).arg(c);
            cancel = c == cancelBeforeCol;
            Q_UNUSED(g);
        });
        QObject::connect(g, &FlexGrid::validateEdit, g, [this, g](int r, int c, bool &cancel) {
            events << QStringLiteral("validate %1,%2 [%3] cell [%4]").arg(r).arg(c).arg(g->editText(),
                                                                                     g->textMatrix(r, c));
            bool ok = true;
            const QString t = g->editText().trimmed();
            if (refuseNonNumbers && !t.isEmpty())
                t.toDouble(&ok);
            cancel = !ok;
        });
        QObject::connect(g, &FlexGrid::afterEdit, g, [this, g](int r, int c) {
            events << QStringLiteral("after %1,%2 [%3]").arg(r).arg(c).arg(g->textMatrix(r, c));
        });
        QObject::connect(g, &FlexGrid::keyPress, g, [this](int &k) { events << QStringLiteral("key %1").arg(k); });
        QObject::connect(g, &FlexGrid::click, g, [this] { events << QStringLiteral("click"); });
    }
};

QStringList RowTexts(const FlexGrid &g, int row)
{
    QStringList out;
    for (int c = 0; c < g.cols(); ++c)
        out << g.textMatrix(row, c);
    return out;
}

} // namespace

class tst_flexgrid : public QObject {
    Q_OBJECT
private slots:
    void rowsAndFixedCounts();
    void addItem_data();
    void addItem();
    void formatString();
    void badIndexRaises();
    void fixedPartsStayWhileScrolling();
    void mouseOutsideCells();
    void clicksAndBeforeEditProbe();
    void typingEditsCell();
    void beforeEditCancelKeepsCellShut();
    void validateEditCancelKeepsEditorOpen();
    void escapeAndLeavingTheGrid();
    void fixedAndReadOnlyCellsNotEditable();
    void enterThenTabMovesOn();
    void hiddenColumnSkipped();
    void csvBytes();
    void csvFile();
    void everyKeyHandledOnce_data();
    void everyKeyHandledOnce();
    void selectionCopiesAsTabText();
    void fixedCellClickSetsRow();
    void escapeWithoutEditorReachesDialog();
    void rowOrderFiltersAndSortsTheView();
};

void tst_flexgrid::rowsAndFixedCounts()
{
    FlexGrid g;
    g.setCols(3);
    g.setRows(4);
    g.setFixedRows(1);
    g.setTextMatrix(0, 1, QStringLiteral("head"));
    g.setTextMatrix(3, 2, QStringLiteral("x"));
    g.setRowData(3, 9);

    // Rows = fixed rows removes the data rows and keeps the header.
    g.setRows(g.fixedRows());
    QCOMPARE(g.rows(), 1);
    QCOMPARE(g.textMatrix(0, 1), QStringLiteral("head"));
    g.setRows(4);
    QCOMPARE(g.textMatrix(3, 2), QString());
    QCOMPARE(g.rowData(3), QVariant());

    // Fewer rows than fixed ones lowers the fixed count; more fixed adds rows.
    g.setRows(0);
    QCOMPARE(g.fixedRows(), 0);
    QCOMPARE(g.row(), -1);
    g.setFixedRows(2);
    QCOMPARE(g.rows(), 2);

    // The current cell moves to the first data cell when data rows appear.
    g.setFixedCols(1);
    g.setRows(5);
    QCOMPARE(g.row(), 2);
    QCOMPARE(g.col(), 1);

    // Clear empties the cells but keeps rows and row tags.
    g.setTextMatrix(4, 2, QStringLiteral("y"));
    g.setRowData(4, 7);
    g.clear();
    QCOMPARE(g.rows(), 5);
    QCOMPARE(g.textMatrix(4, 2), QString());
    QCOMPARE(g.rowData(4), QVariant(7));
}

void tst_flexgrid::addItem_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("cols");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("cells");

    const QString none; // the default separator, a tab
    QTest::newRow("tabs") << none << 3 << QStringLiteral("a\tb\tc") << QStringList{"a", "b", "c"};
    QTest::newRow("trailing tab") << none << 3 << QStringLiteral("a\tb\t") << QStringList{"a", "b", ""};
    QTest::newRow("extra cells dropped") << none << 2 << QStringLiteral("a\tb\tc\td") << QStringList{"a", "b"};
    QTest::newRow("no separator") << none << 3 << QStringLiteral("期間進銷存彙總表")
                                  << QStringList{QStringLiteral("期間進銷存彙總表"), "", ""};
    QTest::newRow("empty line") << none << 2 << QString() << QStringList{"", ""};
    QTest::newRow("table source") << QStringLiteral("#") << 3 << QStringLiteral("A#B") << QStringList{"A", "B", ""};
    QTest::newRow("bar") << QStringLiteral("|") << 3 << QStringLiteral("1|2|3") << QStringList{"1", "2", "3"};
    QTest::newRow("tab not a cell break under bar")
        << QStringLiteral("|") << 2 << QStringLiteral("a\tb|c") << QStringList{"a\tb", "c"};
}

void tst_flexgrid::addItem()
{
    QFETCH(QString, separator);
    QFETCH(int, cols);
    QFETCH(QString, line);
    QFETCH(QStringList, cells);

    FlexGrid g;
    g.setCols(cols);
    g.setRows(1);
    if (!separator.isEmpty())
        g.setColSeparator(separator);
    g.addItem(line);
    QCOMPARE(g.rows(), 2);
    QCOMPARE(RowTexts(g, 1), cells);
}

void tst_flexgrid::formatString()
{
    FlexGrid g;
    g.setRows(3);
    g.setFormatString(QStringLiteral("^週日|>數量|料號"));
    QCOMPARE(g.cols(), 3);
    QCOMPARE(RowTexts(g, 0), (QStringList{QStringLiteral("週日"), QStringLiteral("數量"), QStringLiteral("料號")}));
    g.setTextMatrix(1, 0, QStringLiteral(" 1"));
    g.setTextMatrix(1, 2, QStringLiteral("1,000.25"));
    g.setTextMatrix(2, 2, QStringLiteral("A01"));
    const auto horizontal = [&](int r, int c) { return g.model().effectiveAlignment(r, c) & Qt::AlignHorizontal_Mask; };
    QCOMPARE(horizontal(0, 0), Qt::AlignHCenter);
    QCOMPARE(horizontal(1, 0), Qt::AlignHCenter);
    QCOMPARE(horizontal(1, 1), Qt::AlignRight);
    // Without a mark the alignment is general: numbers right, text left.
    QCOMPARE(horizontal(1, 2), Qt::AlignRight);
    QCOMPARE(horizontal(2, 2), Qt::AlignLeft);
    g.setCellAlignment(1, 2, 2, 2, Qt::AlignHCenter);
    QCOMPARE(horizontal(2, 2), Qt::AlignHCenter);

    // Fewer captions than columns relabel the first ones and keep the rest.
    g.setCols(5);
    g.setTextMatrix(2, 4, QStringLiteral("kept"));
    g.setFormatString(QStringLiteral("配送日|店別"));
    QCOMPARE(g.cols(), 5);
    QCOMPARE(g.textMatrix(0, 1), QStringLiteral("店別"));
    QCOMPARE(g.textMatrix(0, 2), QStringLiteral("料號"));
    QCOMPARE(g.textMatrix(2, 4), QStringLiteral("kept"));
}

void tst_flexgrid::badIndexRaises()
{
    FlexGrid g;
    g.setRows(2);
    g.setCols(2);
    QVERIFY_THROWS_EXCEPTION(AppError, g.textMatrix(2, 0));
    QVERIFY_THROWS_EXCEPTION(AppError, g.setTextMatrix(0, 2, QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(AppError, g.setRowData(-1, 1));
    QVERIFY_THROWS_EXCEPTION(AppError, g.setColWidth(5, 100));
}

void tst_flexgrid::fixedPartsStayWhileScrolling()
{
    GridWindow w(100, 12, 1, 2);
    FlexGrid *g = w.grid;
    for (int r = 0; r < g->rows(); ++r)
        for (int c = 0; c < g->cols(); ++c)
            g->setTextMatrix(r, c, QStringLiteral("%1/%2").arg(r).arg(c));

    g->setTopRow(50);
    QCOMPARE(g->topRow(), 50);
    g->setLeftCol(5);
    QCOMPARE(g->leftCol(), 5);

    // The header row and the fixed columns stay where they were.
    w.hover(w.slot(0, 0));
    QCOMPARE(g->mouseRow(), 0);
    QCOMPARE(g->mouseCol(), 0);
    w.hover(w.slot(1, 1));
    QCOMPARE(g->mouseRow(), 50);
    QCOMPARE(g->mouseCol(), 1);
    w.hover(w.slot(2, 2));
    QCOMPARE(g->mouseRow(), 51);
    QCOMPARE(g->mouseCol(), 5);

    // Scrolling stops at the last screenful; it never uncovers a fixed row.
    g->setTopRow(99);
    QVERIFY(g->topRow() < 99);
    const int lastTop = g->topRow();
    QCOMPARE(lastTop, g->verticalScrollBar()->maximum());
    g->setTopRow(g->rows()); // past the end, as a scroll-down button may ask
    QCOMPARE(g->topRow(), lastTop);
    g->setTopRow(0);
    QCOMPARE(g->topRow(), 1);
    g->setTopRow(-1);
    QCOMPARE(g->topRow(), 1);

    // Keyboard moves scroll the current row into view; Ctrl+End and
    // Ctrl+Home go to the last and first row and keep the column.
    g->select(1, 2);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(g->row(), 99);
    QCOMPARE(g->col(), 2);
    QCOMPARE(g->topRow(), g->verticalScrollBar()->maximum());
    QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(g->row(), 1);
    QCOMPARE(g->col(), 2);
    QCOMPARE(g->topRow(), 1);
}

void tst_flexgrid::mouseOutsideCells()
{
    GridWindow w(3, 2);
    FlexGrid *g = w.grid;
    EventLog log(g);

    // Below the last row and right of the last column there is no cell.
    w.hover(w.slot(5, 1));
    QCOMPARE(g->mouseRow(), -1);
    QCOMPARE(g->mouseCol(), 1);
    w.hover(w.slot(1, 3));
    QCOMPARE(g->mouseRow(), 1);
    QCOMPARE(g->mouseCol(), -1);

    // A click on the empty area is still a click, but changes nothing.
    g->select(2, 1);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, w.slot(5, 1));
    QCOMPARE(log.events, QStringList{QStringLiteral("click")});
    QCOMPARE(g->row(), 2);

    w.hover(w.slot(1, 1));
    QCOMPARE(g->mouseRow(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(g->viewport(), &leave);
    QCOMPARE(g->mouseRow(), -1);
    QCOMPARE(g->mouseCol(), -1);
}

void tst_flexgrid::clicksAndBeforeEditProbe()
{
    GridWindow w(4, 3);
    FlexGrid *g = w.grid;
    g->setEditable(FlexEditable::KbdMouse);
    EventLog log(g);

    // A click on a data cell makes it current and asks whether it may be
    // edited, without opening the editor.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, w.slot(2, 2));
    QCOMPARE(log.events, (QStringList{QStringLiteral("before 2,2"), QStringLiteral("click")}));
    QCOMPARE(g->row(), 2);
    QCOMPARE(g->col(), 2);
    QVERIFY(!g->isEditing());

    // A click on the header leaves the current cell and asks nothing.
    log.events.clear();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, w.slot(0, 1));
    QCOMPARE(log.events, QStringList{QStringLiteral("click")});
    QCOMPARE(g->row(), 2);
    QCOMPARE(g->mouseRow(), 0);

    // A read-only grid reports clicks but never asks.
    g->setEditable(FlexEditable::None);
    log.events.clear();
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, w.slot(1, 1));
    QCOMPARE(log.events, QStringList{QStringLiteral("click")});
    QCOMPARE(g->row(), 1);
}

void tst_flexgrid::typingEditsCell()
{
    GridWindow w(4, 3);
    FlexGrid *g = w.grid;
    g->setEditable(FlexEditable::KbdMouse);
    g->setTextMatrix(1, 2, QStringLiteral("3"));
    g->select(1, 2);
    EventLog log(g);

    QTest::keyClick(g, Qt::Key_1);
    QVERIFY(g->isEditing());
    QCOMPARE(g->editText(), QStringLiteral("1"));
    QTest::keyClicks(w.editor(), QStringLiteral("2.5"));
    QTest::keyClick(w.editor(), Qt::Key_Return);

    QVERIFY(!g->isEditing());
    QCOMPARE(g->textMatrix(1, 2), QStringLiteral("12.5"));
    QCOMPARE(log.events, (QStringList{QStringLiteral("key 49"), QStringLiteral("before 1,2"),
                                      QStringLiteral("validate 1,2 [12.5] cell [3]"),
                                      QStringLiteral("after 1,2 [12.5]"), QStringLiteral("key 13")}));

    // F2 opens the editor on the cell's own text.
    log.events.clear();
    QTest::keyClick(g, Qt::Key_F2);
    QVERIFY(g->isEditing());
    QCOMPARE(g->editText(), QStringLiteral("12.5"));
}

void tst_flexgrid::beforeEditCancelKeepsCellShut()
{
    GridWindow w(4, 4);
    FlexGrid *g = w.grid;
    g->setEditable(FlexEditable::KbdMouse);
    EventLog log(g);
    log.cancelBeforeCol = 2;

    g->select(1, 2);
    QTest::keyClick(g, Qt::Key_5);
    QVERIFY(!g->isEditing());
    QCOMPARE(g->textMatrix(1, 2), QString());
    QCOMPARE(log.events, (QStringList{QStringLiteral("key 53"), QStringLiteral("before 1,2")}));

    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, w.slot(1, 2));
    QVERIFY(!g->isEditing());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, w.slot(1, 3));
    QVERIFY(g->isEditing());
}

void tst_flexgrid::validateEditCancelKeepsEditorOpen()
{
    GridWindow w(4, 3);
    FlexGrid *g = w.grid;
    g->setEditable(FlexEditable::KbdMouse);
    g->setTextMatrix(2, 1, QStringLiteral("10"));
    g->select(2, 1);
    EventLog log(g);
    log.refuseNonNumbers = true;

    QTest::keyClick(g, Qt::Key_A);
    QTest::keyClick(w.editor(), Qt::Key_Return);
    QVERIFY(g->isEditing());
    QCOMPARE(g->textMatrix(2, 1), QStringLiteral("10"));
    QVERIFY(!log.events.join(u'|').contains(QStringLiteral("after")));

    // Moving away is refused too while the text is refused.
    QTest::keyClick(w.editor(), Qt::Key_Down);
    QVERIFY(g->isEditing());
    QCOMPARE(g->row(), 2);

    // Clearing the text is accepted.
    w.editor()->clear();
    QTest::keyClick(w.editor(), Qt::Key_Down);
    QVERIFY(!g->isEditing());
    QCOMPARE(g->textMatrix(2, 1), QString());
    QCOMPARE(log.events.last(), QStringLiteral("before 3,1"));
    QVERIFY(log.events.contains(QStringLiteral("after 2,1 []")));
    QCOMPARE(g->row(), 3);
}

void tst_flexgrid::escapeAndLeavingTheGrid()
{
    GridWindow w(4, 3);
    FlexGrid *g = w.grid;
    g->setEditable(FlexEditable::KbdMouse);
    g->setTextMatrix(1, 1, QStringLiteral("old"));
    g->select(1, 1);
    EventLog log(g);

    QTest::keyClick(g, Qt::Key_X);
    QTest::keyClick(w.editor(), Qt::Key_Escape);
    QVERIFY(!g->isEditing());
    QCOMPARE(g->textMatrix(1, 1), QStringLiteral("old"));
    QVERIFY(!log.events.join(u'|').contains(QStringLiteral("validate")));

    // Focus moving to another control (a button being clicked) ends the
    // edit through validation, so typed text is never lost.
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    QTest::keyClick(g, Qt::Key_Y);
    QVERIFY(w.editor()->hasFocus());
    w.other->setFocus(Qt::MouseFocusReason);
    QVERIFY(!g->isEditing());
    QCOMPARE(g->textMatrix(1, 1), QStringLiteral("y"));
}

void tst_flexgrid::fixedAndReadOnlyCellsNotEditable()
{
    GridWindow w(3, 3);
    FlexGrid *g = w.grid;
    g->setEditable(FlexEditable::KbdMouse);
    EventLog log(g);

    for (const QPoint cell : {QPoint(0, 1), QPoint(1, 0)}) {
        g->select(cell.x(), cell.y());
        QTest::keyClick(g, Qt::Key_7);
        QTest::keyClick(g, Qt::Key_F2);
        QVERIFY(!g->isEditing());
    }
    QVERIFY(!log.events.join(u'|').contains(QStringLiteral("before")));

    g->setEditable(FlexEditable::None);
    g->select(1, 1);
    QTest::keyClick(g, Qt::Key_7);
    QVERIFY(!g->isEditing());
    QCOMPARE(g->textMatrix(1, 1), QString());
}

void tst_flexgrid::enterThenTabMovesOn()
{
    GridWindow w(3, 4);
    FlexGrid *g = w.grid;
    g->setEditable(FlexEditable::KbdMouse);
    // The count grid's handler: Enter is followed by a Tab.
    QObject::connect(g, &FlexGrid::keyPress, g, [g](int &k) {
        if (k == 13)
            QCoreApplication::postEvent(g, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
    });
    g->select(1, 2);
    QTest::keyClick(g, Qt::Key_4);
    QTest::keyClick(w.editor(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(g->textMatrix(1, 2), QStringLiteral("4"));
    QCOMPARE(g->col(), 3);

    // From the last column a Tab goes on to the next row's first data column.
    QTest::keyClick(g, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(g->row(), 2);
    QCOMPARE(g->col(), 1);

    // A key-down handler can swallow a key.
    QObject::connect(g, &FlexGrid::keyDown, g, [](int &code, int) {
        if (code == VbKey::Up)
            code = 0;
    });
    QTest::keyClick(g, Qt::Key_Up);
    QCOMPARE(g->row(), 2);
}

void tst_flexgrid::hiddenColumnSkipped()
{
    GridWindow w(3, 5);
    FlexGrid *g = w.grid;
    g->setColHidden(2, true);
    g->select(1, 1);
    QTest::keyClick(g, Qt::Key_Right);
    QCOMPARE(g->col(), 3);
    QTest::keyClick(g, Qt::Key_Backtab);
    QCOMPARE(g->col(), 1);

    // The hidden column takes no room: the pointer two slots in is over column 3.
    w.hover(w.slot(1, 2));
    QCOMPARE(g->mouseCol(), 3);

    // Hiding column 0 of a grid that has it fixed leaves the next fixed one first.
    g->setColHidden(0, true);
    w.hover(w.slot(1, 0));
    QCOMPARE(g->mouseCol(), 1);
}

void tst_flexgrid::csvBytes()
{
    FlexGridModel m;
    m.setCols(4);
    m.setRows(3);
    m.setFixedCols(1);
    m.setTextMatrix(0, 0, QStringLiteral("2024/05/01")); // fixed: not written
    m.setTextMatrix(0, 1, QStringLiteral("料號"));
    m.setTextMatrix(0, 2, QStringLiteral("物料名稱"));
    m.setTextMatrix(1, 1, QStringLiteral("1,000.25"));
    m.setTextMatrix(1, 2, QStringLiteral("say \"hi\""));
    m.setTextMatrix(1, 3, QStringLiteral("two\r\nlines"));
    m.setTextMatrix(2, 3, QStringLiteral("们")); // not in code page 950

    QCOMPARE(GridCsvBytes(m), QByteArray("\xAE\xC6\xB8\xB9,\xAA\xAB\xAE\xC6\xA6\x57\xBA\xD9,\r\n"
                                         "\"1,000.25\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n"
                                         ",,?\r\n"));

    // Fixed rows are left out too; only fixed rows leaves nothing to write.
    m.setFixedRows(1);
    QVERIFY(GridCsvBytes(m).startsWith("\"1,000.25\""));
    m.setRows(1);
    QCOMPARE(GridCsvBytes(m), QByteArray());
}

void tst_flexgrid::csvFile()
{
    test::ProgramRoot root;
    FlexGrid g;
    g.setRows(2);
    g.setCols(3);
    g.setFixedRows(0);
    g.setFixedCols(1);
    g.setTextMatrix(0, 1, QStringLiteral("A"));
    const QString path = root.dat() + QStringLiteral("/庫存表_20240501.CSV");

    g.saveCsv(path);
    QCOMPARE(test::ReadBytes(path), QByteArray("A,\r\n,\r\n"));
    g.setRows(1);
    g.saveCsv(path);
    QCOMPARE(test::ReadBytes(path), QByteArray("A,\r\n"));

    try {
        g.saveCsv(root.root() + QStringLiteral("/missing/x.CSV"));
        QFAIL("writing into a missing folder succeeded");
    } catch (const AppError &e) {
        QCOMPARE(e.number(), ErrNo::PathFileAccess);
    }
}

// Keys arrive as the window system delivers them: through the window to the
// widget with the focus (the editor when one is open), shortcut check first.
void tst_flexgrid::everyKeyHandledOnce_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    const QList<std::pair<const char *, int>> keys = {
        {"A", Qt::Key_A}, {"C", Qt::Key_C}, {"V", Qt::Key_V}, {"X", Qt::Key_X}, {"Z", Qt::Key_Z},
        {"5", Qt::Key_5}, {"Minus", Qt::Key_Minus}, {"Period", Qt::Key_Period}, {"Space", Qt::Key_Space},
        {"F1", Qt::Key_F1}, {"F2", Qt::Key_F2}, {"F3", Qt::Key_F3}, {"F4", Qt::Key_F4}, {"F5", Qt::Key_F5},
        {"F6", Qt::Key_F6}, {"F7", Qt::Key_F7}, {"F8", Qt::Key_F8}, {"F9", Qt::Key_F9}, {"F10", Qt::Key_F10},
        {"F11", Qt::Key_F11}, {"F12", Qt::Key_F12}, {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right},
        {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End},
        {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown}, {"Insert", Qt::Key_Insert},
        {"Delete", Qt::Key_Delete}, {"Backspace", Qt::Key_Backspace}, {"Esc", Qt::Key_Escape},
        {"Enter", Qt::Key_Return}, {"Tab", Qt::Key_Tab}};
    const QList<std::pair<const char *, int>> mods = {
        {"none", Qt::NoModifier}, {"Shift", Qt::ShiftModifier}, {"Ctrl", Qt::ControlModifier},
        {"Alt", Qt::AltModifier}, {"Ctrl+Shift", Qt::ControlModifier | Qt::ShiftModifier}};
    for (const auto &[keyName, key] : keys)
        for (const auto &[modName, mod] : mods)
            QTest::addRow("%s+%s", modName, keyName) << key << mod;
}

void tst_flexgrid::everyKeyHandledOnce()
{
    QFETCH(int, key);
    QFETCH(int, mods);
    const auto k = static_cast<Qt::Key>(key);
    const auto m = Qt::KeyboardModifiers(mods);
    GridWindow w(6, 4);
    FlexGrid *g = w.grid;
    g->setEditable(FlexEditable::KbdMouse);
    QApplication::clipboard()->setText(QStringLiteral("9"));
    QWindow *win = w.window.windowHandle();
    QVERIFY(QTest::qWaitForWindowActive(&w.window));

    // With the editor open on "12" over a cell holding "7": the key is
    // handled once and the program goes on. Keys that end the edit store
    // it (Esc drops it); any other key leaves the edit open over the cell.
    g->setTextMatrix(2, 2, QStringLiteral("7"));
    g->select(2, 2);
    g->setFocus();
    QTest::keyClick(win, Qt::Key_1);
    QTest::keyClick(win, Qt::Key_2);
    QVERIFY(g->isEditing());
    QCOMPARE(g->editText(), QStringLiteral("12"));
    QTest::keyClick(win, k, m);
    const bool ends = k == Qt::Key_Return || k == Qt::Key_Tab || k == Qt::Key_Up || k == Qt::Key_Down
        || k == Qt::Key_PageUp || k == Qt::Key_PageDown;
    if (k == Qt::Key_Escape) {
        QVERIFY(!g->isEditing());
        QCOMPARE(g->textMatrix(2, 2), QStringLiteral("7"));
    } else if (ends) {
        QVERIFY(!g->isEditing());
        QCOMPARE(g->textMatrix(2, 2), QStringLiteral("12"));
    } else {
        QVERIFY(g->isEditing());
        QCOMPARE(g->textMatrix(2, 2), QStringLiteral("7"));
        QTest::keyClick(win, Qt::Key_Escape);
        QVERIFY(!g->isEditing());
        QCOMPARE(g->textMatrix(2, 2), QStringLiteral("7"));
    }

    // The same key sent to the grid itself while its editor is open (the
    // focus elsewhere) goes to the editor once.
    g->select(2, 2);
    g->setFocus();
    QTest::keyClick(win, Qt::Key_3);
    QVERIFY(g->isEditing());
    w.other->setFocus();
    QTest::keyClick(g, k, m);
    if (g->isEditing())
        QTest::keyClick(g, Qt::Key_Escape);
    QVERIFY(!g->isEditing());

    // Without an editor: no key changes a cell by itself; a typing key opens
    // the editor, which Esc drops.
    g->setFocus();
    g->select(3, 2);
    g->setTextMatrix(3, 2, QStringLiteral("8"));
    QTest::keyClick(win, k, m);
    if (g->isEditing())
        QTest::keyClick(win, Qt::Key_Escape);
    QVERIFY(!g->isEditing());
    QCOMPARE(g->textMatrix(3, 2), QStringLiteral("8"));
}

void tst_flexgrid::selectionCopiesAsTabText()
{
    GridWindow w(5, 4);
    FlexGrid *g = w.grid;
    for (int r = 1; r < 5; ++r)
        for (int c = 1; c < 4; ++c)
            g->setTextMatrix(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
    g->setTextMatrix(2, 2, QStringLiteral("a\tb"));
    g->select(1, 1);
    g->setFocus();

    // Shift with the arrows widens the range from where it started.
    QTest::keyClick(g, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(g, Qt::Key_Right, Qt::ShiftModifier);
    const FlexGrid::Range r = g->selection();
    QCOMPARE((QList<int>{r.row1, r.col1, r.row2, r.col2}), (QList<int>{1, 1, 2, 2}));
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("r1c1\tr1c2\nr2c1\ta b\n"));

    // A hidden column is left out; a plain move makes the range one cell.
    g->setColHidden(2, true);
    QCOMPARE(g->selectedText(), QStringLiteral("r1c1\nr2c1\n"));
    g->setColHidden(2, false);
    QTest::keyClick(g, Qt::Key_Down);
    QCOMPARE(g->selectedText(), QStringLiteral("r3c2\n"));

    // A drag selects from the pressed cell to the released one; Ctrl+A all.
    QTest::mousePress(g->viewport(), Qt::LeftButton, {}, w.slot(1, 1));
    QMouseEvent move(QEvent::MouseMove, w.slot(3, 3), g->viewport()->mapToGlobal(w.slot(3, 3)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &move);
    QTest::mouseRelease(g->viewport(), Qt::LeftButton, {}, w.slot(3, 3));
    const FlexGrid::Range d = g->selection();
    QCOMPARE((QList<int>{d.row1, d.col1, d.row2, d.col2}), (QList<int>{1, 1, 3, 3}));
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    const FlexGrid::Range a = g->selection();
    QCOMPARE((QList<int>{a.row1, a.col1, a.row2, a.col2}), (QList<int>{1, 1, 4, 3}));
}

void tst_flexgrid::fixedCellClickSetsRow()
{
    GridWindow w(6, 4);
    FlexGrid *g = w.grid;
    g->setEditable(FlexEditable::KbdMouse);
    EventLog log(g);
    g->select(1, 3);

    // A click on the fixed cell of row 4 makes row 4 current, same column.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, w.slot(4, 0));
    QCOMPARE(g->row(), 4);
    QCOMPARE(g->col(), 3);
    QCOMPARE(log.events, (QStringList{QStringLiteral("before 4,3"), QStringLiteral("click")}));
    QCOMPARE(g->mouseCol(), 0);
}

void tst_flexgrid::escapeWithoutEditorReachesDialog()
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *g = new FlexGrid;
    layout->addWidget(g);
    g->setRows(3);
    g->setCols(2);
    g->setEditable(FlexEditable::KbdMouse);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    g->setFocus();

    // Esc with an edit open drops the edit only; the next Esc closes.
    QTest::keyClick(dialog.windowHandle(), Qt::Key_5);
    QVERIFY(g->isEditing());
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
    QVERIFY(!g->isEditing());
    QVERIFY(dialog.isVisible());
    QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void tst_flexgrid::rowOrderFiltersAndSortsTheView()
{
    GridWindow w(7, 3);
    FlexGrid *g = w.grid;
    for (int r = 1; r < 7; ++r)
        g->setTextMatrix(r, 1, QStringLiteral("r%1").arg(r));
    g->select(2, 1);
    g->setFocus();

    // Rows 5, 2, 3 in that order; the others are out of the view.
    g->setRowOrder({5, 2, 3});
    QVERIFY(g->cellRect(5, 1).top() < g->cellRect(2, 1).top());
    QVERIFY(g->cellRect(2, 1).top() < g->cellRect(3, 1).top());
    QVERIFY(!g->cellRect(1, 1).isValid());
    QVERIFY(!g->cellRect(6, 1).isValid());
    QCOMPARE(g->row(), 2); // still shown, still current
    QTest::keyClick(g, Qt::Key_Up);
    QCOMPARE(g->row(), 5);
    QTest::keyClick(g, Qt::Key_Up);
    QCOMPARE(g->row(), 5);
    QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(g->row(), 3);
    QCOMPARE(g->shownRowsFrom(2), (QList<int>{2, 3}));
    QTest::keyClick(g, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("r2\nr3\n"));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, w.slot(1, 1));
    QCOMPARE(g->row(), 5);

    // A current row the order leaves out moves to its first row; an empty
    // order shows the headings only.
    g->select(6, 1);
    g->setRowOrder({4});
    QCOMPARE(g->row(), 4);
    g->setRowOrder({});
    QVERIFY(!g->cellRect(4, 1).isValid());
    QTest::keyClick(g, Qt::Key_Down);
    QVERIFY(g->hasRowOrder());

    // Back to every row; a change in the number of rows drops an order too.
    g->clearRowOrder();
    QVERIFY(g->cellRect(1, 1).isValid());
    g->setRowOrder({3});
    g->setRows(8);
    QVERIFY(!g->hasRowOrder());
    QVERIFY(g->cellRect(1, 1).isValid());
    QVERIFY_THROWS_EXCEPTION(AppError, g->setRowOrder({2, 2}));
}

QTEST_MAIN(tst_flexgrid)
#include "tst_flexgrid.moc"
