// The batch tool as scripts use it: its exit codes, the grid it writes and
// the count it commits, on a generated SQLite store and on PostgreSQL.
#include "StoreGenerator.h"
#include "StoreDb.h"
#include "TestEnv.h"
#include "db/Connection.h"
#include "base/Cp950.h"

#include <QProcess>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

struct Result {
    int code = -1;
    QString out, err;
};

Result RunBatch(const QStringList &args, const QString &workingFolder = QString())
{
    QProcess p;
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TRV518_BATCH), args);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// A small generated store: 30 materials, three months ending 2024/03/31,
// in a SQLite file or a PostgreSQL database of its own.
std::unique_ptr<StoreDb> MakeStore(const QString &engine)
{
    auto db = std::make_unique<StoreDb>(engine, QStringLiteral("batch"));
    if (db->ok()) {
        StoreSize size;
        size.materials = 30;
        size.months = 3;
        size.lastCountDate = QDate(2024, 3, 31);
        GenerateStore(db->conn(), size);
    }
    return db;
}

QList<QStringList> CsvLines(const QString &path)
{
    QList<QStringList> out;
    const QString text = DecodeCp950(ReadBytes(path));
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.split(u',');
    return out;
}

} // namespace

class tst_batch : public QObject {
    Q_OBJECT
private slots:
    void usage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no command") << QStringList{};
        QTest::newRow("unknown command") << QStringList{QStringLiteral("print")};
        QTest::newRow("calc without out") << QStringList{QStringLiteral("calc"), QStringLiteral("--from"),
                                                         QStringLiteral("2024/03/01"), QStringLiteral("--to"),
                                                         QStringLiteral("2024/03/31")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("calc"), QStringLiteral("--when"), QStringLiteral("x")};
    }
    void usage()
    {
        QFETCH(QStringList, args);
        const Result r = RunBatch(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("usage: trv518-batch")));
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
        if (engine != QLatin1String("sqlite"))
            TRV_REQUIRE_PG();
        ProgramRoot root;
        const auto store = MakeStore(engine);
        QVERIFY(store->ok());
        const QString cnt = store->connectionString();
        const QStringList common = {QStringLiteral("--connect"), cnt, QStringLiteral("--root"), root.root(),
                                    QStringLiteral("--user"), QStringLiteral("SCAN01")};
        const QStringList period = {QStringLiteral("--from"), QStringLiteral("2024/04/01"), QStringLiteral("--to"),
                                    QStringLiteral("2024/04/30")};

        // The grid as the window exports it: captions, then one row per
        // counted material (the "PM" ones never), columns 1 to 12. A file
        // name without a folder is the caller's working folder's.
        const QString grid = root.root() + QStringLiteral("/grid.csv");
        Result r = RunBatch(common + QStringList{QStringLiteral("calc")} + period
                                + QStringList{QStringLiteral("--out"), QStringLiteral("grid.csv")},
                            root.root());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QList<QStringList> lines = CsvLines(grid);
        QCOMPARE(lines.first().first(), QStringLiteral("料號"));
        QCOMPARE(lines.first().size(), 12);
        QCOMPARE(lines.size(), 1 + 24);  // 30 materials, every fifth "PM"
        const QStringList first = lines.at(1);
        const QString name = first.at(1);

        // Unknown and duplicate materials are refused by name; nothing is stored.
        const QString counts = root.root() + QStringLiteral("/counts.csv");
        QFile f(counts);
        QVERIFY(f.open(QIODevice::WriteOnly));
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
        QCOMPARE(c.execute(thisCount).value(0).toInt(), 0);

        // A good file commits the whole period, the counted row as typed.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("\xEF\xBB\xBF") + (name + QStringLiteral(",12.5,3,盤點OK\r\n")).toUtf8());
        f.close();
        r = RunBatch(common + QStringList{QStringLiteral("commit")} + period + QStringList{QStringLiteral("--counts"), counts});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(c.execute(thisCount).value(0).toInt(), 24);
        Recordset row = c.execute(QStringLiteral("SELECT SCQty, SOQty, Remark, AdjustQty, BBQty, InQty, SInQty, SOutQty, "
                                                 "ScrapQty, SaleQty FROM MATRPT WHERE SCDate = '2024/04/30' AND MatName = ")
                                  + QStringLiteral("'") + QString(name).replace(u'\'', QStringLiteral("''")) + u'\'');
        QCOMPARE(row.value(0).toDouble(), 12.5);
        QCOMPARE(row.value(1).toDouble(), 3.0);
        QCOMPARE(row.value(2).toString(), QStringLiteral("盤點OK"));
        const double book = row.value(4).toDouble() + row.value(5).toDouble() + row.value(6).toDouble()
            - row.value(7).toDouble() - row.value(8).toDouble() - row.value(9).toDouble();
        QVERIFY(qAbs(row.value(3).toDouble() - (12.5 - book)) < 1e-9);
        QCOMPARE(c.execute(QStringLiteral("SELECT ParamValue FROM xxPARAM WHERE ParamID = 'SCDate'")).value(0).toString(),
                 QStringLiteral("2024/04/30"));
        Recordset log = c.execute(QStringLiteral("SELECT UserID, ActionID, LogMsg FROM xxAPLOG"));
        QCOMPARE(log.value(0).toString(), QStringLiteral("SCAN01"));
        QCOMPARE(log.value(1).toString(), QStringLiteral("庫存結算"));
        QCOMPARE(log.value(2).toString(), QStringLiteral("結算日期2024/04/30"));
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
        for (Recordset rs = c.execute(QStringLiteral("SELECT Distinct BBDate, SCDate FROM MATRPT Order by BBDate , SCDate"));
             !rs.eof(); rs.moveNext())
            counts.append({rs.value(0).toDate().toString(QStringLiteral("yyyy/MM/dd")),
                           rs.value(1).toDate().toString(QStringLiteral("yyyy/MM/dd"))});
        QVERIFY(counts.size() >= 3);
        const QStringList common = {QStringLiteral("--connect"), cnt, QStringLiteral("--root"), root.root(),
                                    QStringLiteral("summary"), QStringLiteral("--from"), counts.first().first,
                                    QStringLiteral("--to"), counts.last().second};

        const QString csv = root.root() + QStringLiteral("/summary.csv");
        const QString xls = root.root() + QStringLiteral("/summary.xls");
        Result r = RunBatch(common + QStringList{QStringLiteral("--csv"), csv, QStringLiteral("--xls"), xls});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QList<QStringList> lines = CsvLines(csv);
        QCOMPARE(lines.first().first(), QStringLiteral("期間進銷存彙總表"));
        QVERIFY(lines.size() > 3);
        // The workbook holds the name row and then the CSV's rows, trimmed.
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xlrd\n"
                                 "s = xlrd.open_workbook(sys.argv[1]).sheet_by_name('REPORT')\n"
                                 "print('\\n'.join(','.join(str(v) for v in s.row_values(r)) for r in range(s.nrows)))\n"),
                  xls});
        QVERIFY(py.waitForFinished(30000));
        QStringList sheet = QString::fromUtf8(py.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(sheet.size(), 1 + lines.size());
        QCOMPARE(sheet.takeFirst(), QStringLiteral("F0,F1,F2,F3,F4,F5,F6,F7,F8,F9,F10,F11"));
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(sheet.at(i), lines.at(i).join(u','));

        // Without the second count the first ends long before the third begins.
        c.execute(QStringLiteral("DELETE FROM MATRPT WHERE SCDate LIKE '") + counts.at(1).second + QStringLiteral("%'"));
        c.close();
        QFile::remove(csv);
        r = RunBatch(common + QStringList{QStringLiteral("--csv"), csv});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("盤點記錄的日期一定要連續")), qPrintable(r.err));
        QVERIFY2(r.err.contains(counts.at(0).first + QStringLiteral(" - *") + counts.at(0).second + u'*'), qPrintable(r.err));
        QVERIFY2(r.err.contains(u'*' + counts.at(2).first + QStringLiteral("* - ") + counts.at(2).second), qPrintable(r.err));
        QVERIFY(!QFile::exists(csv));
    }
};

QTEST_GUILESS_MAIN(tst_batch)
#include "tst_batch.moc"
