// Count entry in the real window, driven by keys and clicks as a clerk
// drives it: typing starts an edit, Enter moves down, the search box, the
// clipboard and undo, and the window's use of a large screen.
#include "CountWindow.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "count/CountDraft.h"
#include "count/StockCount.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "dialogs/CaptionButton.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/frmImportPreview.h"
#include "previews/frmPrint.h"
#include "dialogs/Twips.h"
#include "mainwindow/fmTRV518.h"
#include "support/ScriptedSeam.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QWindow>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

const QString kBB = QStringLiteral("2024/04/01");
const QString kSC = QStringLiteral("2024/04/30");
constexpr int kMaterials = 80;

// Materials M001..M080 named 物料001..; every one bought 10 in the period,
// so the book stock of each is 10.
void InsertFixture(const StoreDb &db)
{
    for (int i = 1; i <= kMaterials; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        db.material(QStringLiteral("原料"), u'M' + n, QStringLiteral("物料") + n);
        db.movement(QStringLiteral("2024/04/02"), QStringLiteral("物料") + n, 10);
    }
}

QStringList Counted(const FlexGrid &g, int from, int to, int col = CountCol::SCQty)
{
    QStringList out;
    for (int r = from; r <= to; ++r)
        out << g.textMatrix(r, col);
    return out;
}

} // namespace

class tst_countentry : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase()
    {
        gConn.reset();
        m_db.reset();
    }
    void init();
    void cleanup();

    void typingAndEnterMoveDown();
    void findMaterial();
    void pasteColumnAndUndo();
    void badPasteChangesNothing();
    void largeScreenShowsFortyRowsAndEveryColumn();
    void messagesAndCaptionsWhole();
    void draftRestoredWhenCountOpensAgain();
    void draftOfferedAtStartAndDiscarded();
    void draftFolderUnwritableSaidOnce();
    void importThroughWindowAndUndo();
    void varianceReviewFiltersSortAndAsk();
    void blindSheetFromCountTab();

private:
    void openAndCalculate(QSize size = {});
    QWindow *window() const { return m_form->windowHandle(); }

    std::unique_ptr<StoreDb> m_db;
    std::unique_ptr<ProgramRoot> m_root;
    std::unique_ptr<ScriptedSeam> m_seam;
    std::unique_ptr<fmTRV518> m_form;
};

void tst_countentry::initTestCase()
{
    m_db = std::make_unique<StoreDb>(QStringLiteral("sqlite"), QStringLiteral("tst_countentry"));
    QVERIFY(m_db->ok());
}

void tst_countentry::init()
{
    m_root = std::make_unique<ProgramRoot>();
    StartCountWindowTest(*m_db);
    InsertFixture(*m_db);
    m_seam = std::make_unique<ScriptedSeam>();
}

void tst_countentry::cleanup()
{
    m_form.reset();
    m_seam.reset();
    m_root.reset();
}

void tst_countentry::openAndCalculate(QSize size)
{
    m_form = OpenCountWindow();
    if (size.isValid())
        m_form->resize(size);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->txtBBDate->setText(kBB);
    m_form->txtSCDate->setText(kSC);
    QTest::mouseClick(m_form->cmdEXEC, Qt::LeftButton);
    QCOMPARE(m_form->tabPage->currentIndex(), int(fmTRV518::TabCount));
    QCOMPARE(m_form->fgEdit->rows(), kMaterials + 1);
    m_form->fgEdit->setFocus();
}

