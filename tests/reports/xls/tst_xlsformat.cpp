// The workbook connection's statements and refusals, and the container and
// string table pieces that the independent readers cannot see directly.
#include "support/TestEnv.h"
#include "db/Connection.h"
#include "base/AppError.h"
#include "reports/xls/Biff.h"
#include "reports/xls/CompoundFile.h"
#include "reports/xls/SharedStrings.h"
#include "reports/xls/XlsBackend.h"
#include "reports/xls/XlsBytes.h"
#include "reports/xls/XlsError.h"
#include "reports/xls/XlsStatement.h"
#include "reports/xls/XlsWorkbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace trv;

namespace {

QString SampleFile(const QString &name)
{
    // Sample workbooks are read from the source tree named by TRV518_SOURCE_DIR; initTestCase
    // stops the run when the main sample is not found there.
    return qEnvironmentVariable("TRV518_SOURCE_DIR") + QStringLiteral("/tests/reports/xls/samples/") + name;
}

QString NewBookString(const QString &file)
{
    // A connection string for a workbook that may not exist yet; without HDR=NO the first row of
    // each sheet names its columns.
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=Excel 8.0;Data Source=") + file
        + QStringLiteral(";");
}

QString SampleString(const QString &file)
{
    // The form for an existing sample, with HDR=NO so columns are addressed by position, F1 naming
    // the first.
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=\"Excel 8.0;HDR=NO\";Data Source=")
        + file + QStringLiteral(";");
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate makes each call replace the whole file, whatever was there.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A copy of the sample with a FILEPASS record after the globals' BOF, as an
// encrypted workbook carries.
QByteArray EncryptedSample()
{
    xls::CompoundFile file = xls::CompoundFile::read(test::ReadBytes(SampleFile(QStringLiteral("Report.xls"))),
                                                     QStringLiteral("sample"));
    const int entry = file.rootStream(QStringLiteral("Workbook"));
    QByteArray stream = file.streamData(entry);
    QByteArray filePass;
    xls::AppendRecord(filePass, xls::Rt::FilePass, QByteArray::fromHex("010001000100") + QByteArray(48, '\x5A'));
    // Offset 20 is just past the BOF record: its 4-byte record header plus the 16 bytes of BIFF8
    // BOF data.
    stream.insert(20, filePass);
    file.setStreamData(entry, stream);
    return file.write();
}

// An Excel 95 workbook: its stream is "Book" and its BOF of version 0x0500.
QByteArray Excel95Book()
{
    QByteArray stream;
    xls::AppendRecord(stream, xls::Rt::Bof, QByteArray::fromHex("00050500bb0dcc07"));
    xls::AppendRecord(stream, xls::Rt::Eof, {});
    // With the padding the stream is larger than 4096 bytes, so under the compound file rules it
    // sits in regular sectors rather than the mini stream.
    stream.append(QByteArray(5000, '\0'));
    return xls::CompoundFile::withStream(QStringLiteral("Book"), stream).write();
}

QString ConnectionError(const QString &connectionString)
{
    // Returns the error number and description joined by a space, the form the expected texts use,
    // or "opened" when no AppError is thrown.
    Connection c;
    c.setConnectionString(connectionString);
    try {
        c.open();
    } catch (const AppError &e) {
        return QString::number(e.number()) + u' ' + e.description();
    }
    return QStringLiteral("opened");
}

} // namespace

class tst_xlsformat : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void statementForms_data();
    void statementForms();
    void refusedStatements_data();
    void refusedStatements();
    void openRefusesBadFiles_data();
    void openRefusesBadFiles();
    void statementErrors_data();
    void statementErrors();
    void refusedRowsLeaveNoGap();
    void nothingWrittenWithoutChange();
    void closeReportsWriteFailure();
    void appendGoesBelowUsedRange();
    void headerRowNamesColumns();
    void sheetLimits();
    void bigStreamNeedsDifat();
    void runsAndPhoneticKeptAcrossRecords();

private:
    // One temporary folder for the whole run; files made in data functions stay there until the
    // test case ends.
    QTemporaryDir m_dir;
    QString copyOfSample(const QString &sample, const QString &name);
};

