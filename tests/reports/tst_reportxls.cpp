// Saving the period summary's table source as a workbook from the preview
// window: a new workbook, a filled copy of the sample, and saves refused
// before anything is written. Workbooks are read back with python3-xlrd.
#include "config/Globals.h"
#include "db/Connect.h"
#include "base/AppError.h"
#include "log/ErrorLog.h"
#include "reports/PeriodSummary.h"
#include "reports/ReportWorkbook.h"
#include "dialogs/FlexGrid.h"
#include "previews/frmPrint.h"
#include "reports/xls/XlsBackend.h"
#include "reports/xls/XlsError.h"
#include "reports/xls/XlsWorkbook.h"
#include "support/ScriptedSeam.h"
#include "support/TestEnv.h"

#include "ReportTestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>

using namespace trv;

namespace {

using Sheet = QList<QStringList>;

const QByteArray kOldBytes = "old workbook";
const QString kBB = QStringLiteral("2024/05/01");
const QString kSC = QStringLiteral("2024/05/31");
const QString kPeriod = QStringLiteral("列印期間:2024/05/01 - 2024/05/31");
const QStringList kHeading = QStringLiteral("料號|物料名稱|期初量|入庫|轉入|轉出|損耗|銷售|庫存量|盤盈虧|訂貨").split(u'|');

// Three materials: one plain, one with a quote, one with blanks around texts.
const QStringList kMaterials = {
    QStringLiteral("A001|紅茶葉|10|5|0|0|1|3|11|0|2;"),
    QStringLiteral("B002|it's 奶精|1.5|0|2|1|0|0|2.5|0|0;"),
    QStringLiteral("|  鮮奶  |0|3|0|0|0|1|2|0|4;"),
};

// A material line as the workbook holds it: eleven trimmed texts and the
// empty twelfth column.
QStringList MaterialCells(const QString &line)
{
    QStringList cells = line.chopped(1).split(u'|');
    for (QString &c : cells)
        c = c.trimmed();
    return cells << QString();
}

QStringList Row(const QStringList &cells, int cols = 12)
{
    QStringList r = cells;
    while (r.size() < cols)
        r << QString();
    return r;
}

// The table-source rows of the summary as the workbook must hold them.
Sheet SummaryRows()
{
    Sheet rows{Row({kSummaryTitle}), Row({kPeriod}), Row(kHeading)};
    for (const QString &m : kMaterials)
        rows << MaterialCells(m);
    return rows;
}

// Rows without their trailing empty cells: a sheet's width is that of its
// widest row, which says nothing about the cells.
Sheet Trimmed(Sheet rows)
{
    for (QStringList &r : rows)
        while (!r.isEmpty() && r.last().isEmpty())
            r.removeLast();
    return rows;
}

// Every sheet of a workbook as xlrd reads it: name and rows of cell texts.
QList<std::pair<QString, Sheet>> ReadBack(const QString &file)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import json, sys, xlrd\n"
                             "b = xlrd.open_workbook(sys.argv[1])\n"
                             "print(json.dumps([[s.name, [[str(c.value) for c in s.row(r)] for r in range(s.nrows)]]"
                             " for s in b.sheets()]))\n"),
              file});
    py.waitForFinished(30000);
    if (py.exitCode() != 0)
        qWarning() << py.readAllStandardError();
    QList<std::pair<QString, Sheet>> sheets;
    for (const QJsonValue &s : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        Sheet rows;
        for (const QJsonValue &r : s.toArray().at(1).toArray()) {
            QStringList cells;
            for (const QJsonValue &c : r.toArray())
                cells << c.toString();
            rows << cells;
        }
        sheets.append({s.toArray().at(0).toString(), Trimmed(rows)});
    }
    return sheets;
}

QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A sample workbook: a cover sheet and, when asked, REPORT with a title row.
void MakeSample(const QString &path, bool withReport)
{
    XlsWorkbook book;
    const int cover = book.addSheet(QStringLiteral("封面"));
    book.setCell(cover, 0, 0, QStringLiteral("總部"));
    if (withReport) {
        const int report = book.addSheet(QStringLiteral("REPORT"));
        book.setCell(report, 0, 0, QStringLiteral("範本標題"));
        book.setCell(report, 0, 2, QStringLiteral("製表"));
    }
    book.save(path);
}

} // namespace

class tst_reportxls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newWorkbook();
    void fillsSample();
    void refused_data();
    void refused();

private:
    // Writes the summary into the window and saves it to `file`.
    void save(frmPrint &win, test::ScriptedSeam &seam, const QString &file);
    std::unique_ptr<test::ProgramRoot> m_root;
};

void tst_reportxls::initTestCase()
{
    RegisterXlsWorkbookBackend();
    SetConnectRetryWait(0);
}

void tst_reportxls::init()
{
    m_root = std::make_unique<test::ProgramRoot>();
    gErrFile = m_root->log() + QStringLiteral("/TRV518.ERR");
    SetProgramId(QStringLiteral("TRV518"));
}

void tst_reportxls::cleanup()
{
    // The root goes before the next is made: it forgets the program folder.
    m_root.reset();
}

void tst_reportxls::save(frmPrint &win, test::ScriptedSeam &seam, const QString &file)
{
    win.ResetPage(12);
    win.fgList->changeModel([&](FlexGridModel &table) {
        ReportTarget target = win.target(table);
        WritePeriodSummary(target, kBB, kSC, kMaterials);
    });
    QVERIFY(win.cmdSaveXLS->isVisibleTo(&win));
    seam.fileAnswers.enqueue(file);
    win.cmdSaveXLS->click();
}

