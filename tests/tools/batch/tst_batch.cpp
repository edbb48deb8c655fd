// The batch tool as scripts use it: its exit codes, the grid it writes and
// the count it commits, on a generated SQLite store and on PostgreSQL.
#include "StoreGenerator.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "config/SettingsStore.h"
#include "db/Literals.h"
#include "db/Connection.h"
#include "base/Cp950.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <map>

using namespace trv;
using namespace trv::test;

namespace {

struct Result {
    // Stays -1 when the run timed out or the process did not exit normally, so neither case can
    // pass a check for exit 0.
    int code = -1;
    QString out, err;
};

// Runs the tool with `env` added to the environment (an empty value takes
// a variable away). The settings store is the folder XDG_CONFIG_HOME names,
// a fresh empty one unless `env` names it; the connection variables of the
// caller's environment are never passed on.
Result RunBatch(const QStringList &args, const QString &workingFolder = QString(),
                const QHash<QString, QString> &extra = {})
{
    QProcess p;
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    // Starts from this process's environment but removes both connection variables. That way a
    // developer's own setup cannot choose the store, and only what a test passes reaches the tool.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the tool start Qt without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("TRV518_CONNECT"));
    env.remove(QStringLiteral("TRV518_MENU_CONNECT"));
    // The folder lives until RunBatch returns, which is after the process has finished. An entry
    // for XDG_CONFIG_HOME in `extra` replaces it, which rights() uses to share a settings folder.
    QTemporaryDir settings;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    // Applied after the defaults, so `extra` can override anything. For example,
    // {"XDG_CONFIG_HOME": ""} removes the variable, and {"TRV518_CONNECT": cs} puts back a
    // variable removed above.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
        if (it.value().isEmpty())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    p.setProcessEnvironment(env);
    // The tool's path comes from the TRV518_BATCH string macro. The arguments are passed as a
    // list, so a connection string with spaces or semicolons stays one argument.
    p.start(QStringLiteral(TRV518_BATCH), args);
    // Waits two minutes at most. On timeout the default Result is returned, and the QProcess
    // destructor then kills the tool.
    if (!p.waitForFinished(120000))
        return {};
    // A crash gives code -1 even if the output is kept. Both streams are decoded with the local
    // 8-bit codec.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// A small generated store: 30 materials, three months ending 2024/03/31,
// in a SQLite file or a PostgreSQL database of its own.
std::unique_ptr<StoreDb> MakeStore(const QString &engine)
{
    // Every caller gets the database name "batch". When the engine is not at hand, nothing is
    // generated and the caller's QVERIFY(store->ok()) stops the test.
    auto db = std::make_unique<StoreDb>(engine, QStringLiteral("batch"));
    if (db->ok()) {
        StoreSize size;
        size.materials = 30;
        size.months = 3;
        // The last generated count ends 2024/03/31, so the period 2024/04/01 to 2024/04/30 used by
        // the tests follows it directly.
        size.lastCountDate = QDate(2024, 3, 31);
        GenerateStore(db->conn(), size);
    }
    return db;
}

// Decodes the file as code page 950, splits on CRLF dropping empty lines, then splits each line on
// every comma. A quoted field holding a comma therefore becomes two cells. A missing file gives an
// empty list.
QList<QStringList> CsvLines(const QString &path)
{
    QList<QStringList> out;
    const QString text = DecodeCp950(ReadBytes(path));
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.split(u',');
    return out;
}

// What a refused command must leave as it was: the count rows, the last
// count date and the activity log.
struct StoreState {
    // Each MATRPT row as its nine selected columns joined by '|', in RNo order, so two snapshots
    // compare cell by cell.
    QStringList rows;
    QString scDate;
    // -1 until State reads the count, so an unread state never equals a read one.
    int logRows = -1;
};

// Opens its own connection, so it sees what the tool committed in its separate process.
StoreState State(const QString &cs)
{
    StoreState s;
    const auto c = OpenDb(cs);
    for (Recordset rs = c->execute(QStringLiteral("SELECT RNo, SCDate, BBDate, MatName, BBQty, SCQty, SOQty, AdjustQty, "
                                                  "Remark FROM MATRPT ORDER BY RNo"));
         !rs.eof(); rs.moveNext()) {
        QStringList cells;
        for (int i = 0; i < 9; ++i)
            cells << rs.value(i).toString();
        s.rows << cells.join(u'|');
    }
    // Scalar gives an invalid QVariant when no such parameter exists, which turns into an empty
    // string here.
    s.scDate = Scalar(*c, QStringLiteral("SELECT ParamValue FROM xxPARAM WHERE ParamID = 'SCDate'")).toString();
    s.logRows = Scalar(*c, QStringLiteral("SELECT count(*) FROM xxAPLOG")).toInt();
    return s;
}

// A failing QCOMPARE returns only from this helper; the test is still marked failed. The sizes are
// compared first so a length change is reported plainly before the full list.
void CompareState(const StoreState &after, const StoreState &before)
{
    QCOMPARE(after.rows.size(), before.rows.size());
    QCOMPARE(after.rows, before.rows);
    QCOMPARE(after.scDate, before.scDate);
    QCOMPARE(after.logRows, before.logRows);
}

// The menu database of the demo: HQ01 (group ADMIN) may do everything,
// CLERK (group CLERK) may run the program but not commit or print.
QString MenuDb(const QString &engine, const QString &folder)
{
    // A fresh database of the "menu" schema named batchmenu. For SQLite its file goes in `folder`,
    // and for PostgreSQL an old trv518_batchmenu is dropped first.
    const QString cs = FreshDatabase(engine, folder, QStringLiteral("batchmenu"), QStringLiteral("menu"));
    const auto c = OpenDb(cs);
    c->execute(QStringLiteral("INSERT INTO ID_User (UserID, UserName, GrpID) VALUES "
                              "('HQ01', '總部主管', 'ADMIN'), ('CLERK', '盤點人員', 'CLERK')"));
    // The CLERK row differs from ADMIN only in AFlag, DFlag and PFlag, which are 'N'. In
    // rights_data this refuses commit, sheet and blindsheet, but allows calc, order and ddfile.
    c->execute(QStringLiteral("INSERT INTO ID_Right (GrpID, APID, ProgID, RFlag, AFlag, DFlag, UFlag, QFlag, PFlag) "
                              "VALUES ('ADMIN', 'QM', 'TRV518', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y'), "
                              "('CLERK', 'QM', 'TRV518', 'Y', 'N', 'N', 'Y', 'Y', 'N')"));
    return cs;
}

void DropMenuDb(const QString &engine)
{
    // The SQLite menu file lies in a ProgramRoot's temporary DAT and goes with it, so only
    // PostgreSQL needs an explicit drop. The name follows FreshDatabase's trv518_ prefix.
    if (engine == QLatin1String("postgresql"))
        DropPgDatabase(QStringLiteral("trv518_batchmenu"));
}

// The QVERIFY and QCOMPARE here return only from this helper, so a failed write still lets the
// caller go on, with the test already marked failed.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QString SqlText(const QString &text)
{
    // Doubles each single quote and wraps the result, so a name A'B becomes 'A''B' and can sit in
    // a WHERE clause.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The password part of a connection string (empty when none).
QString ConnectionPassword(const QString &cs)
{
    // Takes the first Password= key up to the next ';'. For "Host=h;Password=pw;Port=5" this gives
    // "pw"; a password at the end of the string runs to its end.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Password=([^;]*)")).match(cs);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The actions of the last two activity rows, the last first.
QStringList LastActions(Connection &c)
{
    // Newest rows first by RNo, and the loop stops after two, so commit tests can check the order
    // of the last two actions.
    QStringList actions;
    for (Recordset rs = c.execute(QStringLiteral("SELECT ActionID FROM xxAPLOG ORDER BY RNo DESC"));
         !rs.eof() && actions.size() < 2; rs.moveNext())
        actions << rs.value(0).toString();
    return actions;
}

// The remark the tool must log when a commit ran under --no-rights-check; calcAndCommit compares
// it with xxAPLOG.Remark.
const QString kNoRightsRemark = QStringLiteral("未檢查使用權限 (trv518-batch --no-rights-check)");

// A generated store of one engine, with the names of the materials that
// the count of April 2024 holds and a first commit of that count in place.
struct CountedStore {
    // Made by prepare and owned here, so the PostgreSQL database is dropped when m_stores is
    // cleared.
    std::unique_ptr<StoreDb> db;
    // The material names of the April count, in the order of the calc grid's rows.
    QStringList names;
    // numbers.at(i) and names.at(i) come from the same grid row, so a test can name one material
    // either way.
    QStringList numbers;  // the material numbers, as names
};

} // namespace

// Each test function starts the tool in its own process. The store of each engine is made once by
// prepare and then shared, so every later test starts from the first commit of April with SCDate
// 2024/04/30.
class tst_batch : public QObject {
    Q_OBJECT
private slots:
    // Every row is an argument error the tool must reject before reading any store, since no row
    // gives --connect.
    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{QStringLiteral("print")};
        // calc needs --out; the period alone is not enough.
        QTest::newRow("calc without out") << QStringList{QStringLiteral("calc"), QStringLiteral("--from"),
                                                         QStringLiteral("2024/03/01"), QStringLiteral("--to"),
                                                         QStringLiteral("2024/03/31")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("calc"), QStringLiteral("--when"), QStringLiteral("x")};
        // --no-rights-check without --user is still refused: a commit must name who made it.
        QTest::newRow("commit without user")
            << QStringList{QStringLiteral("--no-rights-check"), QStringLiteral("commit"), QStringLiteral("--from"),
                           QStringLiteral("2024/04/01"), QStringLiteral("--to"), QStringLiteral("2024/04/30"),
                           QStringLiteral("--counts"), QStringLiteral("c.csv")};
        // --menu and --no-rights-check together are contradictory and refused even though the
        // command is otherwise complete.
        QTest::newRow("menu and no rights check")
            << QStringList{QStringLiteral("--menu"), QStringLiteral("Provider=SQLite;Data Source=m.db"),
                           QStringLiteral("--no-rights-check"), QStringLiteral("order"), QStringLiteral("--count-date"),
                           QStringLiteral("2024/03/31"), QStringLiteral("--pdf"), QStringLiteral("o.pdf")};
        // --sum-duplicates only belongs to commit, so giving it to calc is a usage error.
        QTest::newRow("sum-duplicates outside commit")
            << QStringList{QStringLiteral("calc"), QStringLiteral("--from"), QStringLiteral("2024/04/01"),
                           QStringLiteral("--to"), QStringLiteral("2024/04/30"), QStringLiteral("--out"),
                           QStringLiteral("g.csv"), QStringLiteral("--sum-duplicates")};
    }
    void usage()
    {
        QFETCH(QStringList, args);
        const Result r = RunBatch(args);
        // Exit 2 marks a usage error, apart from exit 1 for refused input, and the usage text goes
        // to stderr.
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("usage: trv518-batch")));
    }

