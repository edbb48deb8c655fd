// The blind count sheet of a calculated count on SQLite and PostgreSQL: its
// rows grouped by category in the grid's order, its laid-out table (number,
// name, category, empty counted and remark columns), and its PDF text,
// which holds every name and no book quantity; the count tab's print
// function in the report preview window.
#include "StockReportTest.h"
#include "support/ScriptedSeam.h"
#include "support/StoreDb.h"
#include "support/TestEnv.h"

#include "base/NumberForm.h"
#include "count/StockCount.h"
#include "gridmodel/FlexGridModel.h"
#include "previews/BlindSheetPrint.h"
#include "previews/frmPrint.h"
#include "reports/BlindSheet.h"
#include "reports/PageRender.h"
#include "reports/PrintDoc.h"
#include "reports/StandardReport.h"

#include "ReportTestMain.h"

#include <QApplication>
#include <QTemporaryDir>

using namespace trv;
using namespace trv::test;

Q_DECLARE_METATYPE(trv::ReportOutcome)

namespace {

struct SheetMaterial {
    const char16_t *type, *no, *name;
    double in;  // purchases of the period: the book quantity
};

// Book quantities no other text of the sheet could hold.
const SheetMaterial kMaterials[] = {
    {u"茶類", u"T02", u"綠茶葉", 8765.5}, {u"茶類", u"T01", u"紅茶葉", 4321},
    {u"糖類", u"S01", u"砂糖", 3917},     {u"乳品", u"M01", u"奶精#特級", 2749.25},
    {u"乳品", u"M02", u"鮮奶;全脂", 6083}, {u"PM", u"P01", u"包材", 1111},
};

FlexGridModel CalculatedGrid(Connection &conn)
{
    CountPeriod period{QStringLiteral("2024/05/01"), QStringLiteral("2024/05/31"), QString(), QStringLiteral("N")};
    FlexGridModel grid;
    grid.setRows(1);
    grid.setFixedRows(1);
    grid.setCols(kCountCols);
    AddCountRows(grid, CalculateCount(conn, period));
    return grid;
}

QString Name(const SheetMaterial &m)
{
    return QString::fromUtf16(m.name);
}

} // namespace