void tst_xlsformat::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Stops at once when the sample tree is not found, instead of failing every test that reads a
    // sample.
    QVERIFY2(QFile::exists(SampleFile(QStringLiteral("Report.xls"))), "TRV518_SOURCE_DIR must name the source tree");
    // Registered once for the whole run, before the first test opens a connection.
    RegisterXlsWorkbookBackend();
}

QString tst_xlsformat::copyOfSample(const QString &sample, const QString &name)
{
    const QString path = m_dir.filePath(name);
    // QFile::copy does not overwrite, so an earlier copy of the same name is removed first.
    QFile::remove(path);
    // On failure an empty path is returned, and the caller's later steps fail on it.
    if (!QFile::copy(SampleFile(sample), path))
        return {};
    // The copy keeps the source's permissions, which may be read-only; owner read and write are
    // set so the connection can write it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void tst_xlsformat::statementForms_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected"); // kind|table|columns|values

    // In the expected text values are joined with commas, so 'b,c' in the sample row reads as two
    // values there though it is one.
    QTest::newRow("new workbook sheet") << "Create Table [REPORT]  ([F0] varchar ,[F1] varchar ,[F2] varchar)"
                                        << "create|REPORT|F0,F1,F2|";
    // Doubled single quotes inside a value become one, and an insert without a column list leaves
    // the columns part empty.
    QTest::newRow("new workbook row") << "insert into  [REPORT]  values   ('期間' ,'' ,'it''s')"
                                      << "insert|REPORT||期間,,it's";
    // The $ marking an existing sheet stays in the parsed table name.
    QTest::newRow("sample row") << "insert into  [REPORT$]  ([F1] ,[F2] ) values  ('a' ,'b,c')"
                                << "insert|REPORT$|F1,F2|a,b,c";
    // NULL parses to an absent value, shown as <null>; numbers keep their written form;
    // double-quoted text undoes doubled double quotes; a final semicolon is allowed.
    QTest::newRow("null, numbers, double quotes, semicolon")
        << "INSERT INTO `Sheet 1` VALUES (NULL, -1.5e3, \"say \"\"hi\"\"\", 42);"
        << "insert|Sheet 1||<null>,-1.5e3,say \"hi\",42";
    // Sized types such as text(50) and the memo type are accepted; only the column names are kept.
    QTest::newRow("types with sizes") << "create table Data (Name text(50), Remark memo)"
                                      << "create|Data|Name,Remark|";
}

void tst_xlsformat::statementForms()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    const WorkbookStatement st = ParseWorkbookStatement(sql);
    QStringList values;
    // An empty optional is a NULL value.
    for (const auto &v : st.values)
        values.append(v ? *v : QStringLiteral("<null>"));
    const QString got = (st.kind == WorkbookStatement::Kind::CreateTable ? QStringLiteral("create")
                                                                         : QStringLiteral("insert"))
        + u'|' + st.table + u'|' + st.columns.join(u',') + u'|' + values.join(u',');
    QCOMPARE(got, expected);
}

void tst_xlsformat::refusedStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("number");

    // Only CREATE TABLE and INSERT INTO parse; any other statement or a malformed insert is
    // BadStatement.
    QTest::newRow("select") << "SELECT * FROM [REPORT$]" << XlsErr::BadStatement;
    QTest::newRow("unclosed text") << "insert into [R] values ('abc)" << XlsErr::BadStatement;
    QTest::newRow("missing values") << "insert into [R] ('a')" << XlsErr::BadStatement;
    QTest::newRow("text after the end") << "insert into [R] values ('a') extra" << XlsErr::BadStatement;
    // integer is refused as a field definition, unlike varchar, text and memo above.
    QTest::newRow("number column") << "create table [R] ([F0] integer)" << XlsErr::BadFieldDefinition;
}

void tst_xlsformat::refusedStatements()
{
    QFETCH(QString, sql);
    QFETCH(int, number);
    try {
        ParseWorkbookStatement(sql);
        QFAIL("the statement was taken");
    } catch (const AppError &e) {
        QCOMPARE(e.number(), number);
        // The description quotes the refused statement whole.
        QVERIFY2(e.description().contains(sql), qPrintable(e.description()));
    }
}

