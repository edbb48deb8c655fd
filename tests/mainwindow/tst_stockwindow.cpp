// The main window's count work on the offscreen platform, on SQLite and
// PostgreSQL: the proposed period, the calculation's checks, entering
// counts by keyboard and keypad, and committing, up to the next start.
#include "CountWindow.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "config/Globals.h"
#include "config/IniFile.h"
#include "suite/Params.h"
#include "suite/Rights.h"
#include "config/SettingsStore.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/Twips.h"
#include "dialogs/frmNumKey.h"
#include "base/NumberForm.h"
#include "count/StockCount.h"
#include "mainwindow/fmTRV518.h"
#include "support/ScriptedSeam.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

// kBB and kSC bound the April 2024 period that calculate() uses by default. The fixture's
// hand-worked figures hold only for this range.
const QString kBB = QStringLiteral("2024/04/01");
const QString kSC = QStringLiteral("2024/04/30");
// The 16-character piece with quotes and CJK text is repeated five times, cut to 59 characters,
// and one more is added. The result is a 60-character name for the calculation, the grid and the
// commit to carry whole.
const QString kLongName = QString(QStringLiteral("O'Neil \"特級\" 咖啡豆-")).repeated(5).left(59) + u'末';

QString Yesterday()
{
    // This date, in stored form, is the count date the window proposes on every start.
    return StoredDate(QDate::currentDate().addDays(-1));
}

// Four materials of April 2024 worked out by hand, and one never counted.
void InsertFixture(const StoreDb &db)
{
    const QString raw = QStringLiteral("原料");
    const QString march = QStringLiteral("2024/03/01"), marchEnd = QStringLiteral("2024/03/31");
    // 奶茶粉 opens with March's count of 40, takes in 30, scraps 1 and has 20 delivered under order
    // TRV, so its book stock is 40 + 30 - 1 - 20 = 49. Its fourth field, 50, appears in the remark
    // as a bracketed note.
    db.material(raw, QStringLiteral("A01"), QStringLiteral("奶茶粉"), QStringLiteral("50"));
    db.count(march, marchEnd, QStringLiteral("奶茶粉"), 40);
    db.movement(QStringLiteral("2024/04/03"), QStringLiteral("奶茶粉"), 30, 0, 0, 1);
    db.delivery(QStringLiteral("2024/04/10"), QStringLiteral("TRV"), QStringLiteral("奶茶粉"), 20);
    // 紅茶葉 opens at 12.5, takes 2.25 transferred in and has 4.75 delivered, so its book stock is
    // 10. Its text field appears in the remark as it is.
    db.material(raw, QStringLiteral("A02"), QStringLiteral("紅茶葉"), QStringLiteral("冷藏"));
    db.count(march, marchEnd, QStringLiteral("紅茶葉"), 12.5);
    db.movement(QStringLiteral("2024/04/05"), QStringLiteral("紅茶葉"), 0, 2.25);
    db.delivery(QStringLiteral("2024/04/06"), QStringLiteral("TRV"), QStringLiteral("紅茶葉"), 4.75);
    // 珍珠 has no March count, so its opening cell stays empty. Its only movement is on the count
    // date, and its delivery under order TRV0001 is not added to the sales column, so its stock is
    // 100.
    db.material(raw, QStringLiteral("A03"), QStringLiteral("珍珠"));
    db.movement(kSC, QStringLiteral("珍珠"), 100);
    db.delivery(QStringLiteral("2024/04/06"), QStringLiteral("TRV0001"), QStringLiteral("珍珠"), 5);
    // The long-named material opens at 1 with no movement. Its field "1,000" shows in the remark
    // as 1000.
    db.material(raw, QStringLiteral("A04"), kLongName, QStringLiteral("1,000"));
    db.count(march, marchEnd, kLongName, 1);
    // This is the only material of category PM. It is not in a calculation with an empty category,
    // so the grid has 5 rows: the header plus four.
    db.material(QStringLiteral("PM"), QStringLiteral("P01"), QStringLiteral("包裝"));
}

// Cells are joined with "|", so an empty cell shows as two bars next to each other in the expected
// strings.
QString Row(const FlexGrid &g, int r, int from = CountCol::BBQty, int to = CountCol::SOQty)
{
    QStringList cells;
    for (int c = from; c <= to; ++c)
        cells << g.textMatrix(r, c);
    return cells.join(u'|');
}

