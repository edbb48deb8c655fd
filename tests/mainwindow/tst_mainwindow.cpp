// The main window frame: captions, tabs, and the exit question.
#include "ScriptedSeam.h"
#include "TestEnv.h"
#include "config/IniFile.h"
#include "dialogs/ElasticPanel.h"
#include "mainwindow/fmTRV518.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

using namespace trv;
using namespace trv::test;

// Each slot sets up its own ProgramRoot, InitGlobal and ScriptedSeam before constructing the form,
// so no state passes between slots and they can run in any order.
class tst_mainwindow : public QObject {
    Q_OBJECT
private slots:
    void frame()
    {
        ProgramRoot root;
        InitGlobal();
        ScriptedSeam seam;
        fmTRV518 form;
        // ensureLoaded comes before show and before any widget of the form is read.
        form.ensureLoaded();
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("fmTRV518"));
        QCOMPARE(form.lblHead[1]->text(), QStringLiteral("總部庫存盤點作業"));
        QVERIFY(form.lblHead[2]->text().startsWith(QStringLiteral("營業日:")));
        QCOMPARE(form.elaMsg->text(), QStringLiteral("V.1.0.0"));
        QCOMPARE(form.cmdExit->text(), QStringLiteral("&Z結束"));
        // Of the four tabs only index 0 is enabled and current at start.
        QCOMPARE(form.tabPage->count(), 4);
        QCOMPARE(form.tabPage->tabText(2), QStringLiteral("庫存盤點表"));
        QCOMPARE(form.tabPage->currentIndex(), 0);
        QVERIFY(form.tabPage->isTabEnabled(0));
        QVERIFY(!form.tabPage->isTabEnabled(1));
        QVERIFY(!form.tabPage->isTabEnabled(2));
        QVERIFY(!form.tabPage->isTabEnabled(3));
        // Opening and showing the window raises no message box.
        QVERIFY(seam.events.isEmpty());
    }

    void exitAsksFirst()
    {
        ProgramRoot root;
        InitGlobal();
        ScriptedSeam seam;
        fmTRV518 form;
        form.ensureLoaded();
        form.show();
        form.elaMsg->setText(QStringLiteral("earlier message"));

        // The seam hands out queued answers in order; No keeps the program running, and the checks
        // below show the click also clears the earlier text in elaMsg.
        seam.answers.enqueue(MsgAnswer::No);
        QTest::mouseClick(form.cmdExit, Qt::LeftButton);
        QCOMPARE(seam.messages(), QStringList{QStringLiteral("確定要離開嗎?")});
        QCOMPARE(seam.events.last().buttons, MsgButtons::YesNo);
        QCOMPARE(seam.events.last().icon, MsgIcon::Information);
        QVERIFY(!seam.ended);
        QVERIFY(form.isVisible());
        QCOMPARE(form.elaMsg->text(), QString());

        // The second click answers Yes, and the seam records the end of the program with exit code
        // 0.
        seam.answers.enqueue(MsgAnswer::Yes);
        QTest::mouseClick(form.cmdExit, Qt::LeftButton);
        QVERIFY(seam.ended);
        QCOMPARE(seam.exitCode, 0);
    }

    void closeRequestAsksWhileExitIsEnabled()
    {
        ProgramRoot root;
        InitGlobal();
        ScriptedSeam seam;
        fmTRV518 form;
        form.ensureLoaded();
        form.show();

        // A close request asks the same exit question as the button, so one queued No is used up
        // here.
        seam.answers.enqueue(MsgAnswer::No);
        QVERIFY(!form.close());  // No: the window stays open
        QVERIFY(form.isVisible());
        QCOMPARE(seam.messages().size(), 1);
        QVERIFY(!seam.ended);

        // With cmdExit disabled, close goes through without asking, so the message count stays at
        // one.
        form.cmdExit->setEnabled(false);
        QVERIFY(form.close());  // no question while the exit button is disabled
        QCOMPARE(seam.messages().size(), 1);
    }
};

QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