void tst_reportxls::newWorkbook()
{
    // An older, longer file of that name is replaced whole.
    const QString file = m_root->dat() + QStringLiteral("/期間進銷存彙總表.xls");
    WriteFile(file, QByteArray(20000, 'x'));

    test::ScriptedSeam seam;
    frmPrint win;
    save(win, seam, file);
    QVERIFY2(seam.messages().isEmpty(), qPrintable(seam.messages().join(u'\n')));

    Sheet expected{{QStringLiteral("F0"), QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3"),
                    QStringLiteral("F4"), QStringLiteral("F5"), QStringLiteral("F6"), QStringLiteral("F7"),
                    QStringLiteral("F8"), QStringLiteral("F9"), QStringLiteral("F10"), QStringLiteral("F11")}};
    expected << SummaryRows();
    const auto sheets = ReadBack(file);
    QCOMPARE(sheets.size(), 1);
    QCOMPARE(sheets[0].first, QStringLiteral("REPORT"));
    QCOMPARE(sheets[0].second, Trimmed(expected));
    QCOMPARE(FolderEntries(m_root->dat()), QStringList{QStringLiteral("期間進銷存彙總表.xls")});
}

void tst_reportxls::fillsSample()
{
    const QString sample = m_root->bin() + QStringLiteral("/Report.xls");
    MakeSample(sample, true);
    const QByteArray sampleBytes = test::ReadBytes(sample);
    const QString file = m_root->dat() + QStringLiteral("/summary.xls");
    WriteFile(file, kOldBytes);

    test::ScriptedSeam seam;
    frmPrint win;
    save(win, seam, file);
    QVERIFY2(seam.messages().isEmpty(), qPrintable(seam.messages().join(u'\n')));

    // The rows go below the sample's title row, column by column from A; the
    // cover sheet and the sample itself stay as they were.
    Sheet report{Row({QStringLiteral("範本標題"), QString(), QStringLiteral("製表")})};
    report << SummaryRows();
    const auto sheets = ReadBack(file);
    QCOMPARE(sheets.size(), 2);
    QCOMPARE(sheets[0].first, QStringLiteral("封面"));
    QCOMPARE(sheets[0].second, Sheet{{QStringLiteral("總部")}});
    QCOMPARE(sheets[1].first, QStringLiteral("REPORT"));
    QCOMPARE(sheets[1].second, Trimmed(report));
    QCOMPARE(test::ReadBytes(sample), sampleBytes);
    QCOMPARE(FolderEntries(m_root->dat()), QStringList{QStringLiteral("summary.xls")});
}

void tst_reportxls::refused_data()
{
    QTest::addColumn<QString>("sampleKind"); // "", "noReport", "text"
    QTest::addColumn<bool>("missingFolder");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("description"); // %1 the sample or the missing folder

    QTest::newRow("target folder missing") << QString() << true << int(ErrNo::PathNotFound)
                                           << QStringLiteral("找不到輸出檔的資料夾: %1");
    QTest::newRow("sample without REPORT") << QStringLiteral("noReport") << false << int(XlsErr::NotFound)
                                           << QStringLiteral("範本活頁簿無法使用: %1\n它沒有工作表 REPORT。");
    QTest::newRow("sample not a workbook") << QStringLiteral("text") << false << int(XlsErr::NotExpectedFormat)
                                           << QStringLiteral("範本活頁簿無法使用: %1\n");
}

void tst_reportxls::refused()
{
    QFETCH(QString, sampleKind);
    QFETCH(bool, missingFolder);
    QFETCH(int, number);
    QFETCH(QString, description);

    const QString sample = m_root->bin() + QStringLiteral("/Report.xls");
    if (sampleKind == QLatin1String("noReport"))
        MakeSample(sample, false);
    else if (sampleKind == QLatin1String("text"))
        WriteFile(sample, "料號,物料名稱\r\n");
    QString file = m_root->dat() + QStringLiteral("/summary.xls");
    QString named = sample;
    if (missingFolder) {
        named = m_root->dat() + QStringLiteral("/沒有這個資料夾");
        file = named + QStringLiteral("/summary.xls");
    } else {
        WriteFile(file, kOldBytes);
    }
    const QStringList before = FolderEntries(m_root->dat());

    test::ScriptedSeam seam;
    frmPrint win;
    save(win, seam, file);

    const QStringList messages = seam.messages();
    QCOMPARE(messages.size(), 1);
    const QString head = ErrorText(QStringLiteral("frmPrint_cmdSaveXLS_Click"), number,
                                   description.arg(QDir::toNativeSeparators(named)));
    // A sample the reader refuses: its own reason follows the first line.
    if (description.endsWith(u'\n'))
        QVERIFY2(messages[0].startsWith(head.chopped(4)), qPrintable(messages[0]));
    else
        QCOMPARE(messages[0], head);
    // Nothing half-written: the folder holds what it held, the old file its bytes.
    QCOMPARE(FolderEntries(m_root->dat()), before);
    if (!missingFolder)
        QCOMPARE(test::ReadBytes(file), kOldBytes);
}

TRV_REPORT_TEST_MAIN(tst_reportxls)
#include "tst_reportxls.moc"
