// The last steps of a real commit: the count sheet is printed also for a
// user who may not print, and a past day's data file is written again.
#include "ScriptedSeam.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "config/IniFile.h"
#include "suite/Params.h"
#include "suite/Rights.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "reports/PrintDoc.h"
#include "previews/frmPrint.h"
#include "mainwindow/fmTRV518.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include "dialogs/ElasticPanel.h"
#include "dialogs/FlexGrid.h"
#include <QtTest>

using namespace trv;
using namespace trv::test;

class tst_commitsteps : public QObject {
    Q_OBJECT
private slots:
    void sheetAndDailyFile()
    {
        StoreDb db(QStringLiteral("sqlite"), QStringLiteral("commitsteps"));
        QVERIFY(db.ok());
        ProgramRoot root;
        InitGlobal();
        db.share();
        db.material(QStringLiteral("原料"), QStringLiteral("M01"), QStringLiteral("紅茶葉"));
        db.movement(QStringLiteral("2024/04/10"), QStringLiteral("紅茶葉"), 12);
        gUserID = QStringLiteral("clerk");
        gOPDate = QStringLiteral("2024/05/02");
        gStoreID = QStringLiteral("HQ01");
        ScriptedSeam seam;

        fmTRV518 form;
        form.ensureLoaded();
        form.show();
        form.cmdPrint->setVisible(false);  // the user may not print
        form.txtBBDate->setText(QStringLiteral("2024/04/01"));
        form.txtSCDate->setText(QStringLiteral("2024/04/30"));
        form.cmdEXEC_Click();
        QCOMPARE(form.fgEdit->rows(), 2);
        form.cmdAddNew_Click();

        frmPrint *sheet = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<frmPrint *>(w); p && p->isVisible())
                sheet = p;
        QVERIFY2(sheet, "the count sheet was not shown");
        QVERIFY(!sheet->vsp->findText(QStringLiteral("紅茶葉")).isEmpty());

        const QString dd = root.dat() + QStringLiteral("/DD20240430_HQ01.TXT");
        QVERIFY(QFileInfo(dd).isFile());
        QVERIFY(ReadBytes(dd).contains("TABLECSV_MATRPT\r\n"));
        QCOMPARE(form.elaMsg->text(), QStringLiteral("重轉DD檔完成: 2024/04/30"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM xxAPLOG WHERE ActionID = '重轉DD檔'")).toInt(), 1);
        delete sheet;
        gConn.reset();  // before the database's Qt registry goes at exit
    }

    // The day's file cannot be written (a folder stands where it goes): the
    // count stays committed, and the clerk is told plainly that the day's
    // file was not rewritten and how to write it again.
    void dailyFileFailureIsTold()
    {
        StoreDb db(QStringLiteral("sqlite"), QStringLiteral("commitsteps2"));
        QVERIFY(db.ok());
        ProgramRoot root;
        InitGlobal();
        db.share();
        db.material(QStringLiteral("原料"), QStringLiteral("M01"), QStringLiteral("紅茶葉"));
        gUserID = QStringLiteral("clerk");
        gOPDate = QStringLiteral("2024/05/02");
        gStoreID = QStringLiteral("HQ01");
        const QString dd = root.dat() + QStringLiteral("/DD20240430_HQ01.TXT");
        QVERIFY(QDir().mkpath(dd));
        ScriptedSeam seam;
        const auto printSheet = gCommitPrintCountSheet;
        gCommitPrintCountSheet = nullptr;

        fmTRV518 form;
        form.ensureLoaded();
        form.show();
        form.txtBBDate->setText(QStringLiteral("2024/04/01"));
        form.txtSCDate->setText(QStringLiteral("2024/04/30"));
        form.cmdEXEC_Click();
        form.cmdAddNew_Click();
        gCommitPrintCountSheet = printSheet;

        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM MATRPT WHERE SCDate = '2024/04/30'")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT ParamValue FROM xxPARAM WHERE ParamID = 'SCDate'")).toString(),
                 QStringLiteral("2024/04/30"));
        const QString told = seam.messages().isEmpty() ? QString() : seam.messages().constLast();
        QVERIFY2(told.startsWith(QStringLiteral("盤點已寫入，但 2024/04/30 的日交易資料DD檔沒有重寫")), qPrintable(told));
        QVERIFY(told.contains(QStringLiteral("確認寫入")));
        QCOMPARE(seam.events.constLast().icon, MsgIcon::Exclamation);
        QVERIFY(QFileInfo(dd).isDir());
        QVERIFY(form.cmdAddNew->isEnabled());
        gConn.reset();
    }
};

QTEST_MAIN(tst_commitsteps)
#include "tst_commitsteps.moc"
