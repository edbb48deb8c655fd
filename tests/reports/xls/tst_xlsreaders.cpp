// Every workbook the writer makes is read back by two readers that share
// nothing with it: LibreOffice (converting each sheet to CSV) and xlrd (cell
// values and, with formatting info, fonts, cell formats, merged cells and
// column widths). xlsdump.py also checks the records that point into the
// stream (SST and CONTINUE, EXTSST, INDEX, DBCELL, DIMENSIONS).
//
// All workbooks are written in initTestCase, then LibreOffice converts them
// in one run and xlrd reads them in one run, since LibreOffice is slow to
// start; each test then compares one aspect for every workbook.
#include "support/TestEnv.h"
#include "base/Csv.h"
#include "base/TextTrim.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "reports/xls/XlsBackend.h"
#include "reports/xls/XlsBytes.h"
#include "reports/xls/XlsWorkbook.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace trv;

namespace {

using Grid = QList<QStringList>;

// The sheet every case writes and reads back; it names the new workbook's table, the sheet
// WriteDirect adds, the sample sheet the appends go to, and the CSV file name LibreOffice gives
// that sheet.
const QString SampleSheet = QStringLiteral("REPORT");
// Column count of the summary grid and of the numbered grids; the F0 to F11 heading row in
// initTestCase is built from it too.
const int SummaryColumns = 12;

// Resolves a sample against the source tree named by TRV518_SOURCE_DIR; initTestCase stops at once
// when Report.xls is not found there.
QString SampleFile(const QString &name)
{
    return qEnvironmentVariable("TRV518_SOURCE_DIR") + QStringLiteral("/tests/reports/xls/samples/") + name;
}

// Rows without their trailing empty cells, and without trailing empty rows:
// readers pad rows to the sheet's width.
Grid Normalised(Grid grid)
{
    for (QStringList &row : grid) {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
    }
    while (!grid.isEmpty() && grid.last().isEmpty())
        grid.removeLast();
    return grid;
}

// Every cell goes through TrimBlanks. Only the summary's expected rows use it, so a cell such as "
// it's 前後有空白  " is expected back as TrimBlanks leaves it, while the rows actually written keep
// their blanks.
Grid Trimmed(Grid grid)
{
    for (QStringList &row : grid) {
        for (QString &cell : row)
            cell = TrimBlanks(cell);
    }
    return grid;
}

// The period summary's table source: title, period line, headings and one
// row per material, twelve columns (the last empty).
Grid SummaryRows()
{
    // Pads a row with empty strings up to SummaryColumns. The one-cell title row gains eleven
    // empty cells, and the eleven-cell heading and material rows gain one, which is the empty
    // twelfth column.
    auto row = [](QStringList cells) {
        while (cells.size() < SummaryColumns)
            cells.append(QString());
        return cells;
    };
    return {
        row({QStringLiteral("期間進銷存彙總表")}),
        row({QStringLiteral("列印期間:113/05/01 - 113/05/31")}),
        row({QStringLiteral("料號"), QStringLiteral("物料名稱"), QStringLiteral("期初量"), QStringLiteral("入庫"),
             QStringLiteral("轉入"), QStringLiteral("轉出"), QStringLiteral("損耗"), QStringLiteral("銷售"),
             QStringLiteral("庫存量"), QStringLiteral("盤盈虧"), QStringLiteral("訂貨")}),
        row({QStringLiteral("A001"), QStringLiteral("高麗菜(特級), 產地\"台中\""), QStringLiteral("12.5"),
             QStringLiteral("30"), QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("0.25"),
             QStringLiteral("1,234"), QStringLiteral("8.25"), QStringLiteral("-1"), QStringLiteral("5")}),
        row({QStringLiteral("A002"), QStringLiteral("  it's 前後有空白  "), QStringLiteral("0"),
             QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
             QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}),
        row({QString(), QStringLiteral("𠀀字物料（無料號）"), QStringLiteral("3"), QStringLiteral("1"),
             QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("0"),
             QStringLiteral("0"), QStringLiteral("2")}),
    };
}

// Connection string for a workbook that does not exist yet; the Create Table in WriteNewBook makes
// the REPORT sheet in it.
QString NewBookString(const QString &file)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=Excel 8.0;Data Source=") + file
        + QStringLiteral(";");
}

