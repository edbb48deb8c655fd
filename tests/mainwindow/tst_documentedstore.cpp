// The whole program on a store whose tables have exactly the columns the
// store system documents (no row number in the material master, the
// parameters or the activity log; no remark in the code table): every
// statement the count, its reports and the daily file run must make do with
// them, on SQLite and PostgreSQL.
#include "CountWindow.h"
#include "ScriptedSeam.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "config/Globals.h"
#include "count/StoredCounts.h"
#include "dailyfile/DailyFile.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "dialogs/FlexGrid.h"
#include "mainwindow/fmTRV518.h"
#include "reports/CountSheet.h"
#include "reports/OrderForm.h"
#include "reports/PeriodSummary.h"
#include "reports/ReportExport.h"
#include "reports/ReportWorkbook.h"
#include "reports/StandardReport.h"
#include "reports/xls/XlsBackend.h"
#include "suite/Params.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

// More materials than the count sheet looks up one by one, so that it reads
// the whole material master.
constexpr int kMaterials = 70;
const QString kOpening = QStringLiteral("2024/04/01");
const QString kCount = QStringLiteral("2024/04/30");

// The tables the store system documents with fewer columns than the
// project's own schema, made again with exactly those columns.
void DocumentedTables(const StoreDb &db)
{
    const bool pg = db.engine() == QLatin1String("postgresql");
    const QString date = pg ? QStringLiteral("timestamp") : QStringLiteral("DATETIME COLLATE DBDATE");
    const QString text = pg ? QStringLiteral("varchar") : QStringLiteral("VARCHAR");
    for (const char *table : {"MATLIST", "xxPARAM", "xxAPLOG", "xxCode"})
        db.exec(QStringLiteral("DROP TABLE ") + QLatin1String(table));
    db.exec(QStringLiteral("CREATE TABLE MATLIST (MatType %1(20), MatNo %1(20), MatName %1(100), Remark %1(100), "
                           "MatPrice numeric(14,4))")
                .arg(text));
    db.exec(QStringLiteral("CREATE TABLE xxPARAM (ParamID %1(30), ParamValue %1(255), FileDate %2, UpdDate %2)")
                .arg(text, date));
    db.exec(QStringLiteral("CREATE TABLE xxAPLOG (UserID %1(20), LoginWS %1(20), ProgID %1(20), ActionID %1(20), "
                           "LogMsg %1(500), Remark %1(255), FileDate %2)")
                .arg(text, date));
    db.exec(QStringLiteral("CREATE TABLE xxCode (CodeType %1(20), Code %1(20), Dscp %1(50))").arg(text));
}

QString Name(int i)
{
    return QStringLiteral("原料 %1").arg(i, 3, 10, QLatin1Char('0'));
}

} // namespace

class tst_documentedstore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { EngineRows(); }
    void initTestCase();
    void cleanupTestCase() { m_dbs.close(); }
    void wholeProgram();

private:
    StoreDbs m_dbs;
};

void tst_documentedstore::initTestCase()
{
    m_dbs.open(QStringLiteral("tst_documentedstore"), DocumentedTables);
    RegisterXlsWorkbookBackend();
}

void tst_documentedstore::wholeProgram()
{
    QFETCH_GLOBAL(QString, engine);
    TRV_ENGINE_READY(engine);
    const StoreDb &db = m_dbs.current();
    QVERIFY(db.ok());
    ProgramRoot root;
    StartCountWindowTest(db);
    ScriptedSeam seam;
    gStoreID = QStringLiteral("HQ01");

    for (int i = 0; i < kMaterials; ++i) {
        db.material(i % 2 ? QStringLiteral("A") : QStringLiteral("B"), QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')),
                    Name(i));
        db.movement(QStringLiteral("2024/04/10"), Name(i), 10 + i);
        db.delivery(QStringLiteral("2024/04/12"), QStringLiteral("TRV"), Name(i), 1);
    }
    db.count(QStringLiteral("2024/03/01"), QStringLiteral("2024/03/31"), Name(0), 5);
    db.param(QStringLiteral("ShiftMatRpt"), QStringLiteral("N"));

    // Calculate, count one material, commit.
    auto form = OpenCountWindow();
    form->txtBBDate->setText(kOpening);
    form->txtSCDate->setText(kCount);
    form->cmdEXEC_Click();
    QCOMPARE(form->fgEdit->rows(), kMaterials + 1);
    form->fgEdit->setTextMatrix(1, 9, QStringLiteral("3"));
    form->cmdAddNew_Click();
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM MATRPT WHERE SCDate = '2024/04/30'")).toInt(), kMaterials);
    QCOMPARE(db.scalar(QStringLiteral("SELECT ParamValue FROM xxPARAM WHERE ParamID = 'SCDate'")).toString(), kCount);
    QCOMPARE(db.scalar(QStringLiteral("SELECT LogMsg FROM xxAPLOG WHERE ActionID = '庫存結算'")).toString(),
             QStringLiteral("結算日期") + kCount);

    // Reload, and the look-ups of the current material.
    QVERIFY(form->LoadMATRPT(*form->fgEdit, kOpening, kCount));
    QCOMPARE(form->fgEdit->rows(), kMaterials + 1);
    form->fgEdit->setRow(1);
    form->cmdQrySales_Click();
    form->cmdQryMatIO_Click();

    // The count sheet (reading the whole master), the receipt and the order form.
    StockReportRequest req;
    StandardReport sheet;
    WriteCountSheet(sheet.vsp, db.conn(), req, kCount, kOpening);
    QVERIFY(!sheet.vsp.findText(Name(kMaterials - 1)).isEmpty());
    StandardReport receipt;
    WriteReceiptSheet(receipt.vsp, db.conn(), req, kCount, kOpening);
    QVERIFY(!receipt.vsp.findText(Name(0)).isEmpty());
    StandardReport order;
    WriteOrderForm(order.vsp, db.conn(), req.storeCode, kCount);
    QVERIFY(!order.vsp.findText(Name(1)).isEmpty());

    // The period summary, both ways, and its saves.
    const QStringList rows = PeriodSummaryRows(db.conn(), kOpening, kCount);
    QCOMPARE(rows.size(), kMaterials);
    QCOMPARE(PeriodSummaryRows(db.conn(), kOpening, kCount, SummaryMethod::PerMaterial), rows);
    StandardReport summary;
    ReportTarget target = summary.target();
    WritePeriodSummary(target, kOpening, kCount, rows);
    QTemporaryDir out;
    SaveReportCsv(TableSourceRows(summary.table), out.filePath(QStringLiteral("summary.csv")));
    QVERIFY(SaveReportXls(TableSourceRows(summary.table), out.filePath(QStringLiteral("summary.xls"))));
    QVERIFY(QFileInfo(out.filePath(QStringLiteral("summary.xls"))).size() > 0);

    // The day's data file.
    const QString dd = out.filePath(QStringLiteral("DD.TXT"));
    QVERIFY(DailTXNbackup(kCount, dd));
    QVERIFY(ReadBytes(dd).contains("TABLECSV_MATRPT\r\n"));

    // Delete the count.
    QCOMPARE(DeleteStoredCount(db.conn(), kOpening, kCount, QStringLiteral("TRV518")), qint64(kMaterials));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM MATRPT WHERE SCDate = '2024/04/30'")).toInt(), 0);

    // Nothing along the way told of an error.
    QVERIFY2(WithoutUncountedQuestion(seam.messages()).isEmpty(), qPrintable(seam.messages().join(u'\n')));
    form.reset();
}

QTEST_MAIN(tst_documentedstore)
#include "tst_documentedstore.moc"
