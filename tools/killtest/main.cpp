// trv518-killtest: starts `trv518-batch commit` on a generated store and
// kills it (SIGKILL) at a random moment, again and again, on SQLite and on
// the PostgreSQL server of TRV518_PG_* (scripts/pg-start.sh). After every
// kill it checks what a clerk relies on:
//   - the count of the date is either the one before or the new one, whole:
//     never a part of it, never rows of both;
//   - the last count date (SCDate) and the activity row "庫存結算" go with it;
//   - the day's data file is absent, or whole (every line ended, its count
//     section holding all the rows of one of the two counts).
//
//   trv518-killtest [--rounds N] [--engines sqlite,postgresql] [--materials M] [--seed S]
//
// Exit codes: 0 every round held, 1 a round broke one of the rules (said on
// standard error), 2 usage or set-up failure.
#include "PgServer.h"
#include "StoreGenerator.h"
#include "base/AppError.h"
#include "base/Cp950.h"
#include "base/Csv.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <signal.h>

using namespace trv;

namespace {

const QString kFrom = QStringLiteral("2024/04/01");
const QString kTo = QStringLiteral("2024/04/30");
const QString kDDName = QStringLiteral("DD20240430_HQ01.TXT");

void Say(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

struct Store {
    QString engine;
    QString connect;
    QString pgName;
    std::shared_ptr<Connection> conn;
};

std::shared_ptr<Connection> Open(const QString &cs)
{
    auto c = std::make_shared<Connection>();
    c->setConnectionString(cs);
    c->open();
    return c;
}

Store MakeStore(const QString &engine, const QString &folder, int materials)
{
    Store s;
    s.engine = engine;
    if (engine == QLatin1String("sqlite")) {
        const QString file = folder + QStringLiteral("/store.db");
        CreateSQLiteFile(file);
        s.connect = QStringLiteral("Provider=SQLite;Data Source=") + file;
    } else {
        s.pgName = QStringLiteral("trv518_killtest");
        test::CreatePgDatabase(s.pgName);
        s.connect = test::PgDatabaseString(s.pgName);
    }
    s.conn = Open(s.connect);
    SetDBType(s.conn.get());
    CreateStoreSchema(*s.conn);
    StoreSize size;
    size.materials = materials;
    size.months = 3;
    size.lastCountDate = QDate(2024, 3, 31);
    GenerateStore(*s.conn, size);
    // The count date lies before the business date: a commit writes the
    // day's file again.
    for (const auto &[id, value] : {std::pair{QStringLiteral("OPDATE"), QStringLiteral("2024/05/02")},
                                    std::pair{QStringLiteral("StoreID"), QStringLiteral("HQ01")}}) {
        s.conn->execute(QStringLiteral("DELETE FROM xxPARAM WHERE ParamID = ") + QuotStr(id));
        s.conn->execute(QStringLiteral("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES (%1, %2)")
                            .arg(QuotStr(id), QuotStr(value)));
    }
    return s;
}

QVariant Scalar(Connection &c, const QString &sql)
{
    Recordset rs = c.execute(sql);
    const QVariant v = rs.eof() ? QVariant() : rs.value(0);
    rs.close();
    return v;
}

// The counted quantity of every material of the count, by name.
QMap<QString, double> StoredCount(Connection &c)
{
    QMap<QString, double> out;
    Recordset rs = c.execute(QStringLiteral("SELECT MatName, SCQty FROM MATRPT WHERE SCDate = ") + QuotDate(kTo)
                             + QStringLiteral(" AND StoreID = 'TRV'"));
    for (; !rs.eof(); rs.moveNext())
        out.insert(rs.value(0).toString(), rs.value(1).toDouble());
    rs.close();
    return out;
}

// A counts file giving every material of the count `value` (plus its index,
// so that two rounds' counts differ in every row).
void WriteCounts(const QString &path, const QStringList &names, int value)
{
    QString text;
    for (int i = 0; i < names.size(); ++i)
        text += u'"' + QString(names.at(i)).replace(u'"', QStringLiteral("\"\"")) + QStringLiteral("\",")
            + QString::number(value + i) + QStringLiteral("\r\n");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
}

// The flags that let the batch tool commit without a menu database, when
// it checks rights by default.
QStringList NoRightsCheck()
{
    QProcess p;
    p.start(QStringLiteral(TRV518_BATCH), {QStringLiteral("--help")});
    p.waitForFinished(-1);
    if (QString::fromLocal8Bit(p.readAllStandardOutput()).contains(QLatin1String("--no-rights-check")))
        return {QStringLiteral("--no-rights-check")};
    return {};
}

// What the day's file holds: nothing, or the number of count rows in it
// (-1 when the file is not whole).
int DDCountRows(const QString &path)
{
    QFile f(path);
    if (!f.exists())
        return 0;
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        return 0;
    if (!bytes.endsWith("\r\n"))
        return -1;
    const QList<QByteArray> lines = bytes.split('\n');
    int rows = 0;
    bool inCount = false;
    for (const QByteArray &line : lines) {
        if (line.startsWith("TABLECSV_")) {
            inCount = line.startsWith("TABLECSV_MATRPT\r");
            continue;
        }
        if (inCount && line.startsWith("'TRV','2024/04/30"))
            ++rows;
    }
    return rows;
}

int Run(const QString &engine, int rounds, int materials, QRandomGenerator &random)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    for (const char *sub : {"bin", "DAT", "LOG"})
        QDir(root).mkpath(QLatin1String(sub));
    Store store = MakeStore(engine, root, materials);

    // The materials the calculation counts, as an uninterrupted calculation gives them.
    QStringList names;
    {
        QProcess p;
        p.start(QStringLiteral(TRV518_BATCH),
                QStringList{QStringLiteral("--connect"), store.connect, QStringLiteral("--root"), root,
                            QStringLiteral("--user"), QStringLiteral("KILLTEST")}
                    + NoRightsCheck()
                    + QStringList{QStringLiteral("calc"), QStringLiteral("--from"), kFrom, QStringLiteral("--to"), kTo,
                                  QStringLiteral("--out"), root + QStringLiteral("/grid.csv")});
        p.waitForFinished(-1);
        if (p.exitCode() != 0) {
            Say(QStringLiteral("killtest: the calculation failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
            return 2;
        }
        QFile grid(root + QStringLiteral("/grid.csv"));
        grid.open(QIODevice::ReadOnly);
        // The grid as the window exports it: captions, then columns 1 on
        // (material number, name, ...).
        const QList<QStringList> rows = ParseCsv(DecodeCp950(grid.readAll()));
        for (qsizetype i = 1; i < rows.size(); ++i)
            names << rows.at(i).value(1).trimmed();
    }

    const QString counts = root + QStringLiteral("/counts.csv");
    const QString dd = root + QStringLiteral("/DAT/") + kDDName;
    const QStringList common = QStringList{QStringLiteral("--connect"), store.connect, QStringLiteral("--root"), root,
                                           QStringLiteral("--user"), QStringLiteral("KILLTEST")}
        + NoRightsCheck()
        + QStringList{QStringLiteral("commit"), QStringLiteral("--from"), kFrom, QStringLiteral("--to"), kTo,
                      QStringLiteral("--counts"), counts};

    // An uninterrupted commit gives the time over which the kills spread.
    WriteCounts(counts, names, 1000);
    QElapsedTimer clock;
    clock.start();
    {
        QProcess p;
        p.start(QStringLiteral(TRV518_BATCH), common);
        p.waitForFinished(-1);
        if (p.exitCode() != 0) {
            Say(QStringLiteral("killtest: an uninterrupted commit failed: ")
                + QString::fromLocal8Bit(p.readAllStandardError()));
            return 2;
        }
    }
    const qint64 span = std::max<qint64>(clock.elapsed(), 50);

    int landed = 1;      // commits that are in the store
    int killedLate = 0;  // kills after the commit had landed
    int broken = 0;
    QMap<QString, double> before = StoredCount(*store.conn);
    for (int round = 1; round <= rounds; ++round) {
        const int value = 2000 + round * 1000;
        WriteCounts(counts, names, value);
        const QString scBefore =
            Scalar(*store.conn, QStringLiteral("SELECT ParamValue FROM xxPARAM WHERE ParamID = 'SCDate'")).toString();
        const int logBefore =
            Scalar(*store.conn, QStringLiteral("SELECT count(*) FROM xxAPLOG WHERE ActionID = '庫存結算'")).toInt();

        QProcess p;
        p.start(QStringLiteral(TRV518_BATCH), common);
        p.waitForStarted();
        const qint64 wait = qint64(random.bounded(quint32(span * 11 / 10 + 1)));
        if (!p.waitForFinished(int(wait)))
            ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(-1);
        const bool finished = p.exitStatus() == QProcess::NormalExit;

        // The server sees the killed connection go; give it a moment.
        if (engine != QLatin1String("sqlite"))
            QThread::msleep(50);
        const QMap<QString, double> after = StoredCount(*store.conn);
        const QString scAfter =
            Scalar(*store.conn, QStringLiteral("SELECT ParamValue FROM xxPARAM WHERE ParamID = 'SCDate'")).toString();
        const int logAfter =
            Scalar(*store.conn, QStringLiteral("SELECT count(*) FROM xxAPLOG WHERE ActionID = '庫存結算'")).toInt();

        QMap<QString, double> expected;
        for (int i = 0; i < names.size(); ++i)
            expected.insert(names.at(i), value + i);
        const bool isNew = after == expected;
        const bool isOld = after == before;
        QStringList faults;
        if (!isNew && !isOld)
            faults << QStringLiteral("the count is neither the old one nor the new one (%1 rows)").arg(after.size());
        if (isNew && !isOld) {
            if (scAfter != kTo)
                faults << QStringLiteral("the new count is stored but SCDate is %1").arg(scAfter);
            if (logAfter != logBefore + 1)
                faults << QStringLiteral("the new count is stored with %1 activity rows").arg(logAfter - logBefore);
        } else if (isOld && !isNew) {
            if (scAfter != scBefore)
                faults << QStringLiteral("SCDate moved without the count");
            if (logAfter != logBefore)
                faults << QStringLiteral("an activity row without the count");
        }
        if (finished && p.exitCode() == 0 && !isNew)
            faults << QStringLiteral("the tool said done but the count is not stored");
        const int ddRows = DDCountRows(dd);
        if (ddRows != 0 && ddRows != names.size())
            faults << QStringLiteral("the day's file is cut (%1 count rows)").arg(ddRows);

        if (isNew && !isOld) {
            ++landed;
            if (!finished)
                ++killedLate;
        }
        if (!faults.isEmpty()) {
            ++broken;
            Say(QStringLiteral("killtest: %1 round %2 (killed after %3 ms): %4")
                    .arg(engine).arg(round).arg(wait).arg(faults.join(QStringLiteral("; "))));
        }
        before = after;
    }
    Say(QStringLiteral("killtest: %1: %2 rounds, %3 commits landed (%4 of them killed afterwards, in the day's "
                       "file), %5 broken; an uninterrupted commit takes %6 ms")
            .arg(engine).arg(rounds).arg(landed - 1).arg(killedLate).arg(broken).arg(span));
    store.conn.reset();
    if (!store.pgName.isEmpty())
        test::DropPgDatabase(store.pgName);
    return broken == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int rounds = 30, materials = 300;
    quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
    QStringList engines = {QStringLiteral("sqlite"), QStringLiteral("postgresql")};
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        const QString v = i + 1 < args.size() ? args.at(i + 1) : QString();
        if (a == QLatin1String("--rounds") && v.toInt() > 0)
            rounds = v.toInt(), ++i;
        else if (a == QLatin1String("--materials") && v.toInt() > 0)
            materials = v.toInt(), ++i;
        else if (a == QLatin1String("--seed") && !v.isEmpty())
            seed = v.toUInt(), ++i;
        else if (a == QLatin1String("--engines") && !v.isEmpty())
            engines = v.split(u','), ++i;
        else {
            Say(QStringLiteral("usage: trv518-killtest [--rounds N] [--engines sqlite,postgresql] [--materials M] "
                               "[--seed S]"));
            return 2;
        }
    }
    Say(QStringLiteral("killtest: seed %1").arg(seed));
    QRandomGenerator random(seed);
    int rc = 0;
    for (const QString &engine : engines) {
        if (engine == QLatin1String("postgresql") && !test::PgServerRuns()) {
            // Under CI the server must be there; by hand, SQLite alone is tried.
            Say(QStringLiteral("killtest: no PostgreSQL server (TRV518_PG_*); start one with scripts/pg-start.sh"));
            if (qEnvironmentVariableIsSet("CI"))
                rc = std::max(rc, 2);
            continue;
        }
        try {
            rc = std::max(rc, Run(engine, rounds, materials, random));
        } catch (const AppError &e) {
            Say(QStringLiteral("killtest: ") + engine + QStringLiteral(": ") + e.description());
            rc = std::max(rc, 2);
        }
    }
    return rc;
}