// HDR=NO keeps the sample's first row as data rather than column names, so the provider names the
// columns F1, F2 and so on, which AppendThroughConnection relies on.
QString SampleString(const QString &file)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=\"Excel 8.0;HDR=NO\";Data Source=")
        + file + QStringLiteral(";");
}

// The statements of the new-workbook export: a sheet of text columns F0,
// F1, ... and one INSERT per row.
void WriteNewBook(const QString &file, const Grid &rows)
{
    QStringList items;
    // Column count comes from the first row, so rows must not be empty and every row should have
    // as many cells; a new table's column names become the sheet's first row, which is why the
    // expected grids start with F0, F1 and so on.
    for (int k = 0; k < rows.first().size(); ++k)
        items.append(QStringLiteral("[F%1] varchar").arg(k));
    Connection c;
    c.setConnectionString(NewBookString(file));
    // A five-second timeout on each statement, so a hung statement fails instead of stalling the
    // run.
    c.setCommandTimeout(5);
    c.open();
    c.execute(QStringLiteral("Create Table [REPORT] ") + QStringLiteral(" (") + items.join(QStringLiteral(" ,"))
              + QStringLiteral(")"));
    for (const QStringList &row : rows) {
        QStringList values;
        for (const QString &cell : row)
            values.append(QuotStr(cell));
        c.execute(QStringLiteral("insert into  [REPORT]  values  ") + QStringLiteral(" (")
                  + values.join(QStringLiteral(" ,")) + QStringLiteral(")"));
    }
    c.close();
}

// The statements of the export into a copy of the sample: rows appended to
// REPORT$ through the columns F1, F2, ...
void AppendThroughConnection(const QString &file, const Grid &rows)
{
    QStringList items;
    // Named from F1 because, with HDR=NO, the sample's columns carry those names; naming from F0
    // would point at a column that does not exist.
    for (int k = 0; k < rows.first().size(); ++k)
        items.append(QStringLiteral("[F%1]").arg(k + 1));
    // The same insert head serves every row, and only the values list changes; REPORT$ addresses
    // the existing sheet rather than a new table.
    const QString head = QStringLiteral("insert into  [REPORT$] ") + QStringLiteral(" (")
        + items.join(QStringLiteral(" ,")) + QStringLiteral(" ) values ");
    Connection c;
    c.setConnectionString(SampleString(file));
    c.setCommandTimeout(5);
    c.open();
    for (const QStringList &row : rows) {
        QStringList values;
        for (const QString &cell : row)
            values.append(QuotStr(cell));
        c.execute(head + QStringLiteral(" (") + values.join(QStringLiteral(" ,")) + QStringLiteral(")"));
    }
    c.close();
}

// Writes through XlsWorkbook with no connection and no heading row, so the expected grid is the
// rows themselves, starting at row 0.
void WriteDirect(const QString &file, const Grid &rows)
{
    XlsWorkbook wb;
    const int sheet = wb.addSheet(SampleSheet);
    for (int r = 0; r < rows.size(); ++r) {
        for (int k = 0; k < rows[r].size(); ++k)
            wb.setCell(sheet, r, k, rows[r][k]);
    }
    wb.save(file);
}

// Gives each cell unique text. The row number is zero-padded to five digits before the column
// fills %2; with "列%1-欄%2", row 7 and column 3 give "列00007-欄3".
Grid NumberedRows(int count, int columns, const QString &pattern)
{
    Grid rows;
    for (int r = 0; r < count; ++r) {
        QStringList row;
        for (int k = 0; k < columns; ++k)
            row.append(pattern.arg(r, 5, 10, QLatin1Char('0')).arg(k));
        rows.append(row);
    }
    return rows;
}

// A CSV file as LibreOffice writes it: comma-separated, double quotes
// around fields that need them (doubled inside), UTF-8.
Grid ReadCsv(const QString &path, bool *found)
{
    // found is false when the file cannot be opened, for instance when LibreOffice wrote no CSV
    // for that sheet; the grid is then empty and callers check found first.
    QFile f(path);
    *found = f.open(QIODevice::ReadOnly);
    if (!*found)
        return {};
    return ParseCsv(QString::fromUtf8(f.readAll()));
}