    // The help names every new flag and where connections come from.
    void help()
    {
        // Help succeeds with exit 0 and is written to stdout, not stderr.
        const Result r = RunBatch({QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        // Each word is looked for on its own, and a missing one is named in the failure message.
        for (const char *word : {"--connect-file", "TRV518_CONNECT", "TRV518_MENU_CONNECT", "--no-rights-check",
                                 "--sum-duplicates", "999,999,999,999,999", "blindsheet", "semicolons"})
            QVERIFY2(r.out.contains(QLatin1String(word)), word);
    }

    void calcAndCommit_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }
    void calcAndCommit()
    {
        QFETCH(QString, engine);
        // Only the PostgreSQL row depends on a server. It is skipped loudly without one, or fails
        // under CI.
        if (engine != QLatin1String("sqlite"))
            TRV_REQUIRE_PG();
        ProgramRoot root;
        const auto store = MakeStore(engine);
        QVERIFY(store->ok());
        const QString cnt = store->connectionString();
        // SCAN01 is only logged as the user; with --no-rights-check no menu database is read.
        const QStringList common = {QStringLiteral("--connect"), cnt, QStringLiteral("--root"), root.root(),
                                    QStringLiteral("--user"), QStringLiteral("SCAN01"),
                                    QStringLiteral("--no-rights-check")};
        const QStringList period = {QStringLiteral("--from"), QStringLiteral("2024/04/01"), QStringLiteral("--to"),
                                    QStringLiteral("2024/04/30")};

        // The grid as the window exports it: captions, then one row per
        // counted material (the "PM" ones never), columns 1 to 12. A file
        // name without a folder is the caller's working folder's.
        const QString grid = root.root() + QStringLiteral("/grid.csv");
        // Only the relative name grid.csv is passed, with the root as the working folder. The file
        // found under the root proves that relative paths follow the working folder.
        Result r = RunBatch(common + QStringList{QStringLiteral("calc")} + period
                                + QStringList{QStringLiteral("--out"), QStringLiteral("grid.csv")},
                            root.root());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QList<QStringList> lines = CsvLines(grid);
        QCOMPARE(lines.first().first(), QStringLiteral("料號"));
        // Twelve columns, with the material number caption first.
        QCOMPARE(lines.first().size(), 12);
        QCOMPARE(lines.size(), 1 + 24);  // 30 materials, every fifth "PM"
        const QStringList first = lines.at(1);
        // Column 1 holds the material name, column 0 its number, as prepare also reads them.
        const QString name = first.at(1);

        // Unknown and duplicate materials are refused by name; nothing is stored.
        const QString counts = root.root() + QStringLiteral("/counts.csv");
        QFile f(counts);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A CP950 file with a caption row, one good line and one unknown material. The whole file
        // must be refused, not just the bad line.
        f.write(EncodeCp950(QStringLiteral("物料名稱,庫存量,訂貨,備註\r\n") + name + QStringLiteral(",12.5,3,\r\n")
                            + QStringLiteral("不存在的物料,1,,\r\n")));
        f.close();
        r = RunBatch(common + QStringList{QStringLiteral("commit")} + period + QStringList{QStringLiteral("--counts"), counts});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("不存在的物料")), qPrintable(r.err));

        Connection c;
        c.setConnectionString(cnt);
        c.open();
        const QString thisCount = QStringLiteral("SELECT count(*) AS n FROM MATRPT WHERE SCDate = '2024/04/30'");
        // Zero rows for the count date prove the refused run wrote nothing, not even the good
        // line.
        QCOMPARE(c.execute(thisCount).value(0).toInt(), 0);