void tst_xlsformat::openRefusesBadFiles_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("expected"); // number and a piece of the message

    const QString dir = m_dir.path();
    // The files are made here because the rows' connection strings name them; m_dir lasts for the
    // whole test case.
    WriteBytes(dir + QStringLiteral("/text.xls"), "料號,物料名稱\r\n");
    WriteBytes(dir + QStringLiteral("/encrypted.xls"), EncryptedSample());
    WriteBytes(dir + QStringLiteral("/excel95.xls"), Excel95Book());
    // Only the first 3000 bytes of the sample, so the file ends early.
    WriteBytes(dir + QStringLiteral("/cut.xls"), test::ReadBytes(SampleFile(QStringLiteral("Report.xls"))).left(3000));
    // A folder carrying a workbook's name.
    QDir(dir).mkpath(QStringLiteral("folder.xls"));

    // The refusal names the absent folder, not the file.
    QTest::newRow("missing folder") << NewBookString(dir + QStringLiteral("/none/out.xls"))
                                    << QStringLiteral("3044 資料夾 %1 不存在").arg(dir + QStringLiteral("/none"));
    QTest::newRow("text file") << SampleString(dir + QStringLiteral("/text.xls"))
                               << QStringLiteral("3274 %1 不是 Excel 97-2003 活頁簿").arg(dir + QStringLiteral("/text.xls"));
    QTest::newRow("encrypted") << SampleString(dir + QStringLiteral("/encrypted.xls"))
                               << QStringLiteral("3031 %1 有密碼保護").arg(dir + QStringLiteral("/encrypted.xls"));
    QTest::newRow("Excel 95") << SampleString(dir + QStringLiteral("/excel95.xls"))
                              << QStringLiteral("3274 %1 是 Excel 95 或更早的格式").arg(dir + QStringLiteral("/excel95.xls"));
    QTest::newRow("cut short") << SampleString(dir + QStringLiteral("/cut.xls"))
                               << QStringLiteral("3274 %1 的內容已損壞").arg(dir + QStringLiteral("/cut.xls"));
    QTest::newRow("folder") << SampleString(dir + QStringLiteral("/folder.xls"))
                            << QStringLiteral("3051 %1 是資料夾").arg(dir + QStringLiteral("/folder.xls"));
    // The message speaks only of Excel 8.0; no x.xlsx exists in the folder.
    QTest::newRow("xlsx format") << QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Extended Properties=Excel 12.0;Data Source=%1/x.xlsx").arg(dir)
                                 << QStringLiteral("3251 活頁簿連線只寫 Excel 8.0");
}

void tst_xlsformat::openRefusesBadFiles()
{
    QFETCH(QString, connection);
    QFETCH(QString, expected);
    const QString got = ConnectionError(connection);
    // startsWith lets the message go on past the expected piece.
    QVERIFY2(got.startsWith(expected), qPrintable(got));
}

void tst_xlsformat::statementErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");

    // The sheet is named without its $, and statementErrors puts the copy's path in place of %1.
    QTest::newRow("no such sheet") << "insert into  [NOSUCH$]  ([F1] ) values  ('a')"
                                   << "3011 活頁簿 %1 沒有工作表 NOSUCH。";
    // With HDR=NO only F names are known, so a heading text is no column.
    QTest::newRow("not an F column") << "insert into  [REPORT$]  ([料號] ) values  ('a')"
                                     << "3127 工作表 REPORT 沒有欄位 料號";
    // Each listed column needs one value: two columns and one value are refused.
    QTest::newRow("values and columns differ") << "insert into  [REPORT$]  ([F1] ,[F2] ) values  ('a')"
                                               << "3346 INSERT INTO 的欄位有 2 個，值卻有 1 個。";
    // Sheet names compare without case, so report clashes with the sample's REPORT.
    QTest::newRow("sheet exists") << "Create Table [report]  ([F0] varchar)" << "3010 工作表 report 已經存在。";
    // An existing sample takes rows only; no new sheet may be added to it.
    QTest::newRow("new sheet in a sample") << "Create Table [Other]  ([F0] varchar)"
                                           << "3251 無法在既有的活頁簿 %1 中新增工作表 Other。";
    QTest::newRow("not a statement it takes") << "delete from [REPORT$]" << "3129 活頁簿連線只接受 CREATE TABLE 與 INSERT INTO";
}