// Flattens a grid to one string, cells joined by '|' and rows by newlines, so QCOMPARE shows a
// readable difference.
QString Show(const Grid &grid)
{
    QStringList lines;
    for (const QStringList &row : grid)
        lines.append(row.join(u'|'));
    return lines.join(u'\n');
}

} // namespace

// Skips (loudly) when LibreOffice is missing, or fails under CI; a
// LibreOffice that ran and failed is a failure.
#define REQUIRE_OFFICE()                                                              \
    do {                                                                              \
        if (m_office.isEmpty()) {                                                     \
            if (test::UnderCI())                                                      \
                QFAIL(qPrintable(m_officeError));                                     \
            qWarning("LibreOffice checks SKIPPED: %s", qPrintable(m_officeError));    \
            QSKIP("no LibreOffice");                                                  \
        }                                                                             \
        QVERIFY2(m_officeError.isEmpty(), qPrintable(m_officeError));                 \
    } while (0)

// xlrd has no skip: xlsdump.py failing, or python3-xlrd being missing, is always a failure.
#define REQUIRE_XLRD() QVERIFY2(m_xlrdError.isEmpty(), qPrintable(m_xlrdError))

class tst_xlsreaders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void libreOfficeReadsCells_data();
    void libreOfficeReadsCells();
    void xlrdReadsCells_data();
    void xlrdReadsCells();
    void pointersIntoTheStreamHold_data();
    void pointersIntoTheStreamHold();
    void sampleKeepsEverythingElse_data();
    void sampleKeepsEverythingElse();
    void severalMegabytes();

private:
    // One workbook written by the tests.
    struct Case {
        // Full path of the workbook in the temporary directory, as addCase builds it; xlrd dumps
        // are looked up by this path.
        QString file;
        QString sample;   // the sample it was appended to, or empty for a new workbook
        QString sheet;    // the sheet written
        Grid expected;    // new workbook: the whole sheet; sample: the rows appended
    };

    void addCase(const QString &name, const QString &sample, const Grid &expected);
    void caseRows();
    QJsonObject dumpOf(const QString &file) const;
    static QString originalOf(const QString &sample);

    // Holds every workbook, the CSV directory and LibreOffice's profile; all of it is removed when
    // the test object is destroyed.
    QTemporaryDir m_dir;
    // Keyed by case name; because QMap iterates in key order, the data rows come out sorted by
    // name.
    QMap<QString, Case> m_cases;
    QString m_office;       // soffice, empty when missing
    QString m_officeError;  // why LibreOffice gave no CSV files
    QString m_xlrdError;    // why xlrd gave no results
    QString m_csvDir;
    // Filled from xlsdump.py's JSON; a path missing here gives an empty object, whose "ok" reads
    // as false.
    QHash<QString, QJsonObject> m_dumps; // by file path
};

// Base name of the untouched copy of a sample: "Report.xls" gives "original-Report". Both readers
// read that copy as the baseline for the appended cases.
QString tst_xlsreaders::originalOf(const QString &sample)
{
    return QStringLiteral("original-") + QFileInfo(sample).completeBaseName();
}

void tst_xlsreaders::addCase(const QString &name, const QString &sample, const Grid &expected)
{
    // Every case is written as <name>.xls in the temporary directory; LibreOffice's CSV files are
    // then looked up by the same name.
    m_cases.insert(name, Case{m_dir.filePath(name + QStringLiteral(".xls")), sample, SampleSheet, expected});
}