// The middle of a cell in the grid's viewport.
QPoint CellPoint(const FlexGrid &g, int row, int col)
{
    int x = 0;
    // Hidden columns add no width, and widths go through Px before they are added up.
    const auto width = [&](int c) { return g.colHidden(c) ? 0 : Px(g.colWidth(c)); };
    // Fixed columns always sit on the left. Scrolling columns count only from leftCol, the
    // left-most shown column, up to the target.
    for (int c = 0; c < g.fixedCols() && c < col; ++c)
        x += width(c);
    for (int c = std::max(g.fixedCols(), g.leftCol()); c < col; ++c)
        x += width(c);
    x += width(col) / 2;
    int y = 0;
    // Row 0, the header, is at the top. A lower row adds the header height and the heights from
    // topRow up to it, so the row must not be scrolled above topRow.
    if (row > 0) {
        y = Px(g.rowHeight(0));
        for (int r = g.topRow(); r < row; ++r)
            y += Px(g.rowHeight(r));
    }
    return QPoint(x, y + Px(g.rowHeight(row)) / 2);
}

void ClickCell(FlexGrid *g, int row, int col)
{
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, CellPoint(*g, row, col));
}

QLineEdit *Editor(FlexGrid *g)
{
    // The in-place editor is the QLineEdit that is a child of the viewport, and it exists only
    // while a cell is being edited.
    return g->viewport()->findChild<QLineEdit *>();
}

// Types into a cell as a user does: the first key opens the editor, Enter
// ends it.
void TypeInto(FlexGrid *g, int row, int col, const QString &text)
{
    // The first character is sent to the grid with toLatin1 to open the editor. The text must
    // therefore be non-empty, and its first character must be Latin-1.
    g->select(row, col);
    QTest::keyClick(g, text.at(0).toLatin1());
    QTest::keyClicks(Editor(g), text.mid(1));
    // Return ends the edit. Where the entry is refused, the editor stays open, as
    // countFromCalculationToNextStart shows.
    QTest::keyClick(Editor(g), Qt::Key_Return);
}

bool IsGrey(const QWidget *w)
{
    // This grey is the same value that readOnlyWithoutRightToAdd expects as the read-only grid's
    // back colour.
    return w->palette().color(QPalette::Base) == QColor(224, 224, 224);
}

} // namespace

class tst_stockwindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void proposedPeriod_data();
    void proposedPeriod();
    void settingsOfTheWindow();
    void calculationRefused_data();
    void calculationRefused();
    void firstRunTakesCountDate();
    void refusedColumns_data();
    void refusedColumns();
    void keypadOnlyOnStockCells();
    void scrollButtons();
    void readOnlyWithoutRightToAdd();
    void commitRefused_data();
    void commitRefused();
    void laterCommitSteps_data();
    void laterCommitSteps();
    void countFromCalculationToNextStart();
    void messagePanelBeeps_data();
    void messagePanelBeeps();

private:
    const StoreDb &db();
    void calculate(fmTRV518 &form, const QString &bb = kBB, const QString &sc = kSC);

    // m_dbs lives for the whole run. m_root and m_seam are rebuilt by init() for each test
    // function and row, and cleanup() releases them in reverse order.
    StoreDbs m_dbs;
    std::unique_ptr<ProgramRoot> m_root;
    std::unique_ptr<ScriptedSeam> m_seam;
};

void tst_stockwindow::initTestCase_data()
{
    // Each engine is a global data row, so every test function runs once per engine.
    EngineRows();
}

void tst_stockwindow::initTestCase()
{
    m_dbs.open(QStringLiteral("tst_stockwindow"));
}

void tst_stockwindow::cleanupTestCase()
{
    m_dbs.close();
}

const StoreDb &tst_stockwindow::db()
{
    return m_dbs.current();
}

void tst_stockwindow::init()
{
    TRV_REQUIRE_DB(db());
    m_root = std::make_unique<ProgramRoot>();
    StartCountWindowTest(db());
    m_seam = std::make_unique<ScriptedSeam>();
}

void tst_stockwindow::cleanup()
{
    m_seam.reset();
    m_root.reset();
}

void tst_stockwindow::calculate(fmTRV518 &form, const QString &bb, const QString &sc)
{
    // The boxes are filled directly, with no key events. Any checks on the dates run only when
    // Exec is clicked.
    form.txtBBDate->setText(bb);
    form.txtSCDate->setText(sc);
    QTest::mouseClick(form.cmdEXEC, Qt::LeftButton);
}

void tst_stockwindow::proposedPeriod_data()
{
    QTest::addColumn<QString>("param");     // SCDate, "-" for none
    QTest::addColumn<bool>("stored");       // a count of that date is stored
    QTest::addColumn<QString>("opening");   // "yesterday" for yesterday
    QTest::addColumn<bool>("grey");

    // Without an SCDate parameter, the opening is yesterday and can be edited. A parameter that is
    // not a date, or whose count is gone, leaves the opening empty and grey. Otherwise the opening
    // is the day after the stored count, also grey, across month and year ends.
    QTest::newRow("no last count") << "-" << false << "yesterday" << false;
    QTest::newRow("not a date") << "20240331" << false << "" << true;
    QTest::newRow("count no longer stored") << "2024/03/31" << false << "" << true;
    // When the last count was yesterday, the opening still reads yesterday and the box stays
    // white, as this row expects.
    QTest::newRow("last count yesterday") << Yesterday() << true << "yesterday" << false;
    QTest::newRow("the day after") << "2024/03/31" << true << "2024/04/01" << true;
    QTest::newRow("across the year end") << "2023/12/31" << true << "2024/01/01" << true;
}