void tst_xlsformat::statementErrors()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    // A fresh copy for each row, so one row's attempt cannot affect the next.
    const QString path = copyOfSample(QStringLiteral("Report.xls"), QStringLiteral("errors.xls"));
    const QByteArray before = test::ReadBytes(path);
    Connection c;
    c.setConnectionString(SampleString(path));
    c.open();
    try {
        c.execute(sql);
        QFAIL("the statement ran");
    } catch (const AppError &e) {
        const QString got = QString::number(e.number()) + u' ' + e.description();
        // replace rather than arg, since most rows have no %1 to fill.
        QVERIFY2(got.startsWith(QString(expected).replace(QLatin1String("%1"), path)), qPrintable(got));
    }
    c.close();
    // A refused statement followed by close leaves the copy byte for byte as before.
    QCOMPARE(test::ReadBytes(path), before);
}

// A refused row writes nothing, and the rows before and after it stay in
// the file one under the other.
void tst_xlsformat::refusedRowsLeaveNoGap()
{
    const QString path = m_dir.filePath(QStringLiteral("gap.xls"));
    Connection c;
    c.setConnectionString(NewBookString(path));
    c.open();
    // Create Table writes the column names as row 0, so data rows start at row 1.
    c.execute(QStringLiteral("Create Table [REPORT]  ([F0] varchar ,[F1] varchar)"));
    c.execute(QStringLiteral("insert into  [REPORT]  values   ('first' ,'1')"));
    // One value for two columns is refused.
    QVERIFY_THROWS_EXCEPTION(AppError, c.execute(QStringLiteral("insert into  [REPORT]  values   ('one value')")));
    // 32,768 characters, one more than the 32,767 a cell's text may hold in this format, is
    // refused as FieldTooSmall.
    const QString tooLong = u'\'' + QString(32768, u'長') + u'\'';
    try {
        c.execute(QStringLiteral("insert into  [REPORT]  values   ('x' ,%1)").arg(tooLong));
        QFAIL("an over-long text was taken");
    } catch (const AppError &e) {
        QCOMPARE(e.number(), XlsErr::FieldTooSmall);
    }
    c.execute(QStringLiteral("insert into  [REPORT]  values   ('second' ,'')"));
    c.close();

    const XlsWorkbook wb = XlsWorkbook::load(path);
    QCOMPARE(wb.sheetCount(), 1);
    // Three used rows: names, first, second; neither refused row left an empty row between them.
    QCOMPARE(wb.usedRowEnd(0), 3);
    QCOMPARE(wb.cellText(0, 0, 1), QStringLiteral("F1"));
    QCOMPARE(wb.cellText(0, 1, 0), QStringLiteral("first"));
    QCOMPARE(wb.cellText(0, 2, 0), QStringLiteral("second"));
    // An empty text stays an empty cell.
    QCOMPARE(wb.cellText(0, 2, 1), QString());
}

void tst_xlsformat::nothingWrittenWithoutChange()
{
    const QString fresh = m_dir.filePath(QStringLiteral("untouched-new.xls"));
    {
        Connection c;
        c.setConnectionString(NewBookString(fresh));
        c.open();
        c.close();
    }
    // A connection that ran no statement creates no file on close.
    QVERIFY(!QFile::exists(fresh));

    const QString sample = copyOfSample(QStringLiteral("Report.xls"), QStringLiteral("untouched-sample.xls"));
    const QByteArray before = test::ReadBytes(sample);
    Connection c;
    c.setConnectionString(SampleString(sample));
    c.open();
    // The failed insert is the only statement, so the sample has nothing to write.
    QVERIFY_THROWS_EXCEPTION(AppError, c.execute(QStringLiteral("insert into  [NOSUCH$]  ([F1] ) values  ('a')")));
    c.close();
    QCOMPARE(test::ReadBytes(sample), before);
}

// The file is written when the connection closes; a failure there is an
// error, not a quiet loss.
void tst_xlsformat::closeReportsWriteFailure()
{
    const QString folder = m_dir.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/out.xls");
    Connection c;
    c.setConnectionString(NewBookString(path));
    c.open();
    c.execute(QStringLiteral("Create Table [REPORT]  ([F0] varchar)"));
    c.execute(QStringLiteral("insert into  [REPORT]  values   ('a')"));
    // Removed after the statements, so the failure can only come at close.
    QVERIFY(QDir(folder).removeRecursively());
    try {
        c.close();
        QFAIL("closing reported no failure");
    } catch (const AppError &e) {
        QCOMPARE(e.number(), XlsErr::CannotOpen);
        QVERIFY2(e.description().startsWith(QStringLiteral("無法寫入 %1").arg(path)), qPrintable(e.description()));
    }
    // Even a failed close leaves the connection closed.
    QVERIFY(!c.isOpen());
    // Nothing partial appears at the target path.
    QVERIFY(!QFile::exists(path));
}