void tst_xlsreaders::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(SampleFile(QStringLiteral("Report.xls"))), "TRV518_SOURCE_DIR must name the source tree");
    // Must run before any connection opens, so that the Jet connection strings below reach the XLS
    // workbook backend.
    RegisterXlsWorkbookBackend();

    // New workbooks through the connection, as the export writes them.
    const Grid summary = SummaryRows();
    // A single heading row F0 to F11: the column names that Create Table puts in row 0 of a new
    // workbook through the connection.
    Grid withNames{QStringList()};
    for (int k = 0; k < SummaryColumns; ++k)
        withNames.first().append(QStringLiteral("F%1").arg(k));
    WriteNewBook(m_dir.filePath(QStringLiteral("summary.xls")), summary);
    // The heading row followed by the trimmed summary is the whole sheet expected from the new
    // summary workbook.
    addCase(QStringLiteral("summary"), QString(), withNames + Trimmed(summary));

    const Grid texts{
        {QStringLiteral("𠀀𩸽😀 outside the basic plane"), QStringLiteral("他說\"好\"，it's"), QStringLiteral("a,b;c")},
        {QStringLiteral("第一行\n第二行"), QStringLiteral("=1+1"), QStringLiteral("007")},
        {QStringLiteral("'單引號'"), QString(), QStringLiteral("tab\there")},
    };
    // Quotes, commas, a newline, a leading '=', a leading zero, an apostrophe, an empty cell, a
    // tab and characters outside the basic plane must all come back as plain text, unchanged.
    WriteNewBook(m_dir.filePath(QStringLiteral("texts.xls")), texts);
    // The texts have three columns, so only F0 to F2 head them.
    addCase(QStringLiteral("texts"), QString(),
            Grid{{QStringLiteral("F0"), QStringLiteral("F1"), QStringLiteral("F2")}} + texts);

    const Grid rows100 = NumberedRows(100, SummaryColumns, QStringLiteral("列%1-欄%2"));
    WriteNewBook(m_dir.filePath(QStringLiteral("rows100.xls")), rows100);
    addCase(QStringLiteral("rows100"), QString(), withNames + rows100);

    // Several megabytes: past 109 FAT sectors.
    const Grid big = NumberedRows(24000, SummaryColumns, QStringLiteral("料號%1之%2號"));
    WriteNewBook(m_dir.filePath(QStringLiteral("big.xls")), big);
    addCase(QStringLiteral("big"), QString(), withNames + big);

    // Strings placed across the string table's record boundaries; the
    // table holds them in cell order, after an 8-byte head.
    const Grid longTexts{{QString(9000, u'長')}, {QString(10000, u'x')}, {QStringLiteral("abc中文").repeated(2000)}};
    WriteDirect(m_dir.filePath(QStringLiteral("long.xls")), longTexts);
    // WriteDirect writes no heading, so the expected sheet is exactly longTexts.
    addCase(QStringLiteral("long"), QString(), longTexts);
    // 213 bytes left: the pair's high half would be the record's last unit.
    const Grid pair{{QString(8000, u'a')}, {QString(104, u'中') + QStringLiteral("😀尾巴")}};
    WriteDirect(m_dir.filePath(QStringLiteral("pair.xls")), pair);
    addCase(QStringLiteral("pair"), QString(), pair);
    // 3 bytes left: room for a header but not for its first character.
    const Grid header{{QString(8210, u'a')}, {QStringLiteral("中文字")}, {QString(8220, u'b')}, {QStringLiteral("xyz")}};
    WriteDirect(m_dir.filePath(QStringLiteral("header.xls")), header);
    addCase(QStringLiteral("header"), QString(), header);

    // Appends to copies of the LibreOffice-made samples.
    const QString report = QStringLiteral("Report.xls");
    const QString reportLong = QStringLiteral("ReportLong.xls");
    // Pristine copies, made before anything is appended, give both readers a baseline for the
    // sample cases.
    for (const QString &sample : {report, reportLong})
        QVERIFY(QFile::copy(SampleFile(sample), m_dir.filePath(originalOf(sample) + QStringLiteral(".xls"))));
    auto copy = [&](const QString &sample, const QString &name) {
        const QString path = m_dir.filePath(name + QStringLiteral(".xls"));
        QFile::copy(SampleFile(sample), path);
        // The copy is made writable for its owner so the appends below can write to it, even when
        // the sample in the tree is read-only.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    };
    AppendThroughConnection(copy(report, QStringLiteral("sample-summary")), summary);
    // Only the appended rows go into the case; the tests put the original sheet's contents in
    // front of them.
    addCase(QStringLiteral("sample-summary"), report, Trimmed(summary));

    const Grid many = NumberedRows(200, SummaryColumns, QStringLiteral("追加資料第%1列第%2欄"));
    AppendThroughConnection(copy(reportLong, QStringLiteral("sample-many")), many);
    // The 200 appended rows go to the longer sample, so its sheet grows well past the original's
    // rows.
    addCase(QStringLiteral("sample-many"), reportLong, many);

    // The direct appender writes the texts and then the long strings into the sample, and they are
    // expected in that order.
    AppendToSample(copy(report, QStringLiteral("sample-direct")), SampleSheet, texts + longTexts);
    addCase(QStringLiteral("sample-direct"), report, texts + longTexts);

    // Every case file plus the two pristine copies; both readers are given this same list.
    QStringList files;
    for (const Case &c : std::as_const(m_cases))
        files.append(c.file);
    for (const QString &sample : {report, reportLong})
        files.append(m_dir.filePath(originalOf(sample) + QStringLiteral(".xls")));

    // One LibreOffice run for every file, with a profile of its own.
    m_office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (m_office.isEmpty()) {
        m_officeError = QStringLiteral("soffice is not installed (package libreoffice-calc-nogui)");
    } else {
        m_csvDir = m_dir.filePath(QStringLiteral("csv"));
        QProcess office;
        office.setProcessChannelMode(QProcess::MergedChannels);
        // Converts every file in one process. The filter options are passed as they stand; each
        // sheet's CSV is then looked up as <base>-<sheet>.csv in m_csvDir.
        office.start(m_office, QStringList{QStringLiteral("-env:UserInstallation=file://") + m_dir.filePath(QStringLiteral("profile")),
                                           QStringLiteral("--headless"),
                                           QStringLiteral("--convert-to"),
                                           QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,false,false,false,false,-1"),
                                           QStringLiteral("--outdir"), m_csvDir}
                                   + files);
        // Waits up to 400 seconds. A timeout or a non-zero exit keeps LibreOffice's merged output
        // as the error, and REQUIRE_OFFICE then fails every LibreOffice check.
        if (!office.waitForFinished(400000) || office.exitCode() != 0)
            m_officeError = QStringLiteral("soffice failed: ") + QString::fromLocal8Bit(office.readAll());
    }

    // One xlrd run for every file.
    const QString json = m_dir.filePath(QStringLiteral("xlrd.json"));
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    // xlsdump.py takes the JSON output path first and then the workbooks, and writes one object
    // per workbook into that file.
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{qEnvironmentVariable("TRV518_SOURCE_DIR") + QStringLiteral("/tests/reports/xls/xlsdump.py"), json}
                     + files);
    // On failure no dumps are loaded and m_xlrdError is set, so every xlrd check fails through
    // REQUIRE_XLRD instead of reading empty objects.
    if (!python.waitForFinished(400000) || python.exitCode() != 0) {
        m_xlrdError = QStringLiteral("xlsdump.py failed (python3-xlrd installed?): ")
            + QString::fromLocal8Bit(python.readAll());
    } else {
        QFile f(json);
        // A successful run that left no readable JSON fails the whole test case here.
        QVERIFY(f.open(QIODevice::ReadOnly));
        for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array())
            m_dumps.insert(v.toObject().value(QStringLiteral("path")).toString(), v.toObject());
    }
}