void tst_stockwindow::proposedPeriod()
{
    QFETCH(QString, param);
    QFETCH(bool, stored);
    QFETCH(QString, opening);
    QFETCH(bool, grey);
    // "-" leaves the parameter unset. stored inserts a count ending on that date, with material
    // "x" and opening 2023/01/01.
    if (param != QLatin1String("-"))
        db().param(QStringLiteral("SCDate"), param);
    if (stored)
        db().count(QStringLiteral("2023/01/01"), param, QStringLiteral("x"), 1);

    auto form = OpenCountWindow();
    QCOMPARE(form->txtBBDate->text(), opening == QLatin1String("yesterday") ? Yesterday() : opening);
    // On every row the count date is yesterday, the grid holds only its header with column 0
    // hidden and three fixed columns, and no message or dialog comes up.
    QCOMPARE(form->txtSCDate->text(), Yesterday());
    QCOMPARE(IsGrey(form->txtBBDate), grey);
    QCOMPARE(form->fgEdit->rows(), 1);
    QCOMPARE(form->fgEdit->textMatrix(0, CountCol::SCQty), QStringLiteral("庫存量"));
    QVERIFY(form->fgEdit->colHidden(0));
    QCOMPARE(form->fgEdit->fixedCols(), 3);
    QVERIFY(m_seam->events.isEmpty());
}