void tst_xlsformat::appendGoesBelowUsedRange()
{
    // REPORT of this sample: a title merged over rows 1-2, headings, 40 rows
    // and a total row; rows are counted from 0 here.
    const QString path = copyOfSample(QStringLiteral("ReportLong.xls"), QStringLiteral("below.xls"));
    {
        Connection c;
        c.setConnectionString(SampleString(path));
        c.open();
        // With HDR=NO, Fn is column n−1: F1 fills column 0 and F4 column 3; '' leaves column 1
        // empty.
        c.execute(QStringLiteral("insert into  [REPORT$]  ([F1] ,[F2] ,[F3] ,[F4] ) values  ('A1' ,'' ,'x' ,'y')"));
        // Columns may be listed in any order; each value goes to the column it is paired with.
        c.execute(QStringLiteral("insert into  [REPORT$]  ([F4] ,[F1] ) values  ('d' ,'A2')"));
        c.close();
    }
    const XlsWorkbook wb = XlsWorkbook::load(path);
    // Sheet lookup ignores case; REPORT is the third sheet of this sample.
    const int sheet = wb.sheetIndex(QStringLiteral("report"));
    QCOMPARE(sheet, 2);
    // Rows 0 to 43 were used (title 0-1, headings 2, forty rows 3-42, total 43), so the inserts
    // went to rows 44 and 45, making 46 the used end.
    QCOMPARE(wb.usedRowEnd(sheet), 46);
    QCOMPARE(wb.cellText(sheet, 43, 0), QStringLiteral("合計"));
    QCOMPARE(wb.cellText(sheet, 44, 0), QStringLiteral("A1"));
    QCOMPARE(wb.cellText(sheet, 44, 1), QString());
    QCOMPARE(wb.cellText(sheet, 44, 3), QStringLiteral("y"));
    QCOMPARE(wb.cellText(sheet, 45, 0), QStringLiteral("A2"));
    QCOMPARE(wb.cellText(sheet, 45, 3), QStringLiteral("d"));

    // Rows inside the used range are not the writer's to change.
    XlsWorkbook again = XlsWorkbook::load(path);
    // Row 45 now lies inside the used range, so writing to it is refused; a loaded workbook also
    // takes no new sheet.
    QVERIFY_THROWS_EXCEPTION(AppError, again.setCell(sheet, 45, 5, QStringLiteral("z")));
    QVERIFY_THROWS_EXCEPTION(AppError, again.addSheet(QStringLiteral("More")));
}

// Without HDR=NO the first row of the sheet names the columns, also in a
// workbook opened again.
void tst_xlsformat::headerRowNamesColumns()
{
    const QString path = m_dir.filePath(QStringLiteral("named.xls"));
    // Pass 0 creates the sheet; pass 1 opens the saved file again and must read the names from its
    // first row.
    for (int pass = 0; pass < 2; ++pass) {
        Connection c;
        c.setConnectionString(NewBookString(path));
        c.open();
        if (pass == 0)
            c.execute(QStringLiteral("Create Table [清單]  ([料號] varchar ,[名稱] varchar ,[備註] varchar)"));
        // After creation the sheet is addressed with $; values go by heading name, 備註 to column 2
        // and 料號 to column 0.
        c.execute(QStringLiteral("insert into [清單$] ([備註], [料號]) values ('pass %1', 'M%1')").arg(pass));
        try {
            // In a sheet with a header row, F names are unknown.
            c.execute(QStringLiteral("insert into [清單$] ([F1]) values ('x')"));
            QFAIL("an unknown column was taken");
        } catch (const AppError &e) {
            QCOMPARE(e.number(), XlsErr::UnknownField);
        }
        c.close();
    }
    const XlsWorkbook wb = XlsWorkbook::load(path);
    QCOMPARE(wb.sheetName(0), QStringLiteral("清單"));
    // Header row plus one row from each pass; the refused inserts added none.
    QCOMPARE(wb.usedRowEnd(0), 3);
    QCOMPARE(wb.cellText(0, 0, 2), QStringLiteral("備註"));
    QCOMPARE(wb.cellText(0, 1, 0), QStringLiteral("M0"));
    QCOMPARE(wb.cellText(0, 1, 2), QStringLiteral("pass 0"));
    QCOMPARE(wb.cellText(0, 2, 0), QStringLiteral("M1"));
    QCOMPARE(wb.cellText(0, 2, 2), QStringLiteral("pass 1"));
}