void tst_countentry::typingAndEnterMoveDown()
{
    openAndCalculate();
    FlexGrid *g = m_form->fgEdit;
    g->select(1, CountCol::BBQty);
    for (int i = CountCol::BBQty; i < CountCol::SCQty; ++i)
        QTest::keyClick(window(), Qt::Key_Right);
    QCOMPARE(g->col(), int(CountCol::SCQty));

    // A digit, "-" or "." starts the edit in place with that character;
    // Enter stores it and goes down to the next row's counted quantity.
    const QList<std::pair<QList<Qt::Key>, QString>> entries = {
        {{Qt::Key_8}, QStringLiteral("8")},
        {{Qt::Key_Minus, Qt::Key_2}, QStringLiteral("-2")},
        {{Qt::Key_Period, Qt::Key_5}, QStringLiteral(".5")},
        {{Qt::Key_1, Qt::Key_2, Qt::Key_Period, Qt::Key_5}, QStringLiteral("12.5")}};
    for (const auto &[keys, text] : entries) {
        for (Qt::Key k : keys)
            QTest::keyClick(window(), k);
        QVERIFY(g->isEditing());
        QTest::keyClick(window(), Qt::Key_Return);
        QTRY_VERIFY(!g->isEditing());
    }
    QTRY_COMPARE(g->row(), 5);
    QCOMPARE(g->col(), int(CountCol::SCQty));
    QCOMPARE(Counted(*g, 1, 4), (QStringList{"8", "-2", ".5", "12.5"}));
    QCOMPARE(Counted(*g, 1, 4, CountCol::AdjustQty), (QStringList{"-2", "-12", "-9.5", "2.5"}));

    // Ctrl+End and Ctrl+Home: last and first row, same column.
    QTest::keyClick(window(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(g->row(), kMaterials);
    QCOMPARE(g->col(), int(CountCol::SCQty));
    QTest::keyClick(window(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(g->row(), 1);

    // Keys that killed the program with an edit open leave it and the cell.
    QTest::keyClick(window(), Qt::Key_3);
    for (const QKeySequence::StandardKey k : {QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut,
                                              QKeySequence::Undo, QKeySequence::SelectAll})
        QTest::keySequence(window(), QKeySequence(k));
    QTest::keyClick(window(), Qt::Key_Insert);
    QTest::keyClick(window(), Qt::Key_F2);
    QTest::keyClick(window(), Qt::Key_Home, Qt::ShiftModifier);
    QVERIFY(g->isEditing());
    QTest::keyClick(window(), Qt::Key_Escape);
    QVERIFY(!g->isEditing());
    QCOMPARE(g->textMatrix(1, CountCol::SCQty), QStringLiteral("8"));

    // A long difference widens its column: no sign or digit is cut off.
    g->select(6, CountCol::SCQty);
    for (Qt::Key k : {Qt::Key_Minus, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7,
                      Qt::Key_Period, Qt::Key_5, Qt::Key_Return})
        QTest::keyClick(window(), k);
    QTRY_COMPARE(g->textMatrix(6, CountCol::AdjustQty), QStringLiteral("-1,234,577.5"));
    QTRY_VERIFY(QFontMetrics(g->font()).horizontalAdvance(QStringLiteral("-1,234,577.5"))
                < Px(g->colWidth(CountCol::AdjustQty)) - 6);
}

void tst_countentry::findMaterial()
{
    openAndCalculate();
    FlexGrid *g = m_form->fgEdit;
    g->select(1, CountCol::SCQty);

    // Ctrl+F goes to the box; Enter finds by part of the number ...
    QTest::keyClick(window(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_form->txtFind));
    QTest::keyClicks(m_form->txtFind, QStringLiteral("m05"));
    QTest::keyClick(window(), Qt::Key_Return);
    QCOMPARE(g->row(), 50);
    QCOMPARE(g->col(), int(CountCol::SCQty));
    QVERIFY(g->cellRect(50, CountCol::SCQty).isValid()); // scrolled into view
    // ... F3 the next, Shift+F3 the previous, round the ends.
    QTest::keyClick(window(), Qt::Key_F3);
    QCOMPARE(g->row(), 51);
    QTest::keyClick(window(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(g->row(), 50);
    QTest::keyClick(window(), Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(g->row(), 59);

    // By part of the name (typed through the input method, as Chinese is).
    m_form->txtFind->setText(QStringLiteral("物料07"));
    QTest::keyClick(window(), Qt::Key_Return);
    QCOMPARE(g->row(), 70);
    m_form->txtFind->setText(QStringLiteral("沒有這個"));
    QTest::keyClick(window(), Qt::Key_Return);
    QCOMPARE(g->row(), 70);
    QCOMPARE(m_form->elaMsg->text(), QStringLiteral("找不到: 沒有這個"));
}

void tst_countentry::pasteColumnAndUndo()
{
    openAndCalculate();
    FlexGrid *g = m_form->fgEdit;
    g->select(2, CountCol::SCQty);
    QTest::keyClick(window(), Qt::Key_7);
    QTest::keyClick(window(), Qt::Key_Return); // typed 7 into row 2
    QTRY_COMPARE(g->row(), 3);

    // A spreadsheet column lands from the current row down, recomputed.
    QApplication::clipboard()->setText(QStringLiteral("1\r\n2,000\r\n 3.5 \r\n"));
    QTest::keyClick(window(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Counted(*g, 2, 6), (QStringList{"7", "1", "2,000", "3.5", "10"}));
    QCOMPARE(Counted(*g, 3, 5, CountCol::AdjustQty), (QStringList{"-9", "1990", "-6.5"}));

    // Ctrl+C copies the selection as tab text, which pastes back.
    g->select(3, CountCol::MatName + 1);
    QTest::keyClick(window(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(window(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\n\n")); // opening quantities are empty

    // Ctrl+Z takes back the paste, then the typed 7.
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Counted(*g, 2, 6), (QStringList{"7", "10", "10", "10", "10"}));
    QCOMPARE(Counted(*g, 3, 5, CountCol::AdjustQty), (QStringList{"0", "0", "0"}));
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(g->textMatrix(2, CountCol::SCQty), QStringLiteral("10"));
    QCOMPARE(g->textMatrix(2, CountCol::AdjustQty), QStringLiteral("0"));
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_form->elaMsg->text(), QStringLiteral("沒有可以復原的修改"));
}

void tst_countentry::badPasteChangesNothing()
{
    openAndCalculate();
    FlexGrid *g = m_form->fgEdit;
    const QStringList before = Counted(*g, 1, kMaterials);
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("1\nabc\n3"), QStringLiteral("貼上的內容有 1 個不是正確的數字，沒有貼上\r\n\r\n第 79 列 (物料079): 「abc」不是數字")},
        {QStringLiteral("1\n\n3"), QStringLiteral("貼上的內容有 1 個不是正確的數字，沒有貼上\r\n\r\n第 79 列 (物料079): 空白")},
        {QStringLiteral("1\n2\n3\n4"), QStringLiteral("貼上 4 個數值，但從第 78 列起只有 3 列，沒有貼上")},
        {QStringLiteral("M078,1\nM079,2"), QStringLiteral("貼上的內容有 2 個不是正確的數字，沒有貼上\r\n\r\n第 78 列 (物料078): 「M078,1」不是數字\r\n第 79 列 (物料079): 「M079,2」不是數字")}};
    for (const auto &[text, message] : cases) {
        g->select(78, CountCol::SCQty);
        m_seam->clear();
        QApplication::clipboard()->setText(text);
        QTest::keyClick(window(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(m_seam->messages(), QStringList{message});
        QCOMPARE(Counted(*g, 1, kMaterials), before);
    }
}

void tst_countentry::largeScreenShowsFortyRowsAndEveryColumn()
{
    // The window maximised on a 1280x1024 screen, less a title bar.
    openAndCalculate(QSize(1280, 1024 - 30));
    FlexGrid *g = m_form->fgEdit;
    QTRY_VERIFY(g->height() > Px(5490));
    int shown = 0;
    for (int r = g->topRow(); r < g->rows(); ++r) {
        const QRect cell = g->cellRect(r, CountCol::MatName);
        if (!cell.isValid() || cell.bottom() >= g->viewport()->height())
            break;
        ++shown;
    }
    QVERIFY2(shown >= 40, qPrintable(QStringLiteral("%1 rows shown, row %2 px, grid %3 px, page %4 px, font %5")
                                         .arg(shown)
                                         .arg(Px(g->rowHeight(1)))
                                         .arg(g->viewport()->height())
                                         .arg(m_form->elapage[2]->height())
                                         .arg(QFontMetrics(g->font()).height())));
    // Every column in view, no horizontal scrolling; the name takes the rest.
    QCOMPARE(g->horizontalScrollBar()->maximum(), g->horizontalScrollBar()->minimum());
    QVERIFY(g->cellRect(1, CountCol::SOQty).right() < g->viewport()->width());
    QVERIFY(g->colWidth(CountCol::MatName) > 1800);
    // The buttons of the count tab are inside the page.
    for (QWidget *w : {static_cast<QWidget *>(m_form->cmdDown), static_cast<QWidget *>(m_form->txtFind)})
        QVERIFY(m_form->elapage[fmTRV518::TabCount]->rect().contains(
            w->mapTo(m_form->elapage[fmTRV518::TabCount], w->rect().bottomRight())));
}

void tst_countentry::messagesAndCaptionsWhole()
{
    openAndCalculate();
    // A message with a long path shows whole in the status panel.
    const QString message = QStringLiteral("存入") + m_root->dat()
        + QStringLiteral("/盤點資料/庫存表_20240430.CSV- EXCEL資料檔");
    m_form->elaMsg->setText(message);
    m_form->elaMsg->repaint();
    QCOMPARE(m_form->elaMsg->shownText(), message);

    // Captions break between words or characters, never inside "(A)".
    for (const auto *b : m_form->findChildren<QPushButton *>()) {
        const QStringList lines = CaptionLines(b->text(), b->font(), b->width() - 8);
        for (const QString &line : lines)
            QVERIFY2(!line.startsWith(u')') && !line.startsWith(QStringLiteral("A)")) && !line.endsWith(u'('),
                     qPrintable(b->text() + QStringLiteral(": ") + lines.join(u'/')));
    }
    const QStringList narrow = CaptionLines(QStringLiteral("期間進銷存彙總表(A)"), m_form->font(), Px(1500));
    QVERIFY2(narrow.size() > 1 && narrow.last().endsWith(QStringLiteral("(A)")), qPrintable(narrow.join(u'/')));
}

namespace {

QStringList Drafts(const ProgramRoot &root)
{
    return QDir(root.dat()).entryList({QStringLiteral("*.jnl")}, QDir::Files);
}

QStringList Questions(const ScriptedSeam &seam)
{
    QStringList out;
    for (const auto &e : seam.events)
        if (e.kind == QStringLiteral("msgbox") && e.buttons == MsgButtons::YesNo)
            out << e.text;
    return out;
}

} // namespace

void tst_countentry::draftRestoredWhenCountOpensAgain()
{
    openAndCalculate();
    FlexGrid *g = m_form->fgEdit;
    // Typed, keyed on, pasted, one remark, one paste undone: the draft
    // follows every accepted change.
    g->select(1, CountCol::SCQty);
    for (Qt::Key k : {Qt::Key_4, Qt::Key_Return, Qt::Key_5, Qt::Key_Period, Qt::Key_5, Qt::Key_Return})
        QTest::keyClick(window(), k);
    QTRY_COMPARE(g->row(), 3);
    QApplication::clipboard()->setText(QStringLiteral("7\n8\n"));
    QTest::keyClick(window(), Qt::Key_V, Qt::ControlModifier);
    g->select(10, CountCol::SCQty);
    QApplication::clipboard()->setText(QStringLiteral("99\n"));
    QTest::keyClick(window(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    g->select(6, CountCol::Remark);
    QTest::keyClick(window(), Qt::Key_X);
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY(!g->isEditing());
    const QStringList typed = Counted(*g, 1, kMaterials);
    const QStringList differences = Counted(*g, 1, kMaterials, CountCol::AdjustQty);
    QCOMPARE(typed.mid(0, 5), (QStringList{"4", "5.5", "7", "8", "10"}));
    QCOMPARE(g->textMatrix(10, CountCol::SCQty), QStringLiteral("10"));
    QCOMPARE(Drafts(*m_root).size(), 1);

    // The window goes without a commit; the count opens again and asks.
    m_form.reset();
    m_seam->clear();
    openAndCalculate();
    g = m_form->fgEdit;
    const QStringList asked = Questions(*m_seam);
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains(QStringLiteral("2024/04/30")) && asked.first().contains(QStringLiteral("6 筆")),
             qPrintable(asked.first()));
    QCOMPARE(Counted(*g, 1, kMaterials), typed);
    QCOMPARE(Counted(*g, 1, kMaterials, CountCol::AdjustQty), differences);
    QCOMPARE(g->textMatrix(6, CountCol::Remark), QStringLiteral("x"));

    // A commit removes the draft; the next calculation asks nothing.
    QTest::mouseClick(m_form->cmdAddNew, Qt::LeftButton);
    QVERIFY(Drafts(*m_root).isEmpty());
    m_form.reset();
    m_seam->clear();
    openAndCalculate();
    QVERIFY(Questions(*m_seam).isEmpty());
}

void tst_countentry::draftOfferedAtStartAndDiscarded()
{
    openAndCalculate();
    FlexGrid *g = m_form->fgEdit;
    g->select(2, CountCol::SCQty);
    QTest::keyClick(window(), Qt::Key_3);
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_COMPARE(g->textMatrix(2, CountCol::SCQty), QStringLiteral("3"));
    m_form.reset();

    // At start the draft is offered; yes calculates its count and restores.
    m_seam->clear();
    m_form = OpenCountWindow();
    m_form->OfferDraftAtStart();
    QCOMPARE(Questions(*m_seam).size(), 1);
    QCOMPARE(m_form->tabPage->currentIndex(), int(fmTRV518::TabCount));
    QCOMPARE(m_form->fgEdit->textMatrix(2, CountCol::SCQty), QStringLiteral("3"));
    QCOMPARE(m_form->txtSCDate->text(), DBDateDisp(kSC));
    m_form.reset();

    // "No" removes it: neither the start nor the count asks again.
    m_seam->clear();
    m_seam->answers.enqueue(MsgAnswer::No);
    m_form = OpenCountWindow();
    m_form->OfferDraftAtStart();
    QCOMPARE(Questions(*m_seam).size(), 1);
    QVERIFY(Drafts(*m_root).isEmpty());
    m_form.reset();
    m_seam->clear();
    openAndCalculate();
    QVERIFY(Questions(*m_seam).isEmpty());
    QCOMPARE(m_form->fgEdit->textMatrix(2, CountCol::SCQty), QStringLiteral("10"));
}

void tst_countentry::draftFolderUnwritableSaidOnce()
{
    // The draft's name is taken by a folder: the journal cannot be written.
    const CountDraftKey key{QDate(2024, 4, 30), QDate(2024, 4, 1), QString()};
    QVERIFY(QDir().mkpath(CountDraftPath(m_root->dat(), key)));
    openAndCalculate();
    FlexGrid *g = m_form->fgEdit;
    g->select(1, CountCol::SCQty);
    for (Qt::Key k : {Qt::Key_1, Qt::Key_Return, Qt::Key_2, Qt::Key_Return})
        QTest::keyClick(window(), k);
    QTRY_COMPARE(g->textMatrix(2, CountCol::SCQty), QStringLiteral("2"));
    QCOMPARE(g->textMatrix(1, CountCol::SCQty), QStringLiteral("1"));
    int told = 0;
    for (const auto &e : m_seam->events)
        told += e.kind == QStringLiteral("msgbox") && e.text.contains(QStringLiteral("草稿")) ? 1 : 0;
    QCOMPARE(told, 1);
}

void tst_countentry::importThroughWindowAndUndo()
{
    openAndCalculate();
    FlexGrid *g = m_form->fgEdit;
    // A scanner's file: material numbers or names, semicolons.
    const QString path = m_root->dat() + QStringLiteral("/scan.csv");
    QVERIFY(WriteBytes(path, QStringLiteral("M005;7\r\n物料006;8;3;破損\r\n").toUtf8()));
    m_seam->fileAnswers.enqueue(path);
    QStringList seen;
    m_seam->modalScripts.enqueue([&seen](QDialog &d) {
        auto &w = static_cast<frmImportPreview &>(d);
        seen = w.groupRows(frmImportPreview::Changes).value(0);
        QTest::mouseClick(w.cmdApply, Qt::LeftButton);
    });
    QTest::mouseClick(m_form->cmdImport, Qt::LeftButton);
    QVERIFY(!seen.isEmpty());
    QCOMPARE(Counted(*g, 5, 6), (QStringList{"7", "8"}));
    QCOMPARE(Counted(*g, 5, 6, CountCol::AdjustQty), (QStringList{"-3", "-2"}));
    QCOMPARE(g->textMatrix(6, CountCol::SOQty), QStringLiteral("3"));
    QCOMPARE(g->textMatrix(6, CountCol::Remark), QStringLiteral("破損"));
    QTRY_VERIFY(m_form->lblVariance->text().startsWith(QStringLiteral("已盤點 2 / 80 列")));

    // One Ctrl+Z takes the whole import back.
    g->setFocus();
    QTest::keyClick(window(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Counted(*g, 5, 6), (QStringList{"10", "10"}));
    QCOMPARE(g->textMatrix(6, CountCol::Remark), QString());
    QTRY_VERIFY(m_form->lblVariance->text().startsWith(QStringLiteral("已盤點 0 / 80 列")));

    // A file that is no counts file changes nothing and says why.
    QVERIFY(WriteBytes(path, QByteArray("\xff\xfeM\0""0\0""0\0""5\0", 10)));
    m_seam->clear();
    m_seam->fileAnswers.enqueue(path);
    QTest::mouseClick(m_form->cmdImport, Qt::LeftButton);
    QCOMPARE(m_seam->messages().size(), 1);
    QCOMPARE(Counted(*g, 5, 6), (QStringList{"10", "10"}));
}

void tst_countentry::varianceReviewFiltersSortAndAsk()
{
    m_db->exec(QStringLiteral("UPDATE MATLIST SET MatPrice = 100 WHERE MatNo = 'M001'"));
    m_db->exec(QStringLiteral("UPDATE MATLIST SET MatPrice = 300 WHERE MatNo = 'M002'"));
    openAndCalculate(QSize(1280, 994)); // every column in view
    FlexGrid *g = m_form->fgEdit;
    g->select(1, CountCol::SCQty);
    for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_Return, Qt::Key_5, Qt::Key_Return, Qt::Key_1, Qt::Key_0,
                      Qt::Key_Return})
        QTest::keyClick(window(), k);
    QTRY_COMPARE(g->row(), 4);

    // Book 10 each: +2 at 100, -5 at 300; the second is over the threshold
    // (more than 10 % of the book and worth 1,000 or more).
    QTRY_COMPARE(m_form->lblVariance->text(),
                 QStringLiteral("已盤點 3 / 80 列　盤盈 2 (金額 200)　盤虧 5 (金額 1,500)"));
    QCOMPARE(g->cellForeColor(2, CountCol::AdjustQty), QColor(200, 0, 0));
    QVERIFY(!g->cellForeColor(1, CountCol::AdjustQty).isValid());

    // Only the rows with a difference; a click on 盤盈虧 sorts by its size.
    QTest::mouseClick(m_form->chkDiffOnly, Qt::LeftButton);
    QVERIFY(g->cellRect(1, CountCol::SCQty).isValid());
    QVERIFY(!g->cellRect(3, CountCol::SCQty).isValid());
    const QRect caption = g->cellRect(0, CountCol::AdjustQty);
    QVERIFY(caption.isValid());
    QTest::mouseMove(g->viewport(), caption.center());
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, caption.center());
    QVERIFY(g->cellRect(2, CountCol::SCQty).top() < g->cellRect(1, CountCol::SCQty).top());
    // A paste and a search follow the rows as shown.
    g->select(2, CountCol::SCQty);
    QApplication::clipboard()->setText(QStringLiteral("9\n8\n"));
    QTest::keyClick(window(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Counted(*g, 1, 3), (QStringList{"8", "9", "10"}));
    m_form->txtFind->setText(QStringLiteral("物料00"));
    QTest::keyClick(window(), Qt::Key_Return);
    QCOMPARE(g->row(), 1);
    QTest::keyClick(window(), Qt::Key_F3);
    QCOMPARE(g->row(), 2);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, caption.center());
    QVERIFY(g->cellRect(1, CountCol::SCQty).top() < g->cellRect(2, CountCol::SCQty).top());

    // Not counted: the other 77.
    QTest::mouseClick(m_form->chkDiffOnly, Qt::LeftButton);
    QTest::mouseClick(m_form->chkUncounted, Qt::LeftButton);
    QVERIFY(!g->cellRect(1, CountCol::SCQty).isValid());
    QCOMPARE(g->shownRowsFrom(4).size(), 77);

    // The commit asks once; no writes nothing, yes writes every row.
    m_seam->clear();
    m_seam->answers.enqueue(MsgAnswer::No);
    QTest::mouseClick(m_form->cmdAddNew, Qt::LeftButton);
    QCOMPARE(m_seam->messages(), QStringList{QStringLiteral("尚有 77 項未盤點，確定寫入?")});
    QCOMPARE(Scalar(m_db->conn(), QStringLiteral("SELECT count(*) FROM MATRPT")).toInt(), 0);
    m_seam->clear();
    QTest::mouseClick(m_form->cmdAddNew, Qt::LeftButton);
    QCOMPARE(Scalar(m_db->conn(), QStringLiteral("SELECT count(*) FROM MATRPT")).toInt(), kMaterials);
}

void tst_countentry::blindSheetFromCountTab()
{
    openAndCalculate();
    QTest::mouseClick(m_form->cmdBlindSheet, Qt::LeftButton);
    frmPrint *preview = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<frmPrint *>(w); p && p->isVisible())
            preview = p;
    QVERIFY(preview);
    const QString shown = preview->vsp->pageTexts(1).join(u'|');
    QVERIFY2(shown.contains(QStringLiteral("盲盤表")) && shown.contains(QStringLiteral("物料001")), qPrintable(shown));
    // No book quantity (every book stock here is 10).
    QVERIFY(!preview->vsp->pageTexts(1).contains(QStringLiteral("10")));
    preview->close();
}

QTEST_MAIN(tst_countentry)
#include "tst_countentry.moc"