QJsonObject tst_xlsreaders::dumpOf(const QString &file) const
{
    return m_dumps.value(file);
}

// One data row per case, named after it; the data functions of every per-case test share it.
void tst_xlsreaders::caseRows()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : m_cases.keys())
        QTest::newRow(qPrintable(name)) << name;
}

void tst_xlsreaders::libreOfficeReadsCells_data()
{
    caseRows();
}

void tst_xlsreaders::libreOfficeReadsCells()
{
    REQUIRE_OFFICE();
    QFETCH(QString, name);
    const Case &c = m_cases[name];
    auto csvOf = [this](const QString &base, const QString &sheet, bool *found) {
        return ReadCsv(m_csvDir + u'/' + base + u'-' + sheet + QStringLiteral(".csv"), found);
    };
    bool found = false;
    // Trailing empty cells and rows are removed from the output, since LibreOffice pads rows to
    // the sheet's width.
    const Grid got = Normalised(csvOf(name, c.sheet, &found));
    QVERIFY2(found, "LibreOffice wrote no CSV for the sheet (it exits 0 even on a file it cannot read)");
    Grid expected = c.expected;
    if (!c.sample.isEmpty()) {
        bool originalFound = false;
        // For an appended sample, the expected sheet is the untouched copy's CSV followed by the
        // appended rows, so the new rows must sit straight after the original content and the old
        // cells must read the same.
        expected = csvOf(originalOf(c.sample), c.sheet, &originalFound) + expected;
        QVERIFY(originalFound);
    }
    expected = Normalised(expected);
    // Reports only the first row that differs, with each side cut to 300 characters, because big
    // and long cases would otherwise flood the log.
    if (got != expected) {
        for (qsizetype r = 0; r < std::max(got.size(), expected.size()); ++r) {
            const QStringList g = got.value(r), e = expected.value(r);
            if (g != e)
                QFAIL(qPrintable(QStringLiteral("row %1:\n got      %2\n expected %3")
                                     .arg(r)
                                     .arg(g.join(u'|').left(300), e.join(u'|').left(300))));
        }
    }
}