        // A good file commits the whole period, the counted row as typed.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The same material, now UTF-8 with a BOM and without a caption row. The tool must detect
        // the encoding and the missing captions on its own.
        f.write(QByteArray("\xEF\xBB\xBF") + (name + QStringLiteral(",12.5,3,盤點OK\r\n")).toUtf8());
        f.close();
        r = RunBatch(common + QStringList{QStringLiteral("commit")} + period + QStringList{QStringLiteral("--counts"), counts});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Only one material was listed, yet all 24 counted materials get a row for the count date.
        QCOMPARE(c.execute(thisCount).value(0).toInt(), 24);
        Recordset row = c.execute(QStringLiteral("SELECT SCQty, SOQty, Remark, AdjustQty, BBQty, InQty, SInQty, SOutQty, "
                                                 "ScrapQty, SaleQty FROM MATRPT WHERE SCDate = '2024/04/30' AND MatName = ")
                                  + QStringLiteral("'") + QString(name).replace(u'\'', QStringLiteral("''")) + u'\'');
        QCOMPARE(row.value(0).toDouble(), 12.5);
        QCOMPARE(row.value(1).toDouble(), 3.0);
        QCOMPARE(row.value(2).toString(), QStringLiteral("盤點OK"));
        // The book stock is BBQty + InQty + SInQty - SOutQty - ScrapQty - SaleQty. AdjustQty must
        // be counted minus book: a book of 10 gives 12.5 - 10 = 2.5.
        const double book = row.value(4).toDouble() + row.value(5).toDouble() + row.value(6).toDouble()
            - row.value(7).toDouble() - row.value(8).toDouble() - row.value(9).toDouble();
        QVERIFY(qAbs(row.value(3).toDouble() - (12.5 - book)) < 1e-9);
        // The last count date parameter moves to the --to date of the commit.
        QCOMPARE(c.execute(QStringLiteral("SELECT ParamValue FROM xxPARAM WHERE ParamID = 'SCDate'")).value(0).toString(),
                 QStringLiteral("2024/04/30"));
        Recordset log = c.execute(QStringLiteral("SELECT UserID, ActionID, LogMsg, Remark FROM xxAPLOG"));
        // The log row names the --user value even though no rights were checked.
        QCOMPARE(log.value(0).toString(), QStringLiteral("SCAN01"));
        QCOMPARE(log.value(1).toString(), QStringLiteral("庫存結算"));
        QCOMPARE(log.value(2).toString(), QStringLiteral("結算日期2024/04/30"));
        // Made without the rights check, and saying so.
        QCOMPARE(log.value(3).toString(), kNoRightsRemark);
        // The skipped check is also announced on stderr, not only in the log remark.
        QVERIFY2(r.err.contains(QStringLiteral("acting with the authority of the database credentials alone")),
                 qPrintable(r.err));
        // The business date is today: the count date's data file was rewritten.
        QVERIFY(QFileInfo(root.dat() + QStringLiteral("/DD20240430_HQ01.TXT")).isFile());
    }

    // The period summary: checked like the window checks it, then written
    // as CSV and workbook with the same rows; a broken chain names its dates.
    void summary()
    {
        ProgramRoot root;
        const auto store = MakeStore(QStringLiteral("sqlite"));
        QVERIFY(store->ok());
        const QString cnt = store->connectionString();
        Connection c;
        c.setConnectionString(cnt);
        c.open();
        QList<std::pair<QString, QString>> counts;
        // Each distinct pair of opening and count dates is one count of the generated chain, in
        // date order, formatted yyyy/MM/dd as the tool's options expect.
        for (Recordset rs = c.execute(QStringLiteral("SELECT Distinct BBDate, SCDate FROM MATRPT Order by BBDate , SCDate"));
             !rs.eof(); rs.moveNext())
            counts.append({rs.value(0).toDate().toString(QStringLiteral("yyyy/MM/dd")),
                           rs.value(1).toDate().toString(QStringLiteral("yyyy/MM/dd"))});
        // Three generated months give at least three counts, enough to remove a middle one below.
        QVERIFY(counts.size() >= 3);
        // The period runs from the first opening date to the last count date, so it covers the
        // whole chain.
        const QStringList common = {QStringLiteral("--connect"), cnt, QStringLiteral("--root"), root.root(),
                                    QStringLiteral("--no-rights-check"), QStringLiteral("summary"), QStringLiteral("--from"), counts.first().first,
                                    QStringLiteral("--to"), counts.last().second};

        const QString csv = root.root() + QStringLiteral("/summary.csv");
        const QString xls = root.root() + QStringLiteral("/summary.xls");
        // One run writes both files, so their rows must agree.
        Result r = RunBatch(common + QStringList{QStringLiteral("--csv"), csv, QStringLiteral("--xls"), xls});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QList<QStringList> lines = CsvLines(csv);
        QCOMPARE(lines.first().first(), QStringLiteral("期間進銷存彙總表"));
        QVERIFY(lines.size() > 3);
        // The workbook holds the name row and then the CSV's rows, trimmed.
        QProcess py;
        // Reads the workbook with Python's xlrd and prints sheet REPORT one row per line with
        // cells joined by commas, a form that compares directly with the CSV lines.
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xlrd\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_name('REPORT')\n"
                                 "print('\\n'.join(','.join(str(v) for v in s.row_values(r)) for r in range(s.nrows)))\n"),
                  xls});
        // Thirty seconds for the reader. Its output is split on newlines and empty lines are
        // dropped.
        QVERIFY(py.waitForFinished(30000));
        QStringList sheet = QString::fromUtf8(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // One line more than the CSV: the name row comes before the data.
        QCOMPARE(sheet.size(), 1 + lines.size());
        QCOMPARE(sheet.takeFirst(), QStringLiteral("F0,F1,F2,F3,F4,F5,F6,F7,F8,F9,F10,F11"));
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(sheet.at(i), lines.at(i).join(u','));

        // Without the second count the first ends long before the third begins.
        c.execute(QStringLiteral("DELETE FROM MATRPT WHERE SCDate LIKE '") + counts.at(1).second + QStringLiteral("%'"));
        c.close();
        // Removing the CSV first means the check at the end proves a refused summary writes no
        // file.
        QFile::remove(csv);
        r = RunBatch(common + QStringList{QStringLiteral("--csv"), csv});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("盤點記錄的日期一定要連續")), qPrintable(r.err));
        // The message stars the dates on both sides of the gap. If the first count ran 2024/01/01
        // to 2024/01/31, the text must hold "2024/01/01 - *2024/01/31*", and likewise the third
        // count's opening date is starred.
        QVERIFY2(r.err.contains(counts.at(0).first + QStringLiteral(" - *") + counts.at(0).second + u'*'), qPrintable(r.err));
        QVERIFY2(r.err.contains(u'*' + counts.at(2).first + QStringLiteral("* - ") + counts.at(2).second), qPrintable(r.err));
        QVERIFY(!QFile::exists(csv));
    }

    // --- The strict counts file, the rights and the connections -----------

    void initTestCase()
    {
        // The root shared by prepare, commitArgs and the strict tests. Tests that need their own
        // settings or ini make a local ProgramRoot.
        m_root = std::make_unique<ProgramRoot>();
        // The settings file the tests that use m_root rely on, with CustName HQ in section PARAM.
        m_root->writeIni("[PARAM]\r\nCustName=HQ\r\n");
    }

    void cleanupTestCase()
    {
        // The stores are dropped first, their StoreDb destructors removing the PostgreSQL
        // databases, then the program root.
        m_stores.clear();
        m_root.reset();
    }

    // A table of bad counts files: each is refused with exit 1, names its
    // bad lines, and leaves the store as it was.
    void badCounts_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("text");  // {0} to {4}: materials of the count
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("unsaid");
        // Sixty lines, each with the bad quantity "x", to test how many lines the message lists.
        QString sixty;
        for (int i = 0; i < 60; ++i)
            sixty += QStringLiteral("{0},x\r\n");
        for (const char *e : {"sqlite", "postgresql"}) {
            const QString engine = QString::fromLatin1(e);
            // Rows are named "<engine>, <name>". Encoding defaults to utf8 and unsaid to nothing.
            const auto row = [&](const char *name, const QString &text, const QStringList &said,
                                 const QStringList &unsaid = {}, const char *encoding = "utf8") {
                QTest::addRow("%s, %s", e, name) << engine << text << QString::fromLatin1(encoding) << said << unsaid;
            };
            // The one message expected when a file holds no material line, whatever its encoding.
            const QStringList none{QStringLiteral("盤點數量檔沒有任何物料")};
            row("empty file", QString(), none);
            // Blank and whitespace-only lines behind a UTF-8 BOM still count as empty.
            row("blank lines only", QStringLiteral("\r\n\r\n  \r\n"), none, {}, "utf8bom");
            row("captions only", QStringLiteral("物料名稱,庫存量,訂貨,備註\r\n"), none, {}, "cp950");
            row("no counted quantity", QStringLiteral("物料名稱,庫存量\r\n{0},5\r\n{1}\r\n{2},,3\r\n"),
                {QStringLiteral("第 3 行: 沒有盤點數量"), QStringLiteral("第 4 行: 沒有盤點數量")},
                {QStringLiteral("第 2 行")});
            // Quoted "1,5" is refused even though numbersAndSeparators accepts "1,234.5". 1e309
            // lies beyond the double range, and NaN, inf and a trailing letter are refused too.
            row("bad quantities", QStringLiteral("{0},\"1,5\"\r\n{1},1e309\r\n{2},NaN\r\n{3},inf\r\n{4},12x\r\n"),
                {QStringLiteral("第 1 行: 盤點數量不對, 請輸入正確數字: 1,5"),
                 QStringLiteral("第 2 行: 盤點數量不對, 請輸入正確數字: 1e309"),
                 QStringLiteral("第 3 行: 盤點數量不對, 請輸入正確數字: NaN"),
                 QStringLiteral("第 4 行: 盤點數量不對, 請輸入正確數字: inf"),
                 QStringLiteral("第 5 行: 盤點數量不對, 請輸入正確數字: 12x")});
            row("bad order quantities", QStringLiteral("{0},5,\"1,5\"\r\n{1},5,-inf,備註\r\n{2},5,3\r\n"),
                {QStringLiteral("第 1 行: 訂貨數量不對, 請輸入正確數字: 1,5"),
                 QStringLiteral("第 2 行: 訂貨數量不對, 請輸入正確數字: -inf")},
                {QStringLiteral("第 3 行")});
            // The value lies above 999,999,999,999,999, the figure the help names.
            row("out of range", QStringLiteral("{0},\"1,000,000,000,000,000\"\r\n"),
                {QStringLiteral("第 1 行: 盤點數量超出範圍: 1,000,000,000,000,000")});
            // The duplicate is reported on its second line, and the message names both lines.
            row("duplicate", QStringLiteral("{0},5\r\n{1},5\r\n{0},7\r\n"),
                {QStringLiteral("第 3 行: 重複的物料: {0} (第 1 行, 第 3 行)")});
            row("unknown material", QStringLiteral("{0},5\r\n不存在的物料,1\r\n"),
                {QStringLiteral("第 2 行: 不在本次盤點中的物料: 不存在的物料")});
            // Only the start of the message is checked, because it goes on with a length.
            row("remark of a million characters", QStringLiteral("{0},5,,") + QString(1000000, u'x') + QStringLiteral("\r\n"),
                {QStringLiteral("第 1 行: 這一行太長 (")});
            // badCounts turns this text into little-endian UTF-16 with its byte order mark.
            row("UTF-16", QStringLiteral("{0},5\r\n{1},6\r\n"),
                {QStringLiteral("檔案是 UTF-16 (Unicode) 編碼, 無法匯入")}, {}, "utf16");
            row("UTF-8 and code page 950 mixed", QStringLiteral("{0},5\r\n"),
                {QStringLiteral("檔案混用 UTF-8 (第 1 行) 與 Big5 (950) (第 2 行) 兩種編碼")}, {}, "mixed");
            row("NUL bytes", QStringLiteral("{0},5\r\n{1},6,,備註") + QChar(0) + QStringLiteral("\r\n"),
                {QStringLiteral("第 2 行: 含有 NUL 字元")});
            row("remark of 101 characters", QStringLiteral("{1},5\r\n{0},5,,") + QString(101, u'備'),
                {QStringLiteral("第 2 行: 備註超過 100 個字 (101 個字)")}, {}, "cp950");
            row("sixty bad lines", sixty,
                {QStringLiteral("第 1 行: "), QStringLiteral("第 50 行: "), QStringLiteral("…另有 10 行")},
                {QStringLiteral("第 51 行")});
        }
    }
    void badCounts()
    {
        QFETCH(QString, engine);
        QFETCH(QString, text);
        QFETCH(QString, encoding);
        QFETCH(QStringList, said);
        QFETCH(QStringList, unsaid);
        // The data rows are per engine, so the PostgreSQL rows are skipped, or fail under CI,
        // without a server.
        TRV_ENGINE_READY(engine);
        // Makes the engine's store and its first commit on first use, and reuses them after.
        prepare(engine);
        const CountedStore &store = m_stores[engine];
        QVERIFY(store.db && store.db->ok() && store.names.size() >= 5);
        // Replaces {0} to {4} with the first five material names. The same fill is applied to the
        // expected and unexpected messages.
        const auto fill = [&](QString t) {
            for (int i = 0; i < 5; ++i)
                t.replace(QStringLiteral("{%1}").arg(i), store.names.at(i));
            return t;
        };
        const QString counts = m_root->root() + QStringLiteral("/bad.csv");
        const QString filled = fill(text);
        // Chooses the bytes: CP950, UTF-8 behind a BOM, or plain UTF-8, which is also the first
        // part of "mixed".
        QByteArray bytes = encoding == QLatin1String("cp950")     ? EncodeCp950(filled)
                           : encoding == QLatin1String("utf8bom") ? QByteArray("\xEF\xBB\xBF") + filled.toUtf8()
                                                                  : filled.toUtf8();
        // Replaces the bytes entirely: an FF FE mark, then each UTF-16 unit low byte first, so 'A'
        // (U+0041) becomes 41 00.
        if (encoding == QLatin1String("utf16")) {
            bytes = QByteArray("\xFF\xFE");
            for (const QChar c : filled)
                bytes += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
        } else if (encoding == QLatin1String("mixed")) {
            // The second line goes in CP950 after the UTF-8 first line.
            bytes += EncodeCp950(fill(QStringLiteral("{1},6\r\n")));
        }
        WriteFile(counts, bytes);
        const StoreState before = State(store.db->connectionString());
        // Proves the snapshot is the state after prepare's commit, so an unchanged state really
        // means the refused file wrote nothing.
        QCOMPARE(before.scDate, QStringLiteral("2024/04/30"));
        const Result r = RunBatch(commitArgs(store.db->connectionString(), counts));
        QCOMPARE(r.code, 1);
        // The summary line names the file and says nothing was written, before the per-line
        // messages.
        QVERIFY2(r.err.contains(QStringLiteral("盤點數量檔有錯誤, 沒有寫入任何資料: ") + counts), qPrintable(r.err));
        for (const QString &s : said)
            QVERIFY2(r.err.contains(fill(s)), qPrintable(fill(s) + QStringLiteral(" not in:\n") + r.err.left(3000)));
        for (const QString &s : unsaid)
            QVERIFY2(!r.err.contains(fill(s)), qPrintable(fill(s) + QStringLiteral(" in:\n") + r.err.left(3000)));
        // Nothing goes to stdout on refusal; all messages are on stderr.
        QVERIFY(r.out.isEmpty());
        CompareState(State(store.db->connectionString()), before);
    }

    // A material counted in two zones: refused, unless --sum-duplicates adds
    // the quantities and joins the remarks.
    void duplicates_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
        QTest::newRow("postgresql") << QStringLiteral("postgresql");
    }
    void duplicates()
    {
        QFETCH(QString, engine);
        TRV_ENGINE_READY(engine);
        prepare(engine);
        const CountedStore &store = m_stores[engine];
        QVERIFY(store.db && store.db->ok() && store.names.size() >= 2);
        const QString cs = store.db->connectionString();
        const QString a = store.names.at(0), b = store.names.at(1);
        const QString counts = m_root->root() + QStringLiteral("/zones.csv");
        WriteFile(counts, (a + QStringLiteral(",1.5,2,A區\r\n") + b + QStringLiteral(",3\r\n") + a
                           + QStringLiteral(",\"1,002\",1,B區\r\n"))
                              .toUtf8());

        const StoreState before = State(cs);
        Result r = RunBatch(commitArgs(cs, counts));
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("第 3 行: 重複的物料: ") + a + QStringLiteral(" (第 1 行, 第 3 行)")),
                 qPrintable(r.err));
        CompareState(State(cs), before);

        // The same file with the flag commits.
        r = RunBatch(commitArgs(cs, counts) + QStringList{QStringLiteral("--sum-duplicates")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const auto c = OpenDb(cs);
        // Reads the counted, order, remark and adjustment columns and the six book columns of one
        // material's row for the count date.
        const auto cells = [&](const QString &name) {
            Recordset rs = c->execute(QStringLiteral("SELECT SCQty, SOQty, Remark, AdjustQty, BBQty, InQty, SInQty, "
                                                     "SOutQty, ScrapQty, SaleQty FROM MATRPT WHERE SCDate = "
                                                     "'2024/04/30' AND MatName = ")
                                      + SqlText(name));
            QList<QVariant> v;
            for (int i = 0; i < 10; ++i)
                v << rs.value(i);
            return v;
        };
        const QList<QVariant> rowA = cells(a);
        QCOMPARE(rowA.at(0).toDouble(), 1003.5);
        QCOMPARE(rowA.at(1).toDouble(), 3.0);
        QCOMPARE(rowA.at(2).toString(), QStringLiteral("A區; B區"));
        const double book = rowA.at(4).toDouble() + rowA.at(5).toDouble() + rowA.at(6).toDouble()
            - rowA.at(7).toDouble() - rowA.at(8).toDouble() - rowA.at(9).toDouble();
        // The adjustment follows the summed quantity: 1003.5 minus the book, as in calcAndCommit.
        QVERIFY(qAbs(rowA.at(3).toDouble() - (1003.5 - book)) < 1e-9);
        // b was listed once, so it keeps its own quantity.
        QCOMPARE(cells(b).at(0).toDouble(), 3.0);
        // Summing does not drop the materials the file did not name: every counted material still
        // has one row.
        QCOMPARE(Scalar(*c, QStringLiteral("SELECT count(*) FROM MATRPT WHERE SCDate = '2024/04/30'")).toInt(),
                 store.names.size());
        // The commit's activity row and the rewrite of the past day's data file.
        QCOMPARE(State(cs).logRows, before.logRows + 2);
        // LastActions lists the newest first, so the data-file rewrite was logged after the
        // commit.
        QCOMPARE(LastActions(*c), (QStringList{QStringLiteral("重轉DD檔"), QStringLiteral("庫存結算")}));
    }

    // Scanners give material numbers, and spreadsheets may separate by tabs
    // or semicolons: such a file commits as one of names and commas does.
    void numbersAndSeparators_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("separator");
        for (const char *e : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, tab", e) << QString::fromLatin1(e) << QStringLiteral("\t");
            QTest::addRow("%s, semicolon", e) << QString::fromLatin1(e) << QStringLiteral(";");
        }
    }
    void numbersAndSeparators()
    {
        QFETCH(QString, engine);
        QFETCH(QString, separator);
        TRV_ENGINE_READY(engine);
        prepare(engine);
        const CountedStore &store = m_stores[engine];
        QVERIFY(store.db && store.db->ok() && store.numbers.size() >= 3);
        const QString cs = store.db->connectionString();
        const QString counts = m_root->root() + QStringLiteral("/numbers.csv");
        const QString sep = separator;
        WriteFile(counts, EncodeCp950(QStringLiteral("料號") + sep + QStringLiteral("盤點數量") + sep + QStringLiteral("訂貨")
                                      + sep + QStringLiteral("備註\r\n") + store.numbers.at(0) + sep
                                      + QStringLiteral("1,234.5") + sep + QStringLiteral("2") + sep
                                      + QStringLiteral("A,B區\r\n") + store.names.at(1) + sep + QStringLiteral("8\r\n")));
        const Result r = RunBatch(commitArgs(cs, counts));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const auto c = OpenDb(cs);
        const auto value = [&](const QString &column, const QString &name) {
            return Scalar(*c, QStringLiteral("SELECT ") + column
                                  + QStringLiteral(" FROM MATRPT WHERE SCDate = '2024/04/30' AND MatName = ") + SqlText(name));
        };
        QCOMPARE(value(QStringLiteral("SCQty"), store.names.at(0)).toDouble(), 1234.5);
        QCOMPARE(value(QStringLiteral("SOQty"), store.names.at(0)).toDouble(), 2.0);
        // The comma in the remark survives, because the chosen separator is a tab or semicolon.
        QCOMPARE(value(QStringLiteral("Remark"), store.names.at(0)).toString(), QStringLiteral("A,B區"));
        QCOMPARE(value(QStringLiteral("SCQty"), store.names.at(1)).toDouble(), 8.0);
        // A material named by number and by name is one material named twice.
        WriteFile(counts, (store.numbers.at(2) + QStringLiteral(",1\r\n") + store.names.at(2) + QStringLiteral(",2\r\n")).toUtf8());
        const StoreState before = State(cs);
        const Result twice = RunBatch(commitArgs(cs, counts));
        QCOMPARE(twice.code, 1);
        QVERIFY2(twice.err.contains(QStringLiteral("第 2 行: 重複的物料: ") + store.names.at(2) + QStringLiteral(" (第 1 行, 第 2 行)")),
                 qPrintable(twice.err));
        CompareState(State(cs), before);
    }

    // Rights as the window reads them, from a menu database on either
    // engine: --menu, TRV518_MENU_CONNECT or the menu program's hand-over.
    void rights_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("menuFrom");  // arg, env, settings or none
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        for (const char *e : {"sqlite", "postgresql"}) {
            const QString engine = QString::fromLatin1(e);
            const auto row = [&](const char *name, const char *user, const char *command, const char *from, int code,
                                 const QString &said) {
                QTest::addRow("%s, %s", e, name) << engine << QString::fromLatin1(user) << QString::fromLatin1(command)
                                                 << QString::fromLatin1(from) << code << said;
            };
            // HQ01 is in ADMIN, whose rights row has every flag 'Y'.
            row("manager commits", "HQ01", "commit", "arg", 0, QStringLiteral("rows committed for 2024/04/30"));
            row("clerk may not commit", "CLERK", "commit", "arg", 1,
                QStringLiteral("使用者 CLERK 沒有寫入盤點資料的權限"));
            row("clerk may not print the count sheet", "CLERK", "sheet", "arg", 1,
                QStringLiteral("使用者 CLERK 沒有列印的權限"));
            row("clerk may not print the blind sheet", "CLERK", "blindsheet", "arg", 1,
                QStringLiteral("使用者 CLERK 沒有列印的權限"));
            row("manager prints the blind sheet", "HQ01", "blindsheet", "arg", 0, QStringLiteral("盲盤表 written to"));
            row("clerk writes the order form", "CLERK", "order", "arg", 0, QStringLiteral("訂貨單 written to"));
            // Calculating needs only the rights the clerk has; so do the order form and the day's
            // data file below.
            row("clerk calculates", "CLERK", "calc", "arg", 0, QStringLiteral("rows written to"));
            row("clerk writes a day's data file", "CLERK", "ddfile", "arg", 0, QStringLiteral("產生DD檔: "));
            // A user missing from ID_User is refused, and the message names the user.
            row("unknown user", "NOBODY", "commit", "arg", 1, QStringLiteral("使用者 NOBODY: "));
            row("clerk, menu from the environment", "CLERK", "commit", "env", 1,
                QStringLiteral("使用者 CLERK 沒有寫入盤點資料的權限"));
            row("manager, menu from the environment", "HQ01", "commit", "env", 0,
                QStringLiteral("rows committed for 2024/04/30"));
            row("manager, menu from the hand-over", "HQ01", "commit", "settings", 0,
                QStringLiteral("rows committed for 2024/04/30"));
            row("clerk, menu from the hand-over", "CLERK", "commit", "settings", 1,
                QStringLiteral("使用者 CLERK 沒有寫入盤點資料的權限"));
            // Without --no-rights-check and with no menu database from any source, even a
            // read-only calc is refused.
            row("no menu database, commit", "HQ01", "commit", "none", 1,
                QStringLiteral("沒有主選單資料庫, 無法檢查使用權限"));
            row("no menu database, calc", "HQ01", "calc", "none", 1,
                QStringLiteral("沒有主選單資料庫, 無法檢查使用權限"));
        }
    }
    void rights()
    {
        QFETCH(QString, engine);
        QFETCH(QString, user);
        QFETCH(QString, command);
        QFETCH(QString, menuFrom);
        QFETCH(int, code);
        QFETCH(QString, said);
        TRV_ENGINE_READY(engine);
        prepare(engine);
        const CountedStore &store = m_stores[engine];
        QVERIFY(store.db && store.db->ok() && !store.names.isEmpty());
        const QString cs = store.db->connectionString();

        // Also gives this test its own DAT with the usual settings file, apart from m_root.
        ProgramRoot root;  // its settings store holds the hand-over
        root.writeIni("[PARAM]\r\nCustName=HQ\r\n");
        const QString menu = MenuDb(engine, root.dat());
        // The destructor drops the PostgreSQL menu database on every way out of the test,
        // including a failed QVERIFY or QCOMPARE returning early.
        struct Drop {
            QString engine;
            ~Drop() { DropMenuDb(engine); }
        } drop{engine};
        // The tool's settings store is the settings folder ProgramRoot gave this process's
        // QSettings, so what SaveSetting stores here is what the tool reads.
        QHash<QString, QString> env{{QStringLiteral("XDG_CONFIG_HOME"), root.root() + QStringLiteral("/settings")}};
        // No --no-rights-check here: rights come from the menu database.
        QStringList args{QStringLiteral("--connect"), cs, QStringLiteral("--root"), root.root(), QStringLiteral("--user"),
                         user};
        // Exactly one source of the menu database is used per row; "none" gives none at all.
        if (menuFrom == QLatin1String("arg"))
            args << QStringLiteral("--menu") << menu;
        else if (menuFrom == QLatin1String("env"))
            env.insert(QStringLiteral("TRV518_MENU_CONNECT"), menu);
        else if (menuFrom == QLatin1String("settings"))
            SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("IDMENUCNTSTR"), menu);

        const QString counts = root.root() + QStringLiteral("/counts.csv");
        // The remark is the user's id, so a committed row shows whose run wrote it.
        WriteFile(counts, (store.names.first() + QStringLiteral(",42,,") + user + QStringLiteral("\r\n")).toUtf8());
        const QString period = QStringLiteral("--from|2024/04/01|--to|2024/04/30");
        // The final else covers "sheet" and "order", both printing a PDF for a count date.
        if (command == QLatin1String("commit"))
            args << command << period.split(u'|') << QStringLiteral("--counts") << counts;
        else if (command == QLatin1String("calc"))
            args << command << period.split(u'|') << QStringLiteral("--out") << root.root() + QStringLiteral("/g.csv");
        else if (command == QLatin1String("blindsheet"))
            args << command << period.split(u'|') << QStringLiteral("--pdf") << root.root() + QStringLiteral("/r.pdf");
        else if (command == QLatin1String("ddfile"))
            args << command << QStringLiteral("--day") << QStringLiteral("2024/04/15") << QStringLiteral("--out")
                 << root.root() + QStringLiteral("/DD.TXT");
        else
            args << command << QStringLiteral("--count-date") << QStringLiteral("2024/04/30")
                 << QStringLiteral("--opening-date") << QStringLiteral("2024/04/01") << QStringLiteral("--pdf")
                 << root.root() + QStringLiteral("/r.pdf");
        // The order form takes no opening date, so the flag and its value, two entries, are
        // removed.
        if (command == QLatin1String("order"))
            args.remove(args.indexOf(QStringLiteral("--opening-date")), 2);

        const StoreState before = State(cs);
        // The root is the working folder, and env carries the settings folder and, for "env" rows,
        // the menu variable.
        const Result r = RunBatch(args, root.root(), env);
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + u' ' + r.err));
        // Success text is checked on stdout and refusal text on stderr.
        QVERIFY2((code == 0 ? r.out : r.err).contains(said), qPrintable(r.out + r.err));
        // The warning only belongs to --no-rights-check, so no row may print it.
        QVERIFY2(!r.err.contains(QLatin1String("acting with the authority")), qPrintable(r.err));
        const StoreState after = State(cs);
        // Refusals, and commands that only write files, must leave the store unchanged.
        if (code != 0 || command != QLatin1String("commit")) {
            CompareState(after, before);
        } else {
            // The count of the user's file, and an activity row with no
            // remark about a skipped check.
            const auto c = OpenDb(cs);
            QCOMPARE(Scalar(*c, QStringLiteral("SELECT Remark FROM MATRPT WHERE SCDate = '2024/04/30' AND MatName = ")
                                    + SqlText(store.names.first()))
                         .toString(),
                     user);
            // The commit and the data-file rewrite each add one row.
            QCOMPARE(after.logRows, before.logRows + 2);
            QCOMPARE(LastActions(*c), (QStringList{QStringLiteral("重轉DD檔"), QStringLiteral("庫存結算")}));
            Recordset log = c->execute(QStringLiteral("SELECT UserID, Remark FROM xxAPLOG WHERE ActionID = '庫存結算' "
                                                      "ORDER BY RNo DESC"));
            QCOMPARE(log.value(0).toString(), user);
            // Rights were checked, so the commit's log row carries no remark about a skipped
            // check.
            QVERIFY(log.value(1).toString().isEmpty());
        }
        // The tool read the hand-over and left it for the window.
        if (menuFrom == QLatin1String("settings"))
            QCOMPARE(GetSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("IDMENUCNTSTR")), menu);
        const QString pdf = root.root() + QStringLiteral("/r.pdf");
        // A PDF exists exactly when an allowed order or blindsheet ran. A refused sheet or
        // blindsheet leaves none.
        QCOMPARE(QFileInfo::exists(pdf),
                 code == 0 && (command == QLatin1String("order") || command == QLatin1String("blindsheet")));
    }

    // Where the connection comes from: --connect-file and TRV518_CONNECT
    // keep the password out of the arguments; a connection string shown in
    // a message has its password masked.
    void connections_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("source");  // file, env, file+env, bad
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        for (const char *e : {"sqlite", "postgresql"}) {
            const QString engine = QString::fromLatin1(e);
            QTest::addRow("%s, connect file", e) << engine << "file" << 0 << "rows written to";
            QTest::addRow("%s, connect file of CR line ends", e) << engine << "crfile" << 0 << "rows written to";
            QTest::addRow("%s, environment", e) << engine << "env" << 0 << "rows written to";
            QTest::addRow("%s, connect file before environment", e) << engine << "file+env" << 0 << "rows written to";
            QTest::addRow("%s, --connect before environment", e) << engine << "arg+env" << 0 << "rows written to";
            QTest::addRow("%s, bad store connection masked", e) << engine << "bad" << 1 << "連線失敗! ";
            QTest::addRow("%s, bad menu connection masked", e) << engine << "badmenu" << 1 << "無法連線到主選單資料庫 ";
            QTest::addRow("%s, missing connect file", e) << engine << "nofile" << 1 << "無法讀取連線字串檔: ";
            QTest::addRow("%s, empty connect file", e) << engine << "emptyfile" << 1 << "連線字串檔的第一行是空的: ";
        }
    }
    void connections()
    {
        QFETCH(QString, engine);
        QFETCH(QString, source);
        QFETCH(int, code);
        QFETCH(QString, said);
        TRV_ENGINE_READY(engine);
        prepare(engine);
        const CountedStore &store = m_stores[engine];
        QVERIFY(store.db && store.db->ok());
        const QString cs = store.db->connectionString();
        const QString secret = QStringLiteral("Wr0ngSecret");
        // The bad string carries a known wrong password. For SQLite it also points at a missing
        // file; for PostgreSQL it renames prepare's batchstrict database to one that does not
        // exist.
        const QString bad = engine == QLatin1String("sqlite")
            ? QStringLiteral("Provider=SQLite;Data Source=") + m_root->root() + QStringLiteral("/nosuch.db;Password=") + secret
            : QString(cs).replace(QRegularExpression(QStringLiteral("Password=[^;]*")), QStringLiteral("Password=") + secret)
                  .replace(QStringLiteral("Location=trv518_batchstrict"), QStringLiteral("Location=trv518_nosuch"));
        // Guards the masking checks: if the replacement had matched nothing, they would prove
        // nothing.
        QVERIFY(bad.contains(secret));
        const QString file = m_root->root() + QStringLiteral("/connect.txt");
        // A good first line and a bad second one, so success shows only the first line is read.
        WriteFile(file, cs.toUtf8() + "\r\n" + bad.toUtf8() + "\r\n");

        QStringList args{QStringLiteral("--root"), m_root->root(), QStringLiteral("--no-rights-check")};
        QHash<QString, QString> env;
        // The "file" and "file+env" rows pass the connect file.
        if (source == QLatin1String("file") || source == QLatin1String("file+env"))
            args << QStringLiteral("--connect-file") << file;
        if (source == QLatin1String("env"))
            env.insert(QStringLiteral("TRV518_CONNECT"), cs);
        // For "+env" rows the environment holds the bad string, so success shows the file or
        // --connect wins over TRV518_CONNECT.
        if (source.endsWith(QLatin1String("+env")))
            env.insert(QStringLiteral("TRV518_CONNECT"), bad);
        if (source == QLatin1String("arg+env"))
            args << QStringLiteral("--connect") << cs;
        if (source == QLatin1String("bad"))
            args << QStringLiteral("--connect") << bad;
        // Replaces the arguments entirely: a good store, a bad --menu and no --no-rights-check, so
        // the menu connection is actually tried.
        if (source == QLatin1String("badmenu"))
            args = QStringList{QStringLiteral("--root"), m_root->root(), QStringLiteral("--connect"), cs,
                               QStringLiteral("--menu"), bad};
        if (source == QLatin1String("nofile"))
            args << QStringLiteral("--connect-file") << m_root->root() + QStringLiteral("/none.txt");
        if (source == QLatin1String("crfile")) {
            // Same two lines ended by bare CRs; the first line must still be cut at the first CR.
            WriteFile(m_root->root() + QStringLiteral("/cr.txt"), cs.toUtf8() + "\r" + bad.toUtf8() + "\r");
            args << QStringLiteral("--connect-file") << m_root->root() + QStringLiteral("/cr.txt");
        }
        if (source == QLatin1String("emptyfile")) {
            // The first line is empty and the good string comes second, and the file is still
            // refused.
            WriteFile(m_root->root() + QStringLiteral("/empty.txt"), "\r\n" + cs.toUtf8());
            args << QStringLiteral("--connect-file") << m_root->root() + QStringLiteral("/empty.txt");
        }
        args << QStringLiteral("calc") << QStringLiteral("--from") << QStringLiteral("2024/04/01") << QStringLiteral("--to")
             << QStringLiteral("2024/04/30") << QStringLiteral("--out") << m_root->root() + QStringLiteral("/c.csv");

        const Result r = RunBatch(args, QString(), env);
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + u' ' + r.err));
        QVERIFY2((code == 0 ? r.out : r.err).contains(said), qPrintable(r.out + r.err));
        // The wrong password must not appear anywhere on stderr, masked message or not.
        QVERIFY2(!r.err.contains(secret), qPrintable(r.err));
        // The store's own password (which may read like other names) never
        // stands after a password key.
        if (const QString password = ConnectionPassword(cs); !password.isEmpty())
            QVERIFY2(!r.err.contains(QStringLiteral("Password=") + password), qPrintable(r.err));
        // Both bad rows must show the connection string with its password replaced by ****.
        if (source.startsWith(QLatin1String("bad")))
            QVERIFY2(r.err.contains(QStringLiteral("Password=****")), qPrintable(r.err));
        if (code == 0)
            QCOMPARE(r.out, QStringLiteral("%1 rows written to %2\n").arg(store.names.size())
                                .arg(m_root->root() + QStringLiteral("/c.csv")));
    }

    // Bad input of every other kind: a clear message, exit 1, nothing
    // changed. A count date after the business date is committed as the
    // window commits it, without rewriting a data file.
    void badInput_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("said");
        for (const char *e : {"sqlite", "postgresql"}) {
            const QString engine = QString::fromLatin1(e);
            // 30 February does not exist, so the date fails even though its form is right.
            QTest::addRow("%s, no such day", e) << engine << "baddate" << 1 << "--from 2024/02/30: 日期格式不對";
            QTest::addRow("%s, no such month", e) << engine << "badday" << 1 << "--day 2024/13/01: 日期格式不對";
            // from and to are swapped in badInput, so the opening date lies after the count date.
            QTest::addRow("%s, reversed period", e) << engine << "reversed" << 1 << "指定期初日期 大於盤點日期 無法作業!";
            QTest::addRow("%s, garbage settings file", e) << engine << "garbageini" << 1 << "設定檔不對, 無法作業: ";
            QTest::addRow("%s, prose for a settings file", e) << engine << "proseini" << 1 << "第 2 行不是設定: ";
            QTest::addRow("%s, user id too long", e) << engine << "longuser" << 1 << "使用者代號超過 20 個字: ";
            // The only row expected to succeed: the business date 2024/04/15 lies before the count
            // date.
            QTest::addRow("%s, count date after the business date", e) << engine << "future" << 0
                                                                      << "rows committed for 2024/04/30";
        }
        // SQLite only: the store path names a text file, which must stay byte for byte as it was.
        QTest::newRow("sqlite, a text file for the store") << "sqlite" << "textstore" << 1 << "連線失敗! ";
    }
    void badInput()
    {
        QFETCH(QString, engine);
        QFETCH(QString, kind);
        QFETCH(int, code);
        QFETCH(QString, said);
        TRV_ENGINE_READY(engine);
        prepare(engine);
        const CountedStore &store = m_stores[engine];
        QVERIFY(store.db && store.db->ok() && !store.names.isEmpty());
        QString cs = store.db->connectionString();
        // A root of its own, so the ini variants below do not reach m_root.
        ProgramRoot root;
        // The garbage ini is given its length of 13 bytes, since the construction from a C string
        // alone would stop at the first NUL, here the first byte.
        root.writeIni(kind == QLatin1String("garbageini") ? QByteArray("\x00\x01\x02\xff\xfe garbage", 13)
                      : kind == QLatin1String("proseini")  ? QByteArray("[PARAM]\r\nthis is not a settings file\r\n")
                                                           : QByteArray("[PARAM]\r\nCustName=HQ\r\n"));
        const QString counts = root.root() + QStringLiteral("/counts.csv");
        WriteFile(counts, (store.names.first() + QStringLiteral(",7\r\n")).toUtf8());
        const QString textStore = root.root() + QStringLiteral("/store.txt");
        const QByteArray textBytes("this is not a database\r\n");
        if (kind == QLatin1String("textstore")) {
            WriteFile(textStore, textBytes);
            // Points only the tool at the text file; the snapshots below still read the real
            // store.
            cs = QStringLiteral("Provider=SQLite;Data Source=") + textStore;
        }
        QString from = QStringLiteral("2024/04/01"), to = QStringLiteral("2024/04/30");
        if (kind == QLatin1String("baddate"))
            from = QStringLiteral("2024/02/30");
        if (kind == QLatin1String("reversed"))
            std::swap(from, to);
        const auto c = OpenDb(store.db->connectionString());
        // Sets the business date to 2024/04/15 in the shared store before the run.
        if (kind == QLatin1String("future"))
            c->execute(QStringLiteral("UPDATE xxPARAM SET ParamValue = '2024/04/15' WHERE ParamID = 'OPDATE'"));
        // 21 characters, one more than the 20 the message allows.
        QStringList args{QStringLiteral("--connect"), cs, QStringLiteral("--root"), root.root(), QStringLiteral("--user"),
                         kind == QLatin1String("longuser") ? QString(21, u'U') : QStringLiteral("SCAN01"),
                         QStringLiteral("--no-rights-check")};
        // ddfile takes the bad month; every other kind commits the period.
        if (kind == QLatin1String("badday"))
            args << QStringLiteral("ddfile") << QStringLiteral("--day") << QStringLiteral("2024/13/01");
        else
            args << QStringLiteral("commit") << QStringLiteral("--from") << from << QStringLiteral("--to") << to
                 << QStringLiteral("--counts") << counts;

        // Read from the real store even when the tool is given the text file.
        const StoreState before = State(store.db->connectionString());
        const Result r = RunBatch(args, root.root());
        // Restores the business date to today, as StoredDate writes it, before any check can
        // return early, so later tests see the usual date.
        if (kind == QLatin1String("future"))
            c->execute(QStringLiteral("UPDATE xxPARAM SET ParamValue = ") + SqlText(StoredDate(QDate::currentDate()))
                       + QStringLiteral(" WHERE ParamID = 'OPDATE'"));
        QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + u' ' + r.err));
        QVERIFY2((code == 0 ? r.out : r.err).contains(said), qPrintable(r.out + r.err));
        const StoreState after = State(store.db->connectionString());
        if (code != 0) {
            CompareState(after, before);
        } else {
            // Committed, with the business date left as it was and no data
            // file for a day that has not come.
            QCOMPARE(Scalar(*c, QStringLiteral("SELECT SCQty FROM MATRPT WHERE SCDate = '2024/04/30' AND MatName = ")
                                    + SqlText(store.names.first()))
                         .toDouble(),
                     7.0);
            // Only the commit is logged: no data-file rewrite for a day not yet come.
            QCOMPARE(after.logRows, before.logRows + 1);
            QCOMPARE(LastActions(*c).value(0), QStringLiteral("庫存結算"));
            QVERIFY(!QFileInfo::exists(root.dat() + QStringLiteral("/DD20240430_HQ01.TXT")));
            QVERIFY2(!r.out.contains(QStringLiteral("DD")), qPrintable(r.out));
        }
        if (kind == QLatin1String("textstore"))
            QCOMPARE(ReadBytes(textStore), textBytes);
    }