void tst_stockwindow::settingsOfTheWindow()
{
    // A lower-case y is read as "Y". Once xxPARAM is emptied, the value reads "N" on the next
    // start.
    db().param(QStringLiteral("ShiftMatRpt"), QStringLiteral("y"));
    SaveSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkSkipIdleMat"), QStringLiteral("Y"));
    SaveSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkTM88"), QStringLiteral("N"));
    auto form = OpenCountWindow();
    QCOMPARE(form->fvShiftMatRpt, QStringLiteral("Y"));
    QVERIFY(form->chkSkipIdleMat->isChecked());
    QVERIFY(!form->chkTM88->isChecked());
    QVERIFY(form->chkTM88->isHidden());
    // The header tooltip starts with V. The status label shows the user, and its tooltip shows the
    // connection's data source.
    QVERIFY(form->lblHead[1]->toolTip().startsWith(u'V'));
    QCOMPARE(form->lblStatus->text(), QStringLiteral("tester"));
    QCOMPARE(form->lblStatus->toolTip(), db().conn().dataSource());

    // The boxes sit on the count tab, which a calculation makes available.
    form->tabPage->setTabEnabled(fmTRV518::TabCount, true);
    form->tabPage->setCurrentIndex(fmTRV518::TabCount);
    // Unticking chkSkipIdleMat clears its setting to an empty string. chkTM88 stores "Y" and "N"
    // in turn.
    form->chkSkipIdleMat->click();
    form->chkTM88->click();
    QCOMPARE(GetSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkSkipIdleMat")), QString());
    QCOMPARE(GetSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkTM88")), QStringLiteral("Y"));
    form->chkTM88->click();
    QCOMPARE(GetSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkTM88")), QStringLiteral("N"));

    db().exec(QStringLiteral("DELETE FROM xxPARAM"));
    QCOMPARE(OpenCountWindow()->fvShiftMatRpt, QStringLiteral("N"));
}

void tst_stockwindow::calculationRefused_data()
{
    QTest::addColumn<QString>("bb");
    QTest::addColumn<QString>("sc");
    QTest::addColumn<QString>("matType");
    QTest::addColumn<bool>("materials");
    QTest::addColumn<QString>("message");
    const QString noDate = QStringLiteral("請指定檢查日期");
    const QString noMaster = QStringLiteral("沒有設定物料主檔(MATLIST)\r\n無法作業!");
    // An empty count date, the impossible 2024/02/30, and a month written with the letter O all
    // get the same no-date message.
    QTest::newRow("no count date") << kBB << "" << "" << true << noDate;
    QTest::newRow("count date no date") << kBB << "2024/02/30" << "" << true << noDate;
    QTest::newRow("count date with letters") << kBB << "2024/O4/30" << "" << true << noDate;
    QTest::newRow("opening after count") << "2024/05/01" << kSC << "" << true
                                         << QStringLiteral("指定期初日期\r\n大於盤點日期\r\n無法作業!");
    QTest::newRow("empty material master") << kBB << kSC << "" << false << noMaster;
    // A category of blanks and category PM are both refused with the no-master message, although
    // the fixture holds materials, a PM one included.
    QTest::newRow("category of blanks") << kBB << kSC << "   " << true << noMaster;
    QTest::newRow("category PM") << kBB << kSC << "PM" << true << noMaster;
}

void tst_stockwindow::calculationRefused()
{
    QFETCH(QString, bb);
    QFETCH(QString, sc);
    QFETCH(QString, matType);
    QFETCH(bool, materials);
    QFETCH(QString, message);
    if (materials)
        InsertFixture(db());
    auto form = OpenCountWindow();
    // The two rows put in beforehand show that a refused calculation leaves the grid alone.
    form->fgEdit->setRows(2);
    form->fgEdit->setTextMatrix(1, CountCol::MatName, QStringLiteral("earlier"));
    form->txtMatType->setText(matType);
    calculate(*form, bb, sc);

    // Exactly one exclamation box comes up. Exec stays, the count tab stays closed on the set-up
    // tab, and no busy cursor is left behind.
    QCOMPARE(m_seam->messages(), QStringList{message});
    QCOMPARE(m_seam->events.last().icon, MsgIcon::Exclamation);
    QCOMPARE(form->fgEdit->rows(), 2);
    QCOMPARE(form->fgEdit->textMatrix(1, CountCol::MatName), QStringLiteral("earlier"));
    QVERIFY(!form->cmdEXEC->isHidden());
    QVERIFY(!form->tabPage->isTabEnabled(fmTRV518::TabCount));
    QCOMPARE(form->tabPage->currentIndex(), int(fmTRV518::TabSetup));
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_stockwindow::firstRunTakesCountDate()
{
    InsertFixture(db());
    auto form = OpenCountWindow();
    calculate(*form, QString(), kSC);
    QCOMPARE(m_seam->messages(), QStringList{QStringLiteral("第一次執行本作業\r\n系統指定期初日期:2024/04/30")});
    QCOMPARE(form->txtBBDate->text(), QString());
    QCOMPARE(form->lblDate->text(), QStringLiteral("出入庫計算期間:2024/04/30-2024/04/30"));
    QCOMPARE(form->fgEdit->textMatrix(1, CountCol::BBDate), kSC);
    // One day: the purchase of the 30th only, no opening (no count of the 29th).
    QCOMPARE(form->fgEdit->textMatrix(3, CountCol::MatName), QStringLiteral("珍珠"));
    QCOMPARE(Row(*form->fgEdit, 3, CountCol::BBQty, CountCol::SCQty), QStringLiteral("|100|0|0|0|0|100"));
}

void tst_stockwindow::refusedColumns_data()
{
    QTest::addColumn<int>("col");
    // The test runs once per refused column and per engine.
    for (int c : {4, 5, 6, 7, 8, 11})
        QTest::addRow("column %d", c) << c;
}

void tst_stockwindow::refusedColumns()
{
    QFETCH(int, col);
    InsertFixture(db());
    auto form = OpenCountWindow();
    calculate(*form);
    m_seam->clear();
    const QString before = form->fgEdit->textMatrix(1, col);
    // Columns right of SCQty lie outside the viewport until leftCol moves, and CellPoint measures
    // from leftCol.
    if (col > CountCol::SCQty)
        form->fgEdit->setLeftCol(5);  // bring the right-hand columns into view
    ClickCell(form->fgEdit, 1, col);
    // The click still makes the cell current. Only the panel message shows, with no beeps, and a
    // digit key opens no editor and changes nothing.
    QCOMPARE(form->fgEdit->col(), col);
    QCOMPARE(form->elaMsg->text(), QStringLiteral("無法修改本欄位"));
    QCOMPARE(m_seam->beeps(), 0);
    QTest::keyClick(form->fgEdit, Qt::Key_7);
    QVERIFY(!form->fgEdit->isEditing());
    QCOMPARE(form->fgEdit->textMatrix(1, col), before);

    // Any other column clears the message.
    ClickCell(form->fgEdit, 1, CountCol::Remark);
    QCOMPARE(form->elaMsg->text(), QString());
}

void tst_stockwindow::keypadOnlyOnStockCells()
{
    InsertFixture(db());
    auto form = OpenCountWindow();
    calculate(*form);
    m_seam->clear();
    const auto modals = [&] {
        // Only events of kind "modal" are counted: the keypads that the seam ran.
        int n = 0;
        for (const SeamEvent &e : m_seam->events)
            n += e.kind == QLatin1String("modal");
        return n;
    };
    // The header and the sales cell open no keypad. Only stock cells do.
    ClickCell(form->fgEdit, 0, CountCol::SCQty);  // the header
    ClickCell(form->fgEdit, 2, CountCol::SaleQty);
    QCOMPARE(modals(), 0);

    // Leaving the keypad changes nothing.
    m_seam->modalScripts.enqueue([](QDialog &d) {
        auto &pad = static_cast<frmNumKey &>(d);
        QTest::mouseClick(pad.cmdNum[5], Qt::LeftButton);
        QTest::mouseClick(pad.cmdExit, Qt::LeftButton);
    });
    const QString row2 = Row(*form->fgEdit, 2);
    ClickCell(form->fgEdit, 2, CountCol::SCQty);
    QCOMPARE(modals(), 1);
    QCOMPARE(m_seam->events.last().caption, QStringLiteral("輸入庫存數量"));
    QCOMPARE(Row(*form->fgEdit, 2), row2);

    // An entry with two points reads as its leading number.
    m_seam->modalScripts.enqueue([](QDialog &d) {
        auto &pad = static_cast<frmNumKey &>(d);
        for (QPushButton *b : {pad.cmdNum[1], pad.cmdDot, pad.cmdNum[2], pad.cmdDot, pad.cmdNum[3], pad.cmdEnter})
            QTest::mouseClick(b, Qt::LeftButton);
    });
    ClickCell(form->fgEdit, 2, CountCol::SCQty);
    // A keypad entry of 1.2 against row 2's book stock of 10 gives a difference of -8.8.
    QCOMPARE(form->fgEdit->textMatrix(2, CountCol::SCQty), QStringLiteral("1.2"));
    QCOMPARE(form->fgEdit->textMatrix(2, CountCol::AdjustQty), QStringLiteral("-8.8"));
}

void tst_stockwindow::scrollButtons()
{
    // 80 materials, M000 to M079, with no movements give 81 rows counting the header.
    for (int i = 0; i < 80; ++i)
        db().material(QStringLiteral("原料"), QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')),
                      QStringLiteral("物料%1").arg(i));
    auto form = OpenCountWindow();
    calculate(*form);
    QCOMPARE(form->fgEdit->rows(), 81);
    QCOMPARE(form->fgEdit->topRow(), 1);
    // Up at the first row stays there. Each Down moves topRow one row, and Up moves it back one.
    QTest::mouseClick(form->cmdUP, Qt::LeftButton);
    QCOMPARE(form->fgEdit->topRow(), 1);
    QTest::mouseClick(form->cmdDown, Qt::LeftButton);
    QTest::mouseClick(form->cmdDown, Qt::LeftButton);
    QCOMPARE(form->fgEdit->topRow(), 3);
    QTest::mouseClick(form->cmdUP, Qt::LeftButton);
    QCOMPARE(form->fgEdit->topRow(), 2);
}

void tst_stockwindow::readOnlyWithoutRightToAdd()
{
    InsertFixture(db());
    // The window is built here rather than by OpenCountWindow, so the button can be hidden before
    // ensureLoaded sets the grid up.
    auto form = std::make_unique<fmTRV518>();
    form->cmdAddNew->hide();  // as the rights check does before the load
    form->ensureLoaded();
    form->show();
    calculate(*form);
    QCOMPARE(form->tabPage->currentIndex(), int(fmTRV518::TabCount));
    // Without the add button the grid takes no edits, turns grey, and the count date box is
    // disabled.
    QCOMPARE(form->fgEdit->editable(), FlexEditable::None);
    QCOMPARE(form->fgEdit->backColor(), QColor(224, 224, 224));
    QVERIFY(!form->txtSCDate->isEnabled());
    // The keypad still opens.
    ClickCell(form->fgEdit, 1, CountCol::SCQty);
    QCOMPARE(m_seam->events.last().kind, QStringLiteral("modal"));

    form->tabPage->setCurrentIndex(fmTRV518::TabSetup);
    QVERIFY(!form->tabPage->isTabEnabled(fmTRV518::TabCount));
    // Returning to the set-up tab closes the count tab, but the five rows stay.
    QCOMPARE(form->fgEdit->rows(), 5);  // the rows stay
}

void tst_stockwindow::commitRefused_data()
{
    QTest::addColumn<QString>("bb");
    QTest::addColumn<QString>("sc");
    QTest::addColumn<bool>("rows");
    QTest::addColumn<QString>("message");
    // An empty count date and one before the opening get the same should-be-later message. The
    // impossible 2024/04/31 asks for a count date instead.
    QTest::newRow("count date empty") << kBB << "" << true << QStringLiteral("本次庫存結算日期應該比上次結算日大?");
    QTest::newRow("count date before opening") << kBB << "2024/03/31" << true
                                               << QStringLiteral("本次庫存結算日期應該比上次結算日大?");
    QTest::newRow("count date no date") << kBB << "2024/04/31" << true << QStringLiteral("請輸入本次庫存結算日期");
    // Without a calculation, the grid has only its header, which gives the no-data message.
    QTest::newRow("no rows") << kBB << kSC << false << QStringLiteral("沒有資料..");
}

void tst_stockwindow::commitRefused()
{
    QFETCH(QString, bb);
    QFETCH(QString, sc);
    QFETCH(bool, rows);
    QFETCH(QString, message);
    InsertFixture(db());
    auto form = OpenCountWindow();
    if (rows)
        calculate(*form);
    form->txtBBDate->setText(bb);
    form->txtSCDate->setText(sc);
    m_seam->clear();
    // The handler is called directly, because without a calculation the count tab holding the
    // button is not available.
    form->cmdAddNew_Click();
    QCOMPARE(form->elaMsg->text(), message);
    // A refusal goes to the panel with two beeps and no flood bar. The button stays enabled within
    // its page, nothing is stored past the opening, and no log row is written.
    QCOMPARE(m_seam->beeps(), 2);
    QCOMPARE(form->elaMsg->floodPercent(), 0);
    QVERIFY(m_seam->messages().isEmpty());
    QVERIFY(form->cmdAddNew->isEnabledTo(form->elapage[fmTRV518::TabCount]));
    QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM MATRPT WHERE SCDate > '2024/04/01'")).toInt(), 0);
    QVERIFY(db().scalar(QStringLiteral("SELECT count(*) FROM xxAPLOG")).toInt() == 0);
}

void tst_stockwindow::laterCommitSteps_data()
{
    QTest::addColumn<QString>("opDate");
    QTest::addColumn<bool>("oneDay");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("calls");
    // The daily file is rewritten with the count date only when the business day is later than the
    // count date. The sheet is made after every successful commit, and a failed commit calls
    // neither hook.
    QTest::newRow("past business day") << "2024/05/02" << false << false << "sheet,daily 2024/04/30";
    QTest::newRow("count on the business day") << "2024/04/30" << false << false << "sheet";
    QTest::newRow("opening equals count date") << "2024/04/30" << true << false << "sheet";
    QTest::newRow("commit failed") << "2024/05/02" << false << true << "";
}

void tst_stockwindow::laterCommitSteps()
{
    QFETCH(QString, opDate);
    QFETCH(bool, oneDay);
    QFETCH(bool, fails);
    QFETCH(QString, calls);
    InsertFixture(db());
    // The business day is set before the window opens.
    gOPDate = opDate;
    QStringList made;
    // The hooks stand in for the printed sheet and the daily file. They record the order of the
    // calls as joined text.
    gCommitPrintCountSheet = [&](fmTRV518 &f) {
        // The commit button stays disabled until the commit's last step.
        QVERIFY(!f.cmdAddNew->isEnabled());
        made << QStringLiteral("sheet");
    };
    gCommitRewriteDailyFile = [&](fmTRV518 &, const QString &date) { made << QStringLiteral("daily ") + date; };
    auto form = OpenCountWindow();
    // oneDay passes kSC as the opening, which gives a one-day period.
    calculate(*form, oneDay ? kSC : kBB);
    if (fails)
        form->fgEdit->setTextMatrix(2, CountCol::MatName, QString(101, u'x'));
    // On PostgreSQL the long name fails the insert by itself. On SQLite a trigger refuses names
    // over 100 characters, and it is dropped right after the commit.
    const bool failsHere = fails && db().engine() == QLatin1String("postgresql");
    if (fails && !failsHere)
        db().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON MATRPT WHEN length(NEW.MatName) > 100 "
                                 "BEGIN SELECT RAISE(ABORT, 'too long'); END"));
    form->cmdAddNew_Click();
    if (fails && !failsHere)
        db().exec(QStringLiteral("DROP TRIGGER refuse"));
    QCOMPARE(made.join(u','), calls);
    // The button is enabled again whether the commit succeeded or failed.
    QVERIFY(form->cmdAddNew->isEnabled());
    QString param;
    // SCDate is written only by a successful commit, together with the four stored rows. A failed
    // commit stores none of them and shows the cannot-save box.
    QCOMPARE(getParamValue(QStringLiteral("SCDate"), param), !fails);
    QCOMPARE(db().scalar(QStringLiteral("SELECT count(*) FROM MATRPT WHERE SCDate = '2024/04/30'")).toInt(),
             fails ? 0 : 4);
    if (fails)
        QCOMPARE(m_seam->messages().last(), QStringLiteral("無法存檔"));
}

void tst_stockwindow::countFromCalculationToNextStart()
{
    InsertFixture(db());
    auto form = OpenCountWindow();
    FlexGrid *g = form->fgEdit;
    calculate(*form);

    QVERIFY(m_seam->messages().isEmpty());
    QCOMPARE(form->tabPage->currentIndex(), int(fmTRV518::TabCount));
    QVERIFY(form->tabPage->isTabEnabled(fmTRV518::TabCount));
    // The period label is repeated in the panel. A fresh calculation keeps the delete button
    // hidden, and leaves the grid editable by keyboard and mouse on a yellow background.
    QCOMPARE(form->lblDate->text(), QStringLiteral("出入庫計算期間:2024/04/01-2024/04/30"));
    QCOMPARE(form->elaMsg->text(), form->lblDate->text());
    QVERIFY(form->cmdDelMatRPT->isHidden());
    QVERIFY(!form->cmdEXEC->isHidden());
    QCOMPARE(g->editable(), FlexEditable::KbdMouse);
    QCOMPARE(g->backColor(), QColor(255, 255, 128));
    QVERIFY(form->txtSCDate->isEnabled());

    // The figures worked out by hand (columns 3 to 12).
    QCOMPARE(g->rows(), 5);
    QCOMPARE(g->textMatrix(1, CountCol::MatName), QStringLiteral("奶茶粉"));
    // 40 + 30 - 1 - 20 = 49. The difference and order columns stay empty until a count is typed.
    QCOMPARE(Row(*g, 1), QStringLiteral("40|30|0|0|1|20|49|請補貨(50)||"));
    // 12.5 + 2.25 - 4.75 = 10.
    QCOMPARE(Row(*g, 2), QStringLiteral("12.5|0|2.25|0|0|4.75|10|冷藏||"));
    QCOMPARE(Row(*g, 3), QStringLiteral("|100|0|0|0|0|100|||"));
    QCOMPARE(g->textMatrix(4, CountCol::MatName), kLongName);
    QCOMPARE(Row(*g, 4), QStringLiteral("1|0|0|0|0|0|1|請補貨(1000)||"));
    QCOMPARE(g->textMatrix(1, CountCol::BBDate), kBB);
    QCOMPARE(g->textMatrix(1, CountCol::MatNo), QStringLiteral("A01"));
    m_seam->clear();

    // Letters in the opening quantity are refused and the editor stays open;
    // clearing it is accepted and the stock follows with an opening of 0.
    TypeInto(g, 1, CountCol::BBQty, QStringLiteral("abc"));
    QVERIFY(g->isEditing());
    QCOMPARE(form->elaMsg->text(), QStringLiteral("請輸入正確數字.."));
    // Each refused entry beeps twice: two beeps for the letters, and four in all after 1.2.3.
    QCOMPARE(m_seam->beeps(), 2);
    Editor(g)->setText(QStringLiteral("1.2.3"));
    QTest::keyClick(Editor(g), Qt::Key_Return);
    QVERIFY(g->isEditing());
    QCOMPARE(m_seam->beeps(), 4);
    Editor(g)->clear();
    QTest::keyClick(Editor(g), Qt::Key_Return);
    QVERIFY(!g->isEditing());
    // An empty opening counts as 0: 0 + 30 - 1 - 20 = 9. The difference stays empty.
    QCOMPARE(Row(*g, 1, CountCol::BBQty, CountCol::AdjustQty), QStringLiteral("|30|0|0|1|20|9|請補貨(50)|"));
    // Enter goes down to the same column of the next row ...
    QTRY_COMPARE(g->row(), 2);
    QCOMPARE(g->col(), int(CountCol::BBQty));
    // ... or, with the box ticked (and remembered), on to the next cell.
    QVERIFY(!form->chkEnterRight->isChecked());
    QTest::mouseClick(form->chkEnterRight, Qt::LeftButton);
    // The ticked box is saved at once as "Y" under QM5.
    QCOMPARE(GetSetting(QStringLiteral("QM5"), ProgramId(), QStringLiteral("chkEnterRight")), QStringLiteral("Y"));

    // A typed count gives the difference; the text stays as typed.
    TypeInto(g, 2, CountCol::SCQty, QStringLiteral(" 12.5"));
    QCOMPARE(g->textMatrix(2, CountCol::SCQty), QStringLiteral(" 12.5"));
    // A count of 12.5 against the book stock of 10 gives 2.5. With the box ticked, Enter then
    // moves on to the remark.
    QCOMPARE(g->textMatrix(2, CountCol::AdjustQty), QStringLiteral("2.5"));
    QTRY_COMPARE(g->col(), int(CountCol::Remark));
    // A changed opening keeps the difference and moves the stock.
    TypeInto(g, 2, CountCol::BBQty, QStringLiteral("1,012.5"));
    // The new stock is 1,012.5 + 2.25 - 4.75 + 2.5 = 1,012.5, and the difference is unchanged.
    QCOMPARE(g->textMatrix(2, CountCol::AdjustQty), QStringLiteral("2.5"));
    QCOMPARE(g->textMatrix(2, CountCol::SCQty), QStringLiteral("1,012.5"));

    // The keypad writes the count of the clicked row.
    m_seam->modalScripts.enqueue([](QDialog &d) {
        auto &pad = static_cast<frmNumKey &>(d);
        for (QPushButton *b : {pad.cmdNum[9], pad.cmdNum[8], pad.cmdDot, pad.cmdNum[5], pad.cmdEnter})
            QTest::mouseClick(b, Qt::LeftButton);
    });
    ClickCell(g, 3, CountCol::SCQty);
    QCOMPARE(g->textMatrix(3, CountCol::SCQty), QStringLiteral("98.5"));
    // A count of 98.5 against the book stock of 100 gives -1.5.
    QCOMPARE(g->textMatrix(3, CountCol::AdjustQty), QStringLiteral("-1.5"));
    // Free text in the remark and the order quantity.
    TypeInto(g, 3, CountCol::SOQty, QStringLiteral("12 boxes"));
    // The order cell keeps the typed text. The commit stores it as 12.
    QCOMPARE(g->textMatrix(3, CountCol::SOQty), QStringLiteral("12 boxes"));

    // Commit.
    QTest::mouseClick(form->cmdAddNew, Qt::LeftButton);
    QVERIFY(form->cmdAddNew->isEnabled());
    // Rows 1 and 4 have no typed count, which raises the uncounted question. The commit still goes
    // ahead, as the stored rows below show.
    QCOMPARE(m_seam->messages(), QStringList{QStringLiteral("尚有 2 項未盤點，確定寫入?")});
    Recordset rs = db().conn().execute(QStringLiteral(
        "SELECT MatName, BBQty, InQty, SaleQty, SCQty, AdjustQty, SOQty, Remark, BBDate FROM MATRPT "
        "WHERE SCDate = '2024/04/30' AND StoreID = 'TRV' AND SCFlag = 'D' ORDER BY RNo"));
    // The cleared opening is stored as 0. An uncounted row stores its book stock with a difference
    // of 0, and the order text is stored as its leading number.
    const QStringList expected{
        QStringLiteral("奶茶粉|0|30|20|9|0|0|請補貨(50)"),
        QStringLiteral("紅茶葉|1012.5|0|4.75|1012.5|2.5|0|冷藏"),
        QStringLiteral("珍珠|0|100|0|98.5|-1.5|12|"),
        kLongName + QStringLiteral("|1|0|0|1|0|0|請補貨(1000)"),
    };
    QStringList stored;
    while (!rs.eof()) {
        QStringList cells{rs.value(0).toString()};
        for (int i = 1; i <= 6; ++i)
            cells << PlainNum(rs.value(i).toDouble());
        cells << rs.value(7).toString();
        // Every stored row carries the opening date of 2024-04-01.
        QCOMPARE(rs.value(8).toDateTime().date(), QDate(2024, 4, 1));
        stored << cells.join(u'|');
        rs.moveNext();
    }
    QCOMPARE(stored, expected);
    QString param;
    // A successful commit moves SCDate to the count date and writes exactly one log row.
    QVERIFY(getParamValue(QStringLiteral("SCDate"), param));
    QCOMPARE(param, kSC);
    Recordset log = db().conn().execute(QStringLiteral("SELECT UserID, ProgID, ActionID, LogMsg FROM xxAPLOG"));
    QVERIFY(!log.eof());
    QCOMPARE(log.value(0).toString(), QStringLiteral("tester"));
    QCOMPARE(log.value(1).toString(), ProgramId());
    QCOMPARE(log.value(2).toString(), QStringLiteral("庫存結算"));
    QCOMPARE(log.value(3).toString(), QStringLiteral("結算日期2024/04/30"));
    log.moveNext();
    QVERIFY(log.eof());

    // The next start proposes the next period.
    form.reset();
    auto next = OpenCountWindow();
    // The next start proposes the day after the committed count as the opening, greyed, with
    // yesterday again as the count date.
    QCOMPARE(next->txtBBDate->text(), QStringLiteral("2024/05/01"));
    QVERIFY(IsGrey(next->txtBBDate));
    QCOMPARE(next->txtSCDate->text(), Yesterday());
}

void tst_stockwindow::messagePanelBeeps_data()
{
    QTest::addColumn<int>("beeps");
    QTest::addColumn<int>("heard");
    // -100 marks the call made without the beeps argument, which gives two beeps. Zero or a
    // negative count gives none.
    QTest::newRow("default") << -100 << 2;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("negative") << -1 << 0;
}

void tst_stockwindow::messagePanelBeeps()
{
    QFETCH(int, beeps);
    QFETCH(int, heard);
    auto form = OpenCountWindow();
    m_seam->clear();
    if (beeps == -100)
        form->DispElaMsg(form->elaMsg, QStringLiteral("訊息"));
    else
        form->DispElaMsg(form->elaMsg, QStringLiteral("訊息"), beeps);
    QCOMPARE(m_seam->beeps(), heard);
    QCOMPARE(form->elaMsg->text(), QStringLiteral("訊息"));
    QCOMPARE(form->elaMsg->floodPercent(), 0);
    // A click on the panel clears its text.
    QTest::mouseClick(form->elaMsg, Qt::LeftButton);
    QCOMPARE(form->elaMsg->text(), QString());
}

QTEST_MAIN(tst_stockwindow)
#include "tst_stockwindow.moc"
