/*
 * Drives the two message windows, frmSure and frmMsg, through ScriptedSeam. Most tests queue a
 * lambda on seam.modalScripts before calling SHOWMSG; the lambda receives the shown dialog,
 * inspects or presses it, and the test then checks what SHOWMSG returned and the state left on the
 * form. The frmSure cases cover the answer each button or the close box gives, how AddLine text or
 * a record source fills fgList, and which form height is chosen. The frmMsg cases cover the
 * one-second countdown, the keys that close it, and the clicks that close it.
 */
#include "config/Globals.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include "gridmodel/RecordSource.h"
#include "dialogs/Twips.h"
#include "dialogs/frmMsg.h"
#include "dialogs/frmSure.h"
#include "support/ScriptedSeam.h"

#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace trv;

namespace {

// Which way a sureButtons row ends the dialog: a click on cmdOK, a click on cmdCancel, or close(),
// which stands for the window's close box.
enum class Press { OK, Cancel, CloseBox };

// How a test fills frmSure's list before showing it.
enum class ListFill { None, LinesWithoutTabs, LinesWithTabs, OneRecord, NoRecords };

} // namespace

// The declarations let QTest::addColumn and QFETCH carry these enums in data rows.
Q_DECLARE_METATYPE(Press)
Q_DECLARE_METATYPE(ListFill)

class tst_msgwindows : public QObject {
    Q_OBJECT
private slots:
    // Each _data slot supplies the rows of the slot after it, and QtTest runs that slot once per
    // row.
    void sureButtons_data();
    void sureButtons();
    void sureList_data();
    void sureList();
    void sureHeight_data();
    void sureHeight();
    void surePickRstTransposed();
    void msgTicks_data();
    void msgTicks();
    void msgKeys_data();
    void msgKeys();
    void msgClicks();
};

// pvReturn chooses the button count: "N" in either case gives one button, while a null string or
// "Y" keeps two. Only a click on cmdOK answers true; the close box answers false even when it is
// the only other way out.
void tst_msgwindows::sureButtons_data()
{
    QTest::addColumn<QString>("pvReturn");
    QTest::addColumn<Press>("press");
    QTest::addColumn<bool>("answer");

    QTest::newRow("two buttons, first") << QString() << Press::OK << true;
    QTest::newRow("two buttons, second") << QStringLiteral("Y") << Press::Cancel << false;
    QTest::newRow("one button N") << QStringLiteral("N") << Press::OK << true;
    QTest::newRow("one button n") << QStringLiteral("n") << Press::OK << true;
    QTest::newRow("close box") << QString() << Press::CloseBox << false;
    QTest::newRow("one button, close box") << QStringLiteral("N") << Press::CloseBox << false;
}

void tst_msgwindows::sureButtons()
{
    QFETCH(QString, pvReturn);
    QFETCH(Press, press);
    QFETCH(bool, answer);
    // This mirrors the case-insensitive "n" test, so rows "N" and "n" both expect cmdCancel to be
    // hidden.
    const bool oneButton = pvReturn.compare(QLatin1String("n"), Qt::CaseInsensitive) == 0;

    test::ScriptedSeam seam;
    frmSure sure;
    bool checked = false;
    seam.modalScripts.enqueue([&](QDialog &shown) {
        QCOMPARE(&shown, &sure);
        QCOMPARE(sure.windowTitle(), kAppTitle);
        QCOMPARE(sure.cmdOK->text(), QStringLiteral("是"));
        QCOMPARE(sure.cmdCancel->text(), QStringLiteral("否"));
        QCOMPARE(sure.cmdCancel->isVisible(), !oneButton);
        if (oneButton) {
            // A single button is centred on the bar: (6195 - 1875) / 2 = 2160 twips from the left
            // and 90 twips down.
            QCOMPARE(sure.cmdOK->geometry(), TwipRect((6195 - 1875) / 2, 90, 1875, 615));
        } else {
            // Three equal gaps of 815 twips across the 6195-twip bar.
            QCOMPARE(sure.cmdOK->geometry(), TwipRect(815, 90, 1875, 615));
            // The second button starts after gap, button and gap: 815 + 1875 + 815 = 3505 twips.
            // It ends at 5380, which leaves the third 815-twip gap up to 6195.
            QCOMPARE(sure.cmdCancel->geometry(), TwipRect(815 + 1875 + 815, 90, 1875, 615));
        }
        switch (press) {
        case Press::OK: QTest::mouseClick(sure.cmdOK, Qt::LeftButton); break;
        case Press::Cancel: QTest::mouseClick(sure.cmdCancel, Qt::LeftButton); break;
        // close() stands for the close box. Rows that use it expect false.
        case Press::CloseBox: sure.close(); break;
        }
        // Every way of ending must hide the dialog before SHOWMSG returns.
        QVERIFY(!sure.isVisible());
        checked = true;
    });
    // The arguments are message, title, pvReturn, no record source, the two captions, and
    // shortSize false, which keeps the full form height as sureHeight shows.
    const bool got = sure.SHOWMSG(QStringLiteral("確定要結束嗎?"), kAppTitle, pvReturn, nullptr,
                                  QStringLiteral("是"), QStringLiteral("否"), false);
    // If the lambda never ran, SHOWMSG returned without showing the dialog, and the test fails
    // here.
    QVERIFY(checked);
    QCOMPARE(got, answer);
}