void tst_xlsreaders::xlrdReadsCells_data()
{
    caseRows();
}

// xlrd sees text cells exactly where they were written, in the default cell
// format, and nothing else; in an appended sample the cells it had stay.
void tst_xlsreaders::xlrdReadsCells()
{
    REQUIRE_XLRD();
    QFETCH(QString, name);
    const Case &c = m_cases[name];
    const QJsonObject dump = dumpOf(c.file);
    QVERIFY2(dump.value(QStringLiteral("ok")).toBool(), qPrintable(dump.value(QStringLiteral("error")).toString()));

    // Maps (row, column) to the whole cell array that xlsdump.py gives for the sheet named
    // c.sheet; the array's first two entries are the row and the column.
    auto sheetCells = [&](const QJsonObject &book) {
        QMap<QPair<int, int>, QJsonArray> cells;
        for (const QJsonValue &s : book.value(QStringLiteral("sheets")).toArray()) {
            if (s.toObject().value(QStringLiteral("name")).toString() != c.sheet)
                continue;
            for (const QJsonValue &v : s.toObject().value(QStringLiteral("cells")).toArray()) {
                const QJsonArray a = v.toArray();
                cells.insert({a[0].toInt(), a[1].toInt()}, a);
            }
        }
        return cells;
    };
    QMap<QPair<int, int>, QJsonArray> expected;
    // For a sample, the appended rows start one past the highest row holding a cell in the
    // original: a last original cell on row 9 puts the first new row at 10.
    int firstRow = 0;
    if (!c.sample.isEmpty()) {
        const QJsonObject original = dumpOf(m_dir.filePath(originalOf(c.sample) + QStringLiteral(".xls")));
        expected = sheetCells(original);
        for (const auto &key : expected.keys())
            firstRow = std::max(firstRow, key.first + 1);
        QVERIFY(firstRow > 0);
    }
    for (int r = 0; r < c.expected.size(); ++r) {
        for (int k = 0; k < c.expected[r].size(); ++k) {
            // Empty strings are skipped because no cell is expected for them; the expected array
            // must match the dumped cell entry for entry, text included.
            if (!c.expected[r][k].isEmpty())
                expected.insert({firstRow + r, k}, QJsonArray{firstRow + r, k, 1, c.expected[r][k], 15});
        }
    }
    const auto got = sheetCells(dump);
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        QVERIFY2(got.contains(it.key()), qPrintable(QStringLiteral("no cell at row %1, column %2")
                                                         .arg(it.key().first)
                                                         .arg(it.key().second)));
        QCOMPARE(got[it.key()], it.value());
    }
    // Every expected cell was found above, so equal sizes also mean xlrd saw no cell that was not
    // written.
    QCOMPARE(got.size(), expected.size());
}

void tst_xlsreaders::pointersIntoTheStreamHold_data()
{
    caseRows();
}