class tst_blindsheet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { EngineRows(); }
    void initTestCase()
    {
        m_dbs.open(QStringLiteral("tst_blindsheet"), [](const StoreDb &db) {
            for (const SheetMaterial &m : kMaterials) {
                db.material(QString::fromUtf16(m.type), QString::fromUtf16(m.no), Name(m));
                db.movement(QStringLiteral("2024/05/10"), Name(m), m.in);
            }
        });
    }
    void cleanupTestCase() { m_dbs.close(); }
    void init() { m_root = BeginReportTest(m_seam, QStringLiteral("測試門市")); }
    void cleanup()
    {
        EndReportTest();
        m_root.reset();
    }

    // Rows of the calculated grid, their categories read from MATLIST.
    void rows()
    {
        const StoreDb &db = m_dbs.current();
        TRV_REQUIRE_DB(db);
        const FlexGridModel grid = CalculatedGrid(db.conn());
        QCOMPARE(grid.rows(), 6);  // the "PM" material is never counted
        const QList<BlindSheetRow> rows = BlindSheetRows(grid, ReadMatTypes(db.conn()));
        QStringList got;
        for (const BlindSheetRow &r : rows)
            got << r.category + u'|' + r.matNo + u'|' + r.matName;
        // The grid's order: by category, number, name.
        QCOMPARE(got, (QStringList{QStringLiteral("乳品|M01|奶精#特級"), QStringLiteral("乳品|M02|鮮奶;全脂"),
                                   QStringLiteral("糖類|S01|砂糖"), QStringLiteral("茶類|T01|紅茶葉"),
                                   QStringLiteral("茶類|T02|綠茶葉")}));
    }

    // Categories that the grid does not keep together are grouped in the
    // order their first row stands, each group's rows in grid order.
    void grouping()
    {
        FlexGridModel grid;
        grid.setRows(1);
        grid.setFixedRows(1);
        grid.setCols(kCountCols);
        const QStringList names{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁"),
                                QStringLiteral("戊")};
        for (const QString &n : names) {
            grid.setRows(grid.rows() + 1);
            grid.setTextMatrix(grid.rows() - 1, CountCol::MatName, n);
        }
        const QHash<QString, QString> types{{QStringLiteral("甲"), QStringLiteral("B")},
                                            {QStringLiteral("乙"), QStringLiteral("A")},
                                            {QStringLiteral("丙"), QStringLiteral("B")},
                                            {QStringLiteral("戊"), QStringLiteral("A")}};
        QStringList got;
        for (const BlindSheetRow &r : BlindSheetRows(grid, types))
            got << r.category + u'|' + r.matName;
        QCOMPARE(got, (QStringList{QStringLiteral("B|甲"), QStringLiteral("B|丙"), QStringLiteral("A|乙"),
                                   QStringLiteral("A|戊"), QStringLiteral("|丁")}));
    }

    // The laid-out sheet: one table per category with its five columns,
    // the counted and remark cells empty; the PDF text holds every name and
    // number and the page head, and none of the book quantities that the
    // grid holds.
    void sheetAndPdf()
    {
        const StoreDb &db = m_dbs.current();
        TRV_REQUIRE_DB(db);
        const FlexGridModel grid = CalculatedGrid(db.conn());
        QCOMPARE(grid.textMatrix(4, CountCol::SCQty), QStringLiteral("4321"));  // the book the sheet must not show
        StandardReport report;
        report.header = kBlindSheetTitle;
        report.progID = kBlindSheetProgID;
        WriteBlindSheet(report.vsp, BlindSheetRows(grid, ReadMatTypes(db.conn())), QStringLiteral("2024/05/01"),
                        QStringLiteral("2024/05/31"));
        QCOMPARE(report.vsp.pageCount(), 1);

        // The texts in layout order: per category its line, the heading,
        // then number, name and category of each row.
        const QStringList texts = report.vsp.pageTexts(1);
        const QStringList heading{QStringLiteral("料號"), QStringLiteral("物料名稱"), QStringLiteral("類別"),
                                  QStringLiteral("盤點數量"), QStringLiteral("備註")};
        QStringList expected;
        expected << QStringLiteral("類別: 乳品  (2 項)") << heading << QStringLiteral("M01") << QStringLiteral("奶精＃特級")
                 << QStringLiteral("乳品") << QStringLiteral("M02") << QStringLiteral("鮮奶；全脂") << QStringLiteral("乳品")
                 << QStringLiteral("類別: 糖類  (1 項)") << heading << QStringLiteral("S01") << QStringLiteral("砂糖")
                 << QStringLiteral("糖類") << QStringLiteral("類別: 茶類  (2 項)") << heading << QStringLiteral("T01")
                 << QStringLiteral("紅茶葉") << QStringLiteral("茶類") << QStringLiteral("T02") << QStringLiteral("綠茶葉")
                 << QStringLiteral("茶類");
        QStringList shown;
        for (const QString &t : texts) {
            if (!t.trimmed().isEmpty() && (expected.contains(t) || t.startsWith(QStringLiteral("類別:"))))
                shown << t;
        }
        QCOMPARE(shown, expected);

        // Five ruled columns; nothing but their captions in the counted and
        // remark columns.
        QList<int> xs;
        int top = INT_MAX, bottom = INT_MIN;
        for (const PageItem &item : report.vsp.page(1).items) {
            if (item.kind != PageItemKind::Line || item.box.width() != 0)
                continue;
            if (!xs.contains(item.box.x()))
                xs << item.box.x();
            top = std::min(top, item.box.y());
            bottom = std::max(bottom, item.box.y() + item.box.height());
        }
        std::sort(xs.begin(), xs.end());
        QCOMPARE(xs.size(), 6);
        QCOMPARE(xs.at(4) - xs.at(3), 1500);
        int captions = 0;
        for (const PageItem &item : report.vsp.page(1).items) {
            const QPoint c = item.box.center();
            if (item.kind != PageItemKind::Text || c.x() <= xs.at(3) || c.x() >= xs.at(5) || c.y() < top || c.y() > bottom)
                continue;
            if (item.text == QStringLiteral("盤點數量") || item.text == QStringLiteral("備註"))
                ++captions;
            else
                QVERIFY2(item.text.trimmed().isEmpty(), qPrintable(item.text));
        }
        QCOMPARE(captions, 6);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("blind.pdf"));
        SavePdf(report.vsp, pdf, kBlindSheetTitle);
        const QString text = PdfText(pdf);
        QVERIFY2(!text.isEmpty(), "pdftotext gave nothing");
        for (const char16_t *s : {u"盲盤表", u"測試門市", u"QM4471", u"盤點期間: 2024/05/01 - 2024/05/31", u"類別: 乳品",
                                  u"類別: 糖類", u"類別: 茶類", u"盤點人"})
            QVERIFY2(text.contains(QString::fromUtf16(s)), qPrintable(QString::fromUtf16(s)));
        for (const SheetMaterial &m : kMaterials) {
            const bool counted = QString::fromUtf16(m.type) != QLatin1String("PM");
            const QString shown = Name(m).replace(u'#', u'＃').replace(u';', u'；');
            QCOMPARE(text.contains(shown), counted);
            QCOMPARE(text.contains(QString::fromUtf16(m.no)), counted);
            // The book quantity in any form the grid or a sheet writes it.
            for (const QString &form : {PlainNum(m.in), CalcNum(m.in)})
                QVERIFY2(!text.contains(form), qPrintable(form + QStringLiteral(" in:\n") + text));
        }
    }

    // The count tab's button: the sheet in the report preview window, with
    // the page head of the other sheets; no window without a count date.
    void printFunction_data()
    {
        QTest::addColumn<QString>("countDate");
        QTest::addColumn<ReportOutcome>("outcome");
        QTest::newRow("shown") << QStringLiteral("2024/05/31") << ReportOutcome::Shown;
        QTest::newRow("no count date") << QString() << ReportOutcome::NoDate;
    }
    void printFunction()
    {
        QFETCH(QString, countDate);
        QFETCH(ReportOutcome, outcome);
        const StoreDb &db = m_dbs.current();
        TRV_REQUIRE_DB(db);
        const FlexGridModel grid = CalculatedGrid(db.conn());
        StockReportRequest req;
        req.conn = &db.conn();
        QCOMPARE(PrintBlindSheet(grid, req, countDate, QStringLiteral("2024/05/01")), outcome);
        frmPrint *shown = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *p = qobject_cast<frmPrint *>(w); p && p->isVisible())
                shown = p;
        }
        QCOMPARE(shown != nullptr, outcome == ReportOutcome::Shown);
        QVERIFY(m_seam.messages().isEmpty());
        if (!shown)
            return;
        QCOMPARE(shown->fvHeader, QStringLiteral("盲盤表"));
        const QString texts = shown->vsp->pageTexts(1).join(u'\n');
        QVERIFY2(texts.contains(QStringLiteral("紅茶葉")) && texts.contains(QStringLiteral("盲盤表"))
                     && texts.contains(QStringLiteral("測試門市")),
                 qPrintable(texts));
        QVERIFY(!texts.contains(QStringLiteral("4321")) && !texts.contains(QStringLiteral("4,321")));
        shown->close();
    }

private:
    StoreDbs m_dbs;
    ScriptedSeam m_seam;
    std::unique_ptr<ProgramRoot> m_root;
};

TRV_REPORT_TEST_MAIN(tst_blindsheet)
#include "tst_blindsheet.moc"
