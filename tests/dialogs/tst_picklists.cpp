// The pick lists and the grid loader behind them.
#include "ScriptedSeam.h"
#include "TestEnv.h"
#include "dialogs/FlexGrid.h"
#include "dialogs/PickLists.h"
#include "gridmodel/RecordSource.h"

#include <QPushButton>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

// Two records of three fields. The second record's Rows value is null, so tests can check how a
// missing value shows in the grid.
MemoryRecords Counts()
{
    return MemoryRecords({QStringLiteral("SCDate"), QStringLiteral("BBDate"), QStringLiteral("Rows")},
                         {{QStringLiteral("2024/03/31"), QStringLiteral("2024/03/01"), 12},
                          {QStringLiteral("2024/02/29"), QStringLiteral("2024/02/01"), QVariant()}});
}

// Clicks the centre of a cell of a window's list grid, the pointer moved there first.
void ClickCell(FlexGrid *g, int row, int col)
{
    // The click point is the centre of the cell in viewport coordinates. The move is sent with
    // sendEvent, so it is handled before the click arrives.
    const QPoint at = g->cellRect(row, col).center();
    QMouseEvent move(QEvent::MouseMove, at, g->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &move);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
}

void ClickBelowLines(FlexGrid *g)
{
    const QRect last = g->cellRect(g->rows() - 1, 0);
    // The point is three row heights below the bottom of the last row, where no line is drawn.
    const QPoint at(last.center().x(), last.bottom() + 3 * last.height());
    QMouseEvent move(QEvent::MouseMove, at, g->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(g->viewport(), &move);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
}

void Key(FlexGrid *g, Qt::Key key)
{
    // The grid gets focus first. The key is then sent to its viewport.
    g->setFocus();
    QTest::keyClick(g->viewport(), key);
}

} // namespace

class tst_picklists : public QObject {
    Q_OBJECT
private slots:
    void loadGrid()
    {
        FlexGrid g;
        MemoryRecords rs = Counts();
        int count = -1;
        // FGLoadRST writes a header row plus one row per record, so 2 records give 3 rows. count
        // receives the record count.
        QVERIFY(FGLoadRST(g, rs, &count));
        QCOMPARE(count, 2);
        QCOMPARE(g.rows(), 3);
        QCOMPARE(g.cols(), 3);
        QCOMPARE(g.textMatrix(0, 0), QStringLiteral("SCDate"));
        QCOMPARE(g.textMatrix(1, 2), QStringLiteral("12"));
        QCOMPARE(g.textMatrix(2, 2), QString());  // a missing value is an empty cell
        QCOMPARE(g.rowData(1).toInt(), 9);
        QVERIFY(rs.atEnd());

        // An exhausted result leaves the grid as it was.
        QVERIFY(!FGLoadRST(g, rs, &count));
        QCOMPARE(g.rows(), 3);
        QCOMPARE(g.textMatrix(1, 0), QStringLiteral("2024/03/31"));
    }

    void pickItem()
    {
        ScriptedSeam seam;
        frmPickF1 w;
        QString item = QStringLiteral("untouched");

        MemoryRecords none({QStringLiteral("MatType")}, {});
        // An empty source makes PickItem return false without showing the window.
        QVERIFY(!w.PickItem(none, item));
        QVERIFY(seam.events.isEmpty());  // nothing shown

        const QList<QVariantList> types = {{QStringLiteral("原料")}, {QStringLiteral("包材")}, {QVariant()}};
        MemoryRecords below({QStringLiteral("MatType")}, types);
        // A click below the lines picks nothing, so item keeps its value.
        seam.modalScripts.enqueue([](QDialog &d) { ClickBelowLines(static_cast<frmPickF1 &>(d).fgCode); });
        QVERIFY(!w.PickItem(below, item));
        QCOMPARE(item, QStringLiteral("untouched"));

        MemoryRecords click({QStringLiteral("MatType")}, types);
        seam.modalScripts.enqueue([](QDialog &d) {
            auto &f = static_cast<frmPickF1 &>(d);
            // Three items give 3 rows with no header row, so clicking row 1 picks the second item.
            QCOMPARE(f.fgCode->rows(), 3);
            ClickCell(f.fgCode, 1, 0);
        });
        QVERIFY(w.PickItem(click, item));
        QCOMPARE(item, QStringLiteral("包材"));

        MemoryRecords leave({QStringLiteral("MatType")}, types);
        // cmdCancel returns false, and item keeps the value from the earlier pick.
        seam.modalScripts.enqueue([](QDialog &d) { static_cast<frmPickF1 &>(d).cmdCancel->click(); });
        QVERIFY(!w.PickItem(leave, item));
        QCOMPARE(item, QStringLiteral("包材"));
        // Esc on the list, which has the focus, leaves it too.
        MemoryRecords escape({QStringLiteral("MatType")}, types);
        seam.modalScripts.enqueue([](QDialog &d) { Key(static_cast<frmPickF1 &>(d).fgCode, Qt::Key_Escape); });
        QVERIFY(!w.PickItem(escape, item));
        QCOMPARE(item, QStringLiteral("包材"));
    }