// rows and cols are the expected size of fgList, and shown is whether elaList is visible. Lines
// without tabs fill a 2x1 grid that stays hidden. Three tab-split lines of two fields give 3x2.
// One record gives 2x2, with one row per field. A source with a field but no rows leaves 0x1
// hidden.
void tst_msgwindows::sureList_data()
{
    QTest::addColumn<ListFill>("fill");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<bool>("shown");

    QTest::newRow("no list") << ListFill::None << 0 << 0 << false;
    QTest::newRow("lines without tabs") << ListFill::LinesWithoutTabs << 2 << 1 << false;
    QTest::newRow("lines with tabs") << ListFill::LinesWithTabs << 3 << 2 << true;
    QTest::newRow("one record") << ListFill::OneRecord << 2 << 2 << true;
    QTest::newRow("no records") << ListFill::NoRecords << 0 << 1 << false;
}

void tst_msgwindows::sureList()
{
    QFETCH(ListFill, fill);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(bool, shown);

    test::ScriptedSeam seam;
    frmSure sure;
    // One record with a date and a number, so the test can check their text in the grid:
    // "2024/05/15" and "12.5".
    MemoryRecords one({QStringLiteral("SCDate"), QStringLiteral("Qty")},
                      {{QDate(2024, 5, 15), 12.5}});
    MemoryRecords none({QStringLiteral("SCDate")}, {});
    RecordSource *rst = nullptr;
    switch (fill) {
    case ListFill::None: break;
    case ListFill::LinesWithoutTabs:
        sure.AddLine(QStringLiteral("2024/05/01"));
        sure.AddLine(QStringLiteral("2024/05/16"));
        break;
    case ListFill::LinesWithTabs:
        sure.AddLine(QStringLiteral("期初日期(起)\t盤點日期(迄)"));
        sure.AddLine(QStringLiteral("2024/05/01\t2024/05/15"));
        sure.AddLine(QStringLiteral("2024/05/17\t2024/05/31"));
        break;
    case ListFill::OneRecord: rst = &one; break;
    case ListFill::NoRecords: rst = &none; break;
    }
    // No lambda is queued here; only the list and layout left after SHOWMSG are checked.
    sure.SHOWMSG(QStringLiteral("盤點記錄的日期一定要連續"), kAppTitle, QStringLiteral("N"), rst);

    QCOMPARE(sure.fgList->rows(), rows);
    QCOMPARE(sure.fgList->cols(), cols);
    QCOMPARE(!sure.elaList->isHidden(), shown);
    // The message area stays visible in every row, because the message is never blank here.
    QVERIFY(!sure.ela1->isHidden());
    if (fill == ListFill::LinesWithTabs)
        QCOMPARE(sure.fgList->textMatrix(2, 1), QStringLiteral("2024/05/31"));
    if (fill == ListFill::OneRecord) {
        // The single record is laid out with field names in a fixed first column (row 0 is SCDate)
        // and values in column 1.
        QCOMPARE(sure.fgList->fixedCols(), 1);
        QCOMPARE(sure.fgList->textMatrix(0, 0), QStringLiteral("SCDate"));
        QCOMPARE(sure.fgList->textMatrix(0, 1), QStringLiteral("2024/05/15"));
        QCOMPARE(sure.fgList->textMatrix(1, 1), QStringLiteral("12.5"));
    }
}

