// The import preview window on the offscreen platform, driven by real
// mouse clicks and key presses: its four lists, the duplicates choice that
// reads the file again, applying and cancelling, and a refused file.
#include "count/CountEdits.h"
#include "count/CountsImport.h"
#include "count/StockCount.h"
#include "dialogs/frmImportPreview.h"
#include "gridmodel/FlexGridModel.h"
#include "support/ScriptedSeam.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

// Builds the grid every test starts from: one fixed header row, then data rows 1 to 3 for A001,
// A002 and B001, each with its quantity in both BBQty and SCQty and an AdjustQty of 0.
FlexGridModel Grid()
{
    FlexGridModel g;
    g.setRows(1);
    g.setFixedRows(1);
    g.setCols(kCountCols);
    const QList<QStringList> rows = {
        {QStringLiteral("A001"), QStringLiteral("紅茶葉"), QStringLiteral("9")},
        {QStringLiteral("A002"), QStringLiteral("綠茶葉"), QStringLiteral("20")},
        {QStringLiteral("B001"), QStringLiteral("砂糖"), QStringLiteral("5")},
    };
    for (const QStringList &r : rows) {
        // The row count before growing is the index of the new row, so the first material lands on
        // row 1, just under the header.
        const int at = g.rows();
        g.setRows(at + 1);
        g.setTextMatrix(at, CountCol::MatNo, r.at(0));
        g.setTextMatrix(at, CountCol::MatName, r.at(1));
        g.setTextMatrix(at, CountCol::BBQty, r.at(2));
        // SCQty starts equal to BBQty, so AdjustQty starts at 0. After the import, row 1 should
        // read SCQty 7.5 and AdjustQty 7.5 - 9 = -1.5.
        g.setTextMatrix(at, CountCol::SCQty, r.at(2));
        g.setTextMatrix(at, CountCol::AdjustQty, QStringLiteral("0"));
    }
    return g;
}

// Zone A and zone B both counted 紅茶葉 (once by number); one unknown
// material and one bad quantity.
const QByteArray kFile = QStringLiteral("物料名稱,盤點數量\n紅茶葉,4\n綠茶葉,18,,破損 2\n不存在的物料,1\nA001,3.5\n砂糖,x\n").toUtf8();

// Reads every cell's display text, row by row, so the assertions compare what the list actually
// shows rather than the preview data behind it.
QList<QStringList> ShownRows(const QTableView *view)
{
    QList<QStringList> rows;
    const QAbstractItemModel *m = view->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        rows << cells;
    }
    return rows;
}

} // namespace