void tst_xlsformat::sheetLimits()
{
    XlsWorkbook wb;
    const int sheet = wb.addSheet(QStringLiteral("REPORT"));
    // A name differing only in case is refused, as is one containing /.
    QVERIFY_THROWS_EXCEPTION(AppError, wb.addSheet(QStringLiteral("report")));
    QVERIFY_THROWS_EXCEPTION(AppError, wb.addSheet(QStringLiteral("a/b")));
    // Row 65536 and column 256 lie past the sheet; 65535 and 255 are the last row and column
    // accepted.
    QVERIFY_THROWS_EXCEPTION(AppError, wb.setCell(sheet, 65536, 0, QStringLiteral("x")));
    QVERIFY_THROWS_EXCEPTION(AppError, wb.setCell(sheet, 0, 256, QStringLiteral("x")));
    wb.setCell(sheet, 65535, 255, QStringLiteral("最後一格"));
    const QString path = m_dir.filePath(QStringLiteral("full.xls"));
    wb.save(path);

    Connection c;
    c.setConnectionString(SampleString(path));
    c.open();
    try {
        // The last row is used, so there is no next row; the message gives the limit as 65,536
        // rows.
        c.execute(QStringLiteral("insert into  [REPORT$]  ([F1] ) values  ('a')"));
        QFAIL("a row past the last was taken");
    } catch (const AppError &e) {
        QCOMPARE(e.number(), XlsErr::SheetFull);
        QCOMPARE(e.description(), QStringLiteral("工作表 REPORT 已滿，最多只能有 65,536 列。"));
    }
    c.close();
    // The refused insert left the saved cell as it was.
    QCOMPARE(XlsWorkbook::load(path).cellText(0, 65535, 255), QStringLiteral("最後一格"));
}

// Past 109 FAT sectors (about 6.8 MB) the FAT's sectors are listed in DIFAT
// sectors; the sample's small streams stay in the mini stream as they were.
void tst_xlsformat::bigStreamNeedsDifat()
{
    const QByteArray sample = test::ReadBytes(SampleFile(QStringLiteral("Report.xls")));
    xls::CompoundFile file = xls::CompoundFile::read(sample, QStringLiteral("sample"));
    const int entry = file.rootStream(QStringLiteral("workbook"));
    QVERIFY(entry > 0);
    // 9 MiB plus 77 bytes needs 18,433 sectors of 512 bytes, so the FAT alone needs at least 145
    // sectors, more than the 109 the header can list.
    QByteArray big(9 * 1024 * 1024 + 77, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7919) >> 5);
    file.setStreamData(entry, big);
    const QByteArray bytes = file.write();

    // Header fields: major version 3 at offset 26 and sector shift 9 at offset 30, that is
    // 512-byte sectors.
    QCOMPARE(xls::U16(bytes, 26), quint16(3));
    QCOMPARE(xls::U16(bytes, 30), quint16(9));
    // Offset 44 holds the number of FAT sectors.
    const quint32 fatSectors = xls::U32(bytes, 44);
    QVERIFY(fatSectors > 109);
    // Offset 72 holds the number of DIFAT sectors; each lists 127 FAT sectors, so with, for
    // example, 145 FAT sectors this is (145 − 109 + 126) / 127 = 1.
    QCOMPARE(xls::U32(bytes, 72), (fatSectors - 109 + 126) / 127);
    // The file consists of whole sectors.
    QCOMPARE(bytes.size() % 512, 0);

    const xls::CompoundFile back = xls::CompoundFile::read(bytes, QStringLiteral("written"));
    const xls::CompoundFile original = xls::CompoundFile::read(sample, QStringLiteral("sample"));
    // The same stream names, in the same order.
    QCOMPARE(back.rootNames(), original.rootNames());
    for (const QString &name : original.rootNames()) {
        // Only the workbook stream differs; every other stream must come back exactly as in the
        // sample.
        const QByteArray &expected = name == QLatin1String("Workbook") ? big
                                                                        : original.streamData(original.rootStream(name));
        QVERIFY2(back.streamData(back.rootStream(name)) == expected, qPrintable(name));
    }
}