// height is the expected formHeight in twips: 5910 for full and 4200 for short. A message that is
// null or only spaces hides ela1. shortSize is ignored when a list exists, so the last row keeps
// 5910.
void tst_msgwindows::sureHeight_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("withList");
    QTest::addColumn<bool>("shortSize");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("messageShown");

    QTest::newRow("blank, full height") << QStringLiteral("   ") << false << false << 5910 << false;
    QTest::newRow("blank, short") << QString() << false << true << 4200 << false;
    QTest::newRow("message, short") << QStringLiteral("無法開啟檔案") << false << true << 4200 << true;
    QTest::newRow("list keeps full height") << QStringLiteral("訊息") << true << true << 5910 << true;
}

void tst_msgwindows::sureHeight()
{
    QFETCH(QString, message);
    QFETCH(bool, withList);
    QFETCH(bool, shortSize);
    QFETCH(int, height);
    QFETCH(bool, messageShown);

    test::ScriptedSeam seam;
    frmSure sure;
    if (withList)
        sure.AddLine(QStringLiteral("a\tb"));
    int shownHeight = -1;
    // The height is read while the dialog is shown, because it is compared in pixels against
    // formHeight afterwards.
    seam.modalScripts.enqueue([&](QDialog &) {
        shownHeight = sure.height();
        // The button bar sits at the bottom of the client area.
        QCOMPARE(sure.elaSure->geometry().bottom() + 1, sure.height());
    });
    // With pvReturn "N" there is a single button. The lambda presses nothing, and SHOWMSG is still
    // expected to return false.
    QVERIFY(!sure.SHOWMSG(message, QString(), QStringLiteral("N"), nullptr, QStringLiteral("確定"),
                          QStringLiteral("取消"), shortSize));
    QCOMPARE(sure.formHeight(), height);
    // The height includes a 510-twip title bar and border.
    QCOMPARE(shownHeight, Px(height - 510));
    QCOMPARE(!sure.ela1->isHidden(), messageShown);
    QCOMPARE(sure.elaMsg->text(), message);
    // Passing an empty title leaves the window title empty instead of substituting kAppTitle.
    QCOMPARE(sure.windowTitle(), QString());
}

// PickRST is expected to drop the earlier AddLine content and lay out the two records transposed.
// The 3 fields give 3 rows, and the name column plus 2 records give 3 columns, with no fixed rows.
// It reads rst to its end.
void tst_msgwindows::surePickRstTransposed()
{
    test::ScriptedSeam seam;
    frmSure sure;
    sure.AddLine(QStringLiteral("old\tline\there"));
    MemoryRecords rst({QStringLiteral("BBDate"), QStringLiteral("SCDate"), QStringLiteral("Remark")},
                      {{QDate(2024, 5, 1), QDate(2024, 5, 15), QVariant()},
                       {QDate(2024, 5, 16), QDate(2024, 5, 31), QStringLiteral("請補貨(5)")}});
    QVERIFY(sure.PickRST(rst));
    QVERIFY(rst.atEnd());
    QCOMPARE(sure.fgList->rows(), 3);
    QCOMPARE(sure.fgList->cols(), 3);
    QCOMPARE(sure.fgList->fixedRows(), 0);
    // The expected cells are in row-major order: each field name followed by its value in record 1
    // and record 2. The null Remark becomes an empty cell.
    const QStringList expected{QStringLiteral("BBDate"), QStringLiteral("2024/05/01"), QStringLiteral("2024/05/16"),
                               QStringLiteral("SCDate"), QStringLiteral("2024/05/15"), QStringLiteral("2024/05/31"),
                               QStringLiteral("Remark"), QString(), QStringLiteral("請補貨(5)")};
    QStringList cells;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            cells << sure.fgList->textMatrix(r, c);
    QCOMPARE(cells, expected);
    // Loading the records must raise no message box.
    QVERIFY(seam.messages().isEmpty());
}