    void pickRow_data()
    {
        QTest::addColumn<int>("action");  // 0 header click, 1 data click, 2 Enter, 3 Space, 4 cancel, 5 Esc
        QTest::addColumn<bool>("picked");
        QTest::addColumn<QString>("code");
        QTest::newRow("header click") << 0 << false << QString();
        QTest::newRow("row click") << 1 << true << QStringLiteral("2024/02/29");
        // Enter and Space pick the current row, which starts on the first data row, 2024/03/31.
        // The row click on row 2 picks the second record, because row 0 is the header.
        QTest::newRow("enter") << 2 << true << QStringLiteral("2024/03/31");
        QTest::newRow("space") << 3 << true << QStringLiteral("2024/03/31");
        QTest::newRow("cancel") << 4 << false << QString();
        QTest::newRow("esc") << 5 << false << QString();
    }
    void pickRow()
    {
        QFETCH(int, action);
        QFETCH(bool, picked);
        QFETCH(QString, code);
        ScriptedSeam seam;
        frmPickF2 w;
        MemoryRecords rs = Counts();
        seam.modalScripts.enqueue([action](QDialog &d) {
            auto &f = static_cast<frmPickF2 &>(d);
            switch (action) {
            case 0: ClickCell(f.fgCode, 0, 0); break;
            case 1: ClickCell(f.fgCode, 2, 1); break;
            case 2: Key(f.fgCode, Qt::Key_Return); break;
            case 3: Key(f.fgCode, Qt::Key_Space); break;
            case 4: f.cmdCancel->click(); break;
            default: Key(f.fgCode, Qt::Key_Escape); break; // the list has the focus
            }
            if (action == 0)
                QVERIFY(f.isVisible());  // the header never picks
        });
        // The third argument becomes the heading of column 1, while column 0 is always headed
        // "代碼".
        QCOMPARE(w.PickRST(rs, QString(), QStringLiteral("起始日")), picked);
        QCOMPARE(w.PickCode, code);
        QCOMPARE(w.fgCode->textMatrix(0, 0), QStringLiteral("代碼"));
        QCOMPARE(w.fgCode->textMatrix(0, 1), QStringLiteral("起始日"));
        if (picked)
            QCOMPARE(w.PickDscp, w.fgCode->textMatrix(w.fgCode->row(), 1));
    }

    void selectViewer()
    {
        ScriptedSeam seam;
        frmSelect w;

        MemoryRecords empty({QStringLiteral("a")}, {});
        // An empty source returns false without showing the window. The fourth argument true is
        // the single-button mode the loop below checks.
        QVERIFY(!w.PickRST(empty, QStringLiteral("配送日|店別|數量"), QString(), true));
        QVERIFY(seam.events.isEmpty());

        // Single button: Esc, "取消" and the close box answer no; Enter yes with no code.
        for (int way = 0; way < 4; ++way) {
            MemoryRecords rs = Counts();
            seam.modalScripts.enqueue([way](QDialog &d) {
                auto &f = static_cast<frmSelect &>(d);
                QVERIFY(!f.cmdOK->isVisibleTo(&f));
                QCOMPARE(f.windowTitle(), QStringLiteral("配送查詢"));
                // The |-separated heading string supplies the column headers, so column 1 reads
                // "店別".
                QCOMPARE(f.fgCode->textMatrix(0, 1), QStringLiteral("店別"));
                if (way == 0)
                    Key(f.fgCode, Qt::Key_Escape);
                else if (way == 1)
                    f.cmdCancel->click();
                else if (way == 2)
                    f.close();
                else
                    Key(f.fgCode, Qt::Key_Return);
            });
            QCOMPARE(w.PickRST(rs, QStringLiteral("配送日|店別|數量"), QStringLiteral("配送查詢"), true), way == 3);
            QCOMPARE(w.PickCode, QString());
        }

        // "確定" without a current data row says so and stays open; a
        // "取消" afterwards still answers no.
        MemoryRecords rs = Counts();
        seam.modalScripts.enqueue([](QDialog &d) {
            auto &f = static_cast<frmSelect &>(d);
            // Moving the current row onto the header leaves cmdOK without a data row. The window
            // then shows "請選擇一筆資料" and stays open.
            f.fgCode->select(0, 0);
            f.fgCode->setRow(0);
            f.cmdOK->click();
            QVERIFY(f.isVisible());
            f.cmdCancel->click();
        });
        QVERIFY(!w.PickRST(rs));
        // With no title given, the window shows "輔助輸入視窗".
        QCOMPARE(w.windowTitle(), QStringLiteral("輔助輸入視窗"));
        QCOMPARE(seam.messages(), QStringList{QStringLiteral("請選擇一筆資料")});

        MemoryRecords pick = Counts();
        seam.modalScripts.enqueue([](QDialog &d) {
            auto &f = static_cast<frmSelect &>(d);
            // Row 2 is the second record. PickCode takes its first field, 2024/02/29, and PickDscp
            // takes its second field, 2024/02/01.
            f.fgCode->select(2, 0);
            f.cmdOK->click();
        });
        QVERIFY(w.PickRST(pick));
        QCOMPARE(w.PickCode, QStringLiteral("2024/02/29"));
        QCOMPARE(w.PickDscp, QStringLiteral("2024/02/01"));
    }
};

QTEST_MAIN(tst_picklists)
#include "tst_picklists.moc"