void tst_xlsreaders::pointersIntoTheStreamHold()
{
    REQUIRE_XLRD();
    QFETCH(QString, name);
    const QJsonObject dump = dumpOf(m_cases[name].file);
    QVERIFY2(dump.value(QStringLiteral("ok")).toBool(), qPrintable(dump.value(QStringLiteral("error")).toString()));
    // xlsdump.py's list of records whose offsets or sizes disagree with the stream; any entry
    // fails the case and is printed in full.
    QStringList problems;
    for (const QJsonValue &p : dump.value(QStringLiteral("problems")).toArray())
        problems.append(p.toString());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void tst_xlsreaders::sampleKeepsEverythingElse_data()
{
    QTest::addColumn<QString>("name");
    // Only cases appended to a sample have an original to compare against.
    for (auto it = m_cases.constBegin(); it != m_cases.constEnd(); ++it) {
        if (!it->sample.isEmpty())
            QTest::newRow(qPrintable(it.key())) << it.key();
    }
}

// The copy keeps every other stream, every font and cell format, and every
// sheet's merged cells, column widths and cells; the other sheets read the
// same in LibreOffice too.
void tst_xlsreaders::sampleKeepsEverythingElse()
{
    REQUIRE_XLRD();
    QFETCH(QString, name);
    const Case &c = m_cases[name];
    const QJsonObject got = dumpOf(c.file);
    const QJsonObject original = dumpOf(m_dir.filePath(originalOf(c.sample) + QStringLiteral(".xls")));
    QVERIFY(got.value(QStringLiteral("ok")).toBool());
    QVERIFY(original.value(QStringLiteral("ok")).toBool());

    QJsonObject streams = got.value(QStringLiteral("streams")).toObject();
    QJsonObject originalStreams = original.value(QStringLiteral("streams")).toObject();
    // The pristine sample must hold at least four streams, so the comparison below covers more
    // than the Workbook stream.
    QVERIFY(originalStreams.size() >= 4);
    // The Workbook stream must have changed, since the append went there; every other stream must
    // match byte for byte in the dump.
    QVERIFY(streams.value(QStringLiteral("Workbook")) != originalStreams.value(QStringLiteral("Workbook")));
    streams.remove(QStringLiteral("Workbook"));
    originalStreams.remove(QStringLiteral("Workbook"));
    QCOMPARE(streams, originalStreams);

    QCOMPARE(got.value(QStringLiteral("fonts")), original.value(QStringLiteral("fonts")));
    QCOMPARE(got.value(QStringLiteral("xfs")), original.value(QStringLiteral("xfs")));

    const QJsonArray sheets = got.value(QStringLiteral("sheets")).toArray();
    const QJsonArray originalSheets = original.value(QStringLiteral("sheets")).toArray();
    QCOMPARE(sheets.size(), originalSheets.size());
    // Sheets are paired by position and must keep their names, merged cells and column widths. On
    // the written sheet the cells are checked by xlrdReadsCells instead.
    for (qsizetype s = 0; s < sheets.size(); ++s) {
        const QJsonObject sheet = sheets[s].toObject();
        const QJsonObject before = originalSheets[s].toObject();
        const QString sheetName = before.value(QStringLiteral("name")).toString();
        QCOMPARE(sheet.value(QStringLiteral("name")).toString(), sheetName);
        QCOMPARE(sheet.value(QStringLiteral("merged")), before.value(QStringLiteral("merged")));
        QCOMPARE(sheet.value(QStringLiteral("widths")), before.value(QStringLiteral("widths")));
        if (sheetName != c.sheet) {
            QCOMPARE(sheet.value(QStringLiteral("cells")), before.value(QStringLiteral("cells")));
            // The CSV comparison runs only when LibreOffice ran cleanly; otherwise only the xlrd
            // checks on the other sheets remain.
            if (!m_office.isEmpty() && m_officeError.isEmpty()) {
                bool found = false, originalFound = false;
                const Grid csv = ReadCsv(m_csvDir + u'/' + name + u'-' + sheetName + QStringLiteral(".csv"), &found);
                const Grid originalCsv = ReadCsv(
                    m_csvDir + u'/' + originalOf(c.sample) + u'-' + sheetName + QStringLiteral(".csv"), &originalFound);
                QVERIFY(found && originalFound);
                QCOMPARE(Show(csv), Show(originalCsv));
            }
        }
    }
}

// A workbook of several megabytes needs DIFAT sectors in its container.
void tst_xlsreaders::severalMegabytes()
{
    // Reads the file that initTestCase wrote directly, so this test needs neither reader.
    const QByteArray bytes = test::ReadBytes(m_cases[QStringLiteral("big")].file);
    QVERIFY2(bytes.size() > 7 * 1024 * 1024, qPrintable(QString::number(bytes.size())));
    // The compound file header holds only 109 FAT sector locations, so more than 109 FAT sectors
    // means the rest must be listed in DIFAT sectors, which the next check requires.
    QVERIFY(xls::U32(bytes, 44) > 109); // FAT sectors
    QVERIFY(xls::U32(bytes, 72) > 0);   // DIFAT sectors
}

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(tst_xlsreaders)
#include "tst_xlsreaders.moc"