void tst_msgwindows::msgTicks_data()
{
    // A seconds value of 0 makes the test call SHOWMSG without a count, and the row expects a
    // 3-second default.
    QTest::addColumn<int>("seconds"); // 0: left out
    QTest::addColumn<int>("closesAfter");

    QTest::newRow("1 second") << 1 << 1;
    QTest::newRow("default 3 seconds") << 0 << 3;
    QTest::newRow("5 seconds") << 5 << 5;
}

void tst_msgwindows::msgTicks()
{
    QFETCH(int, seconds);
    QFETCH(int, closesAfter);

    test::ScriptedSeam seam;
    gCustName = QStringLiteral("總公司");
    frmMsg msg;
    QList<bool> openAfterTick;
    seam.modalScripts.enqueue([&](QDialog &) {
        QVERIFY(msg.Timer1->isActive());
        QCOMPARE(msg.Timer1->interval(), 1000);
        QCOMPARE(msg.lblCustName->text(), QStringLiteral("總公司"));
        // Timer1_Timer is called directly instead of waiting real seconds. The loop stops as soon
        // as the window hides and allows one tick more than expected, so a late close shows up in
        // openAfterTick.
        for (int i = 0; i < closesAfter + 1 && msg.isVisible(); ++i) {
            msg.Timer1_Timer();
            openAfterTick << msg.isVisible();
        }
    });
    const QString text = QStringLiteral("日期格式不對");
    if (seconds == 0)
        msg.SHOWMSG(text);
    else
        msg.SHOWMSG(text, seconds);

    // For 3 seconds the expectation is [true, true, false]: open after each of the first two ticks
    // and closed after the third.
    QList<bool> expected(closesAfter - 1, true);
    expected << false;
    QCOMPARE(openAfterTick, expected);
    // Each tick that leaves the window open beeps, so 3 seconds gives 2 beeps and 1 second gives
    // none.
    QCOMPARE(seam.beeps(), closesAfter - 1);
    QVERIFY(!msg.Timer1->isActive());
    QCOMPARE(msg.txtMsg->toPlainText(), text);
    gCustName.clear();
}

void tst_msgwindows::msgKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");

    // Letters, digits, Enter, Esc and Space close the window. Arrows and function keys leave it
    // open.
    QTest::newRow("letter") << int(Qt::Key_A) << true;
    QTest::newRow("digit") << int(Qt::Key_7) << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << true;
    QTest::newRow("Esc") << int(Qt::Key_Escape) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    QTest::newRow("arrow") << int(Qt::Key_Down) << false;
    QTest::newRow("function key") << int(Qt::Key_F1) << false;
}

void tst_msgwindows::msgKeys()
{
    QFETCH(int, key);
    QFETCH(bool, closes);

    test::ScriptedSeam seam;
    frmMsg msg;
    bool openAfterKey = true;
    seam.modalScripts.enqueue([&](QDialog &) {
        // The key goes to txtMsg, the text box inside the window.
        QTest::keyClick(msg.txtMsg, static_cast<Qt::Key>(key));
        openAfterKey = msg.isVisible();
    });
    msg.SHOWMSG(QStringLiteral("指定的期初日期並無記錄"), 5);
    QCOMPARE(openAfterKey, !closes);
    // No ticks are forced here, so any beep would have come from the key itself.
    QCOMPARE(seam.beeps(), 0);
}

void tst_msgwindows::msgClicks()
{
    test::ScriptedSeam seam;
    frmMsg msg;
    // The same frmMsg is shown once per target, with one lambda queued before each SHOWMSG. Clicks
    // on the text box are delivered to its viewport, as with any QAbstractScrollArea.
    for (QWidget *target : {static_cast<QWidget *>(msg.Frame1), msg.txtMsg->viewport()}) {
        bool openAfterClick = true;
        seam.modalScripts.enqueue([&](QDialog &) {
            QTest::mouseClick(target, Qt::LeftButton);
            openAfterClick = msg.isVisible();
        });
        msg.SHOWMSG(QStringLiteral("訊息"));
        // The target's objectName in the failure message says which of the two clicks left the
        // window open.
        QVERIFY2(!openAfterClick, qPrintable(target->objectName()));
    }
}

QTEST_MAIN(tst_msgwindows)
#include "tst_msgwindows.moc"