class tst_importpreview : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Clearing first keeps queued scripts and recorded events from one test function out of
        // the next, since init runs before each of them.
        m_seam.clear();
        SetSeam(&m_seam);
    }

    // The lists under 拒絕, then 加總 clicked: the duplicates are added up,
    // and the window's 匯入 hands back the summed preview.
    void sumAndApply()
    {
        const FlexGridModel grid = Grid();
        // The flag proves the queued script ran while ShowImportPreview was inside its modal call,
        // and that its assertions were reached.
        bool checked = false;
        m_seam.modalScripts.enqueue([&](QDialog &d) {
            auto &w = static_cast<frmImportPreview &>(d);
            QVERIFY(w.isVisible());
            QVERIFY(w.optRefuse->isChecked());
            QCOMPARE(ShownRows(w.lvGroup[frmImportPreview::Changes]),
                     (QList<QStringList>{{QStringLiteral("2"), QStringLiteral("A002"), QStringLiteral("綠茶葉"),
                                          QStringLiteral("3"), QStringLiteral("20 → 18"), QString(),
                                          QStringLiteral(" → 破損 2")}}));
            QCOMPARE(ShownRows(w.lvGroup[frmImportPreview::Unknown]),
                     (QList<QStringList>{{QStringLiteral("4"), QStringLiteral("不存在的物料")}}));
            QCOMPARE(ShownRows(w.lvGroup[frmImportPreview::Refused]),
                     (QList<QStringList>{{QStringLiteral("6"), QStringLiteral("盤點數量不對, 請輸入正確數字: x")}}));
            QCOMPARE(ShownRows(w.lvGroup[frmImportPreview::Duplicates]),
                     (QList<QStringList>{{QStringLiteral("紅茶葉"), QStringLiteral("2, 5")}}));
            QCOMPARE(w.tabGroups->tabText(frmImportPreview::Duplicates), QStringLiteral("重複物料 (1)"));
            QVERIFY2(w.lblSummary->text().contains(QStringLiteral("將變更 1 項")), qPrintable(w.lblSummary->text()));
            QVERIFY(w.lblSummary->text().contains(QStringLiteral("counts.csv")));

            // Choosing Sum reads the file again. 紅茶葉 becomes 4 + 3.5 = 7.5 against 9, which adds a
            // second change whose source column lists both lines, "2, 5".
            QTest::mouseClick(w.optSum, Qt::LeftButton);
            QVERIFY(w.optSum->isChecked());
            QCOMPARE(w.duplicateRule(), DuplicateRule::Sum);
            QCOMPARE(ShownRows(w.lvGroup[frmImportPreview::Changes]).size(), 2);
            QCOMPARE(ShownRows(w.lvGroup[frmImportPreview::Changes]).at(0).at(4), QStringLiteral("9 → 7.5"));
            QCOMPARE(ShownRows(w.lvGroup[frmImportPreview::Changes]).at(0).at(3), QStringLiteral("2, 5"));
            // Apply is checked before the click because the Return case in leave shows it can be
            // disabled.
            QVERIFY(w.cmdApply->isEnabled());
            QTest::mouseClick(w.cmdApply, Qt::LeftButton);
            QVERIFY(!w.isVisible());
            checked = true;
        });
        // The path is passed only so the summary can name the file, which the check for counts.csv
        // relies on.
        const std::optional<CountsImportPreview> p = ShowImportPreview(kFile, grid, QStringLiteral("/tmp/counts.csv"));
        QVERIFY(checked);
        QVERIFY(p.has_value());
        QCOMPARE(p->duplicates, DuplicateRule::Sum);
        QCOMPARE(p->changes.size(), 2);

        // What the caller does next: apply, and undo the group.
        FlexGridModel target = Grid();
        // The preview is applied to a fresh copy of the grid, so the undo below can be checked
        // against the untouched original.
        const CountsImportApplied applied = ApplyCountsImport(target, *p);
        QVERIFY(applied.ok);
        QCOMPARE(target.textMatrix(1, CountCol::SCQty), QStringLiteral("7.5"));
        QCOMPARE(target.textMatrix(1, CountCol::AdjustQty), QStringLiteral("-1.5"));
        QCOMPARE(target.textMatrix(2, CountCol::Remark), QStringLiteral("破損 2"));
        ApplyCellChanges(target, applied.cells, true);
        // Every cell is compared, header row included, so any cell the undo failed to restore
        // makes this test fail.
        for (int r = 0; r < target.rows(); ++r) {
            for (int c = 0; c < target.cols(); ++c)
                QCOMPARE(target.textMatrix(r, c), grid.textMatrix(r, c));
        }
    }

    // Leaving without applying, by key or button, gives nothing; so does
    // Return while nothing would change.
    void leave_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << kFile << QStringLiteral("Escape");
        QTest::newRow("取消 clicked") << kFile << QStringLiteral("cancel");
        // 紅茶葉 at 9 matches the grid and 不存在的物料 is unknown, so one row is unchanged and nothing
        // would change.
        QTest::newRow("Return with nothing to change")
            << QStringLiteral("紅茶葉,9\n不存在的物料,1\n").toUtf8() << QStringLiteral("Return");
    }
    void leave()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, how);
        const FlexGridModel grid = Grid();
        bool ran = false;
        m_seam.modalScripts.enqueue([&](QDialog &d) {
            auto &w = static_cast<frmImportPreview &>(d);
            ran = true;
            // Keys go where a person's would: to the focused control.
            QWidget *focus = w.focusWidget() ? w.focusWidget() : &w;
            if (how == QLatin1String("cancel")) {
                QTest::mouseClick(w.cmdCancel, Qt::LeftButton);
                QVERIFY(!w.isVisible());
            } else if (how == QLatin1String("Escape")) {
                QTest::keyClick(focus, Qt::Key_Escape);
                QVERIFY(!w.isVisible());
            } else {
                // Apply is expected to be disabled here, which is why Return is expected not to
                // apply anything.
                QVERIFY(!w.cmdApply->isEnabled());
                QCOMPARE(w.preview().unchanged, 1);
                QTest::keyClick(focus, Qt::Key_Return);
                QVERIFY(!w.applied());
            }
        });
        // Every way of leaving must leave ShowImportPreview with no preview, even when nothing in
        // the file was refused.
        QVERIFY(!ShowImportPreview(file, grid).has_value());
        QVERIFY(ran);
    }

    // A file that is no counts file gets its message box and no window.
    void refusedFile()
    {
        const FlexGridModel grid = Grid();
        // FF FE is the UTF-16 little-endian byte-order mark. Each QChar then adds its two bytes in
        // host memory order.
        QByteArray utf16("\xFF\xFE");
        for (const QChar c : QStringLiteral("紅茶葉,1\r\n"))
            utf16 += QByteArray(reinterpret_cast<const char *>(&c), 2);
        // The file is refused before any window appears, so no script is queued. The only trace is
        // the single recorded message box.
        QVERIFY(!ShowImportPreview(utf16, grid).has_value());
        QCOMPARE(m_seam.events.size(), 1);
        QCOMPARE(m_seam.events.at(0).kind, QStringLiteral("msgbox"));
        QCOMPARE(m_seam.events.at(0).caption, QStringLiteral("匯入盤點"));
        QCOMPARE(m_seam.events.at(0).icon, MsgIcon::Exclamation);
        QVERIFY(m_seam.events.at(0).text.startsWith(QStringLiteral("檔案是 UTF-16 (Unicode) 編碼, 無法匯入")));
    }

    // The rule set from outside moves the buttons and reads the file again.
    void ruleFromOutside()
    {
        const FlexGridModel grid = Grid();
        // Built directly and never shown, so setDuplicateRule can be checked without the seam or
        // any mouse clicks.
        frmImportPreview w(kFile, grid);
        QCOMPARE(w.groupRows(frmImportPreview::Changes).size(), 1);
        // Setting the rule from code must both check the matching radio button and rebuild the
        // preview, as 2 changes under Sum and 1 under Refuse show.
        w.setDuplicateRule(DuplicateRule::Sum);
        QVERIFY(w.optSum->isChecked());
        QCOMPARE(w.groupRows(frmImportPreview::Changes).size(), 2);
        QCOMPARE(w.preview().duplicates, DuplicateRule::Sum);
        w.setDuplicateRule(DuplicateRule::Refuse);
        QVERIFY(w.optRefuse->isChecked());
        QCOMPARE(w.groupRows(frmImportPreview::Changes).size(), 1);
    }

private:
    // Shared by init and every test: scripts are queued on it before a window opens, and the
    // message-box events it records are read afterwards.
    ScriptedSeam m_seam;
};

// QTEST_MAIN provides main() and runs each private slot, with init before every test function.
QTEST_MAIN(tst_importpreview)
#include "tst_importpreview.moc"
