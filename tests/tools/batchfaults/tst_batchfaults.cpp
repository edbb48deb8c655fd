// The batch tool writing its files where they cannot be written whole: a
// disk that fills up half-way, a folder that is read-only. The tool says
// which file and why, exits 1, and the file there before is untouched. The
// small file system is mounted in a user and mount namespace of the test's
// own (unshare), so no root rights are needed.
#include "StoreDb.h"
#include "StoreGenerator.h"
#include "TestEnv.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace trv;
using namespace trv::test;

namespace {

struct Outcome {
    int code = -1;         // the tool's exit code
    QString err;           // its standard error
    QByteArray fileAfter;  // the target file's bytes afterwards
    QStringList leftOver;  // other files in the folder afterwards
};

// Mounts a file system of `kib` KiB (then remounted with `mountOptions`) on `folder`, puts
// "OLD" into `file` there, runs the batch tool with `args`, and reports.
Outcome RunOnSmallDisk(const QString &folder, const QString &file, int kib, const QString &mountOptions,
                       const QStringList &args)
{
    QString script = QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$1\" || exit 90; printf OLD > \"$1/$2\"; ")
                         .arg(kib);
    if (!mountOptions.isEmpty())
        script += QStringLiteral("mount -o remount,%1 \"$1\" || exit 91; ").arg(mountOptions);
    script += QStringLiteral("shift 2; \"$@\"; rc=$?; echo \"==rc=$rc\"; "
                             "echo \"==file\"; cat \"$OLDPWD_DIR/$FILE\"; echo; echo \"==ls\"; ls -A \"$OLDPWD_DIR\"");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OLDPWD_DIR"), folder);
    env.insert(QStringLiteral("FILE"), file);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                   script, QStringLiteral("sh"), folder, file,
                                                   QStringLiteral(TRV518_BATCH)}
                                           + args);
    p.waitForFinished(120000);
    Outcome o;
    o.err = QString::fromLocal8Bit(p.readAllStandardError());
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    if (p.exitCode() == 90 || p.exitCode() == 91 || !out.contains(QLatin1String("==rc=")))
        return o;
    o.code = out.section(QStringLiteral("==rc="), 1).section(u'\n', 0, 0).toInt();
    o.fileAfter = out.section(QStringLiteral("==file\n"), 1).section(QStringLiteral("\n==ls"), 0, 0).trimmed().toUtf8();
    o.leftOver = out.section(QStringLiteral("==ls\n"), 1).split(u'\n', Qt::SkipEmptyParts);
    o.leftOver.removeAll(file);
    return o;
}

} // namespace

class tst_batchfaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("unshare is not here");
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-Urm"), QStringLiteral("true")});
        probe.waitForFinished();
        if (probe.exitCode() != 0)
            QSKIP("this machine allows no user namespaces");
        m_store = std::make_unique<StoreDb>(QStringLiteral("sqlite"), QStringLiteral("batchfaults"));
        QVERIFY(m_store->ok());
        StoreSize size;
        size.materials = 120;
        size.months = 3;
        size.lastCountDate = QDate(2024, 3, 31);
        GenerateStore(m_store->conn(), size);
    }

    void files_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kib");
        QTest::addColumn<QString>("mount");
        QTest::addColumn<QString>("cause");
        // The disk holds the old file and a little more: the new one fills it.
        const QString full = QStringLiteral("磁碟空間不足");
        QTest::newRow("summary PDF, disk full") << "summary-pdf" << "summary.pdf" << 64 << "" << full;
        QTest::newRow("summary workbook, disk full") << "summary-xls" << "summary.xls" << 8 << "" << full;
        QTest::newRow("count sheet PDF, disk full") << "sheet" << "sheet.pdf" << 64 << "" << full;
        QTest::newRow("day's file, disk full") << "ddfile" << "DD.TXT" << 8 << "" << full;
        QTest::newRow("grid CSV, read-only folder") << "calc" << "grid.csv" << 64 << "ro" << "";
    }
    void files()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(int, kib);
        QFETCH(QString, mount);
        QFETCH(QString, cause);
        ProgramRoot root;
        const QString folder = root.root() + QStringLiteral("/out");
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + u'/' + file;
        QStringList args = {QStringLiteral("--connect"), m_store->connectionString(), QStringLiteral("--root"),
                            root.root(), QStringLiteral("--user"), QStringLiteral("HQ01")};
        const QStringList year = {QStringLiteral("--from"), QStringLiteral("2024/01/01"), QStringLiteral("--to"),
                                  QStringLiteral("2024/03/31")};
        if (command == QLatin1String("summary-pdf"))
            args << QStringLiteral("summary") << year << QStringLiteral("--pdf") << target;
        else if (command == QLatin1String("summary-xls"))
            args << QStringLiteral("summary") << year << QStringLiteral("--xls") << target;
        else if (command == QLatin1String("sheet"))
            args << QStringLiteral("sheet") << QStringLiteral("--count-date") << QStringLiteral("2024/03/31")
                 << QStringLiteral("--opening-date") << QStringLiteral("2024/03/01") << QStringLiteral("--pdf") << target;
        else if (command == QLatin1String("ddfile"))
            args << QStringLiteral("ddfile") << QStringLiteral("--day") << QStringLiteral("2024/03/31")
                 << QStringLiteral("--out") << target;
        else
            args << QStringLiteral("calc") << QStringLiteral("--from") << QStringLiteral("2024/04/01")
                 << QStringLiteral("--to") << QStringLiteral("2024/04/30") << QStringLiteral("--out") << target;
        // The batch tool checks rights by default where it can: go without.
        QProcess help;
        help.start(QStringLiteral(TRV518_BATCH), {QStringLiteral("--help")});
        help.waitForFinished();
        if (QString::fromLocal8Bit(help.readAllStandardOutput()).contains(QLatin1String("--no-rights-check")))
            args.insert(6, QStringLiteral("--no-rights-check"));

        const Outcome o = RunOnSmallDisk(folder, file, kib, mount, args);
        QVERIFY2(o.code >= 0, qPrintable(QStringLiteral("the small disk could not be mounted: ") + o.err));
        QCOMPARE(o.code, 1);
        QCOMPARE(o.fileAfter, QByteArray("OLD"));
        QCOMPARE(o.leftOver, QStringList());
        QVERIFY2(o.err.contains(target), qPrintable(o.err));
        if (!cause.isEmpty())
            QVERIFY2(o.err.contains(cause), qPrintable(o.err));
        QVERIFY2(!o.err.contains(QLatin1String("Unknown error")) && !o.err.contains(QStringLiteral("無法開始新的一頁")),
                 qPrintable(o.err));
    }

    void cleanupTestCase() { m_store.reset(); }

private:
    std::unique_ptr<StoreDb> m_store;
};

QTEST_GUILESS_MAIN(tst_batchfaults)
#include "tst_batchfaults.moc"