// Strings read from a file keep their formatting runs and phonetic data
// byte for byte, also where they now cross into a CONTINUE record.
void tst_xlsformat::runsAndPhoneticKeptAcrossRecords()
{
    QByteArray sst;
    // SST header: 3 total references, then 2 unique strings.
    xls::PutU32(sst, 3);
    xls::PutU32(sst, 2);
    // A plain string that fills most of the record.
    const int fill = 8224 - 8 - 3 - 30;
    // 8224 is the most data a BIFF8 record holds; fill takes off the 8-byte table header and this
    // string's 3-byte header and leaves a few bytes at the record's end for the rich string.
    xls::PutU16(sst, fill);
    // Flags 0: one byte per character.
    xls::PutU8(sst, 0);
    sst.append(QByteArray(fill, 'a'));
    // A rich string with phonetic data whose runs land on the record's end.
    const QString text = QStringLiteral("盤點表");
    const QByteArray runs = QByteArray::fromHex("0000010001000200020000000300040005000600");
    const QByteArray phonetic = QByteArray::fromHex("0100020003000400050006000700080009000a");
    xls::PutU16(sst, text.size());
    // Flags for 16-bit characters, phonetic data and rich text; the run count and the phonetic
    // size follow in that order.
    xls::PutU8(sst, 0x01 | 0x08 | 0x04);
    // Four bytes per run, so 20 bytes give five runs.
    xls::PutU16(sst, runs.size() / 4);
    xls::PutU32(sst, phonetic.size());
    sst.append(xls::Utf16Bytes(text));
    // The first four runs stay in the SST part; the last run begins the continuation.
    sst.append(runs.left(16));
    QByteArray cont = runs.mid(16) + phonetic;
    // Parts split where a writer may split them: between runs, and inside
    // the phonetic block.
    const QList<QByteArray> parts{sst, QByteArray(), cont.left(7), cont.mid(7)};
    // The empty part between them must be passed over.
    xls::SharedStrings table = xls::SharedStrings::parse(parts, QStringLiteral("sample"));
    QCOMPARE(table.size(), 2);
    QCOMPARE(table.at(1).text, text);
    QCOMPARE(table.at(1).runs, runs);
    QCOMPARE(table.at(1).phonetic, phonetic);

    // Written again, then read again, through the record layout.
    QCOMPARE(table.add(text), quint32(2)); // a rich string is no plain match
    // The plain string matches index 0; with these two adds the references go from 3 to 5 and the
    // unique strings from 2 to 3.
    QCOMPARE(table.add(QString(fill, u'a')), quint32(0));
    const QByteArray bytes = table.records(0);
    QList<QByteArray> again;
    xls::Record r;
    qsizetype pos = 0;
    // Records are read until EXTSST; the first must be SST and each later one CONTINUE.
    while (xls::ReadRecord(bytes, pos, r) && r.type != xls::Rt::ExtSst) {
        QCOMPARE(r.type, again.isEmpty() ? xls::Rt::Sst : xls::Rt::Continue);
        again.append(r.data);
        // Each record's data is preceded by 4 bytes of type and length.
        pos += 4 + r.data.size();
    }
    // At least one CONTINUE shows the writer had to split the table.
    QVERIFY(again.size() >= 2);
    const xls::SharedStrings back = xls::SharedStrings::parse(again, QStringLiteral("written"));
    QCOMPARE(back.size(), 3);
    // 3 from the parsed header plus the two add calls.
    QCOMPARE(back.totalReferences(), quint32(5));
    QCOMPARE(back.at(1).runs, table.at(1).runs);
    QCOMPARE(back.at(1).phonetic, table.at(1).phonetic);
    // The text added as plain got its own entry at index 2, apart from the rich string at index 1.
    QCOMPARE(back.at(2).text, text);
}

QTEST_GUILESS_MAIN(tst_xlsformat)
#include "tst_xlsformat.moc"