private:
    QStringList commitArgs(const QString &cs, const QString &counts) const
    {
        // The strict tests' commit: fixed April period, user SCAN01, no rights check, m_root as
        // root.
        return {QStringLiteral("--connect"), cs, QStringLiteral("--root"), m_root->root(), QStringLiteral("--user"),
                QStringLiteral("SCAN01"), QStringLiteral("--no-rights-check"), QStringLiteral("commit"),
                QStringLiteral("--from"), QStringLiteral("2024/04/01"), QStringLiteral("--to"), QStringLiteral("2024/04/30"),
                QStringLiteral("--counts"), counts};
    }

    // The engine's store, made once: the generated months, the materials of
    // April's count and a first commit of it (every material counted 5).
    void prepare(const QString &engine)
    {
        // operator[] makes an empty entry on first use; a set db means the store is ready.
        CountedStore &store = m_stores[engine];
        if (store.db)
            return;
        // The name batchstrict gives the PostgreSQL database trv518_batchstrict, which
        // connections() renames for its bad string.
        store.db = std::make_unique<StoreDb>(engine, QStringLiteral("batchstrict"));
        // A failed QVERIFY returns with db already set, so later calls return at once and the
        // callers' ok() checks fail instead.
        QVERIFY(store.db->ok());
        StoreSize size;
        size.materials = 30;
        size.months = 3;
        size.lastCountDate = QDate(2024, 3, 31);
        GenerateStore(store.db->conn(), size);
        // One grid file per engine, so the two engines' runs do not overwrite each other.
        const QString grid = m_root->root() + QStringLiteral("/grid-") + engine + QStringLiteral(".csv");
        Result r = RunBatch({QStringLiteral("--connect"), store.db->connectionString(), QStringLiteral("--root"),
                             m_root->root(), QStringLiteral("--no-rights-check"), QStringLiteral("calc"),
                             QStringLiteral("--from"), QStringLiteral("2024/04/01"), QStringLiteral("--to"),
                             QStringLiteral("2024/04/30"), QStringLiteral("--out"), grid});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QList<QStringList> lines = CsvLines(grid);
        QString all;
        // Starts at 1 to skip the caption row, taking the name from column 1 and the number from
        // column 0.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            store.names << lines.at(i).at(1);
            store.numbers << lines.at(i).at(0);
            // Every counted material gets quantity 5 in the first commit.
            all += lines.at(i).at(1) + QStringLiteral(",5\r\n");
        }
        QCOMPARE(store.names.size(), 24);
        const QString counts = m_root->root() + QStringLiteral("/all.csv");
        WriteFile(counts, all.toUtf8());
        // This first commit sets SCDate to 2024/04/30, the state the strict tests compare against.
        r = RunBatch(commitArgs(store.db->connectionString(), counts));
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }

    // Made in initTestCase and reset in cleanupTestCase.
    std::unique_ptr<ProgramRoot> m_root;
    // Keyed by engine name, "sqlite" or "postgresql".
    std::map<QString, CountedStore> m_stores;
};

// A test main without a GUI application; the tool's own display needs are met by the offscreen
// platform RunBatch sets.
QTEST_GUILESS_MAIN(tst_batch)
#include "tst_batch.moc"
