// The draft outlives a killed program: the real TRV518 runs on a demo root
// under a private X server, counted quantities are typed into it with real
// key presses, it is killed with SIGKILL, started again, the draft is
// restored on its question and committed; the store holds every entry.
#include "StoreDb.h"
#include "TestEnv.h"
#include "count/CountDraft.h"
#include "count/StockCount.h"
#include "db/Connection.h"
#include "db/Literals.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

using namespace trv;
using namespace trv::test;

class tst_draftkill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedWhileCountingThenRestored();

private:
    bool xdo(const QStringList &args, QString *out = nullptr);
    QString waitForWindow(const QString &namePattern);
    QProcess *startProgram();
    QStringList draftFiles() const;

    QTemporaryDir m_dir;
    QString m_root;
    QProcess m_xvfb;
    QProcessEnvironment m_env;
    QList<QProcess *> m_programs;
};

void tst_draftkill::initTestCase()
{
    for (const char *tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            if (UnderCI())
                QFAIL(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
            QSKIP("Xvfb or xdotool is not installed");
        }
    QVERIFY(m_dir.isValid());
    m_root = m_dir.path();
    for (const char *sub : {"bin", "DAT", "LOG", "cfg", "run"})
        QVERIFY(QDir().mkpath(m_root + u'/' + QLatin1String(sub)));
    QFile::setPermissions(m_root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ExeOwner);
    QVERIFY(QFile::copy(QStringLiteral(TRV518_EXE), m_root + QStringLiteral("/bin/TRV518")));
    QVERIFY(QFile::copy(QStringLiteral(FONTS_CONF), m_root + QStringLiteral("/bin/fonts.conf")));
    QCOMPARE(QProcess::execute(QStringLiteral(SEED_EXE), {QStringLiteral("--root"), m_root}), 0);

    // A private X server; it names its display on its standard output.
    m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                          QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(m_xvfb.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), 20000);
    const QString display = u':' + QString::fromLatin1(m_xvfb.readLine().trimmed());
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("DISPLAY"), display);
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + QStringLiteral("/cfg"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root + QStringLiteral("/run"));
    m_env.insert(QStringLiteral("TMPDIR"), m_root);
}

void tst_draftkill::cleanupTestCase()
{
    for (QProcess *p : m_programs) {
        p->kill();
        p->waitForFinished();
        delete p;
    }
    m_xvfb.terminate();
    m_xvfb.waitForFinished();
}

bool tst_draftkill::xdo(const QStringList &args, QString *out)
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(30000))
        return false;
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString tst_draftkill::waitForWindow(const QString &namePattern)
{
    // A loaded machine can take a while to start the program.
    QString id;
    QElapsedTimer waited;
    waited.start();
    while (id.isEmpty() && waited.elapsed() < 60000) {
        xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern}, &id);
        if (id.isEmpty())
            QTest::qWait(200);
    }
    return id.section(u'\n', 0, 0);
}

QProcess *tst_draftkill::startProgram()
{
    auto *p = new QProcess;
    m_programs << p;
    p->setProcessEnvironment(m_env);
    // The launcher hands the user and the connection over as the menu
    // program does and becomes TRV518 itself.
    p->start(QStringLiteral(LAUNCH_EXE), {QStringLiteral("--root"), m_root});
    return p;
}

QStringList tst_draftkill::draftFiles() const
{
    return QDir(m_root + QStringLiteral("/DAT")).entryList({QStringLiteral("*.jnl")}, QDir::Files);
}

void tst_draftkill::killedWhileCountingThenRestored()
{
    // First run: Space on the focused 執行庫存盤點 calculates the proposed
    // period; the keys go into the count grid: three counted quantities.
    QProcess *first = startProgram();
    QVERIFY(first->waitForStarted());
    const QString main1 = waitForWindow(QStringLiteral("^fmTRV518$"));
    QVERIFY(!main1.isEmpty());
    QVERIFY(xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main1}));
    QTest::qWait(300);
    QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("space")}));
    QTRY_COMPARE_WITH_TIMEOUT(draftFiles().size(), 1, 30000);
    const QString draftPath = m_root + QStringLiteral("/DAT/") + draftFiles().first();
    QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("Right"),
                 QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"),
                 QStringLiteral("Right"), QStringLiteral("5"), QStringLiteral("Return"), QStringLiteral("6"),
                 QStringLiteral("period"), QStringLiteral("5"), QStringLiteral("Return"), QStringLiteral("minus"),
                 QStringLiteral("2"), QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(int(ReadCountDraft(draftPath).lastValues.size()), 3, 20000);
    const CountDraft typed = ReadCountDraft(draftPath);
    QStringList expected;
    for (const DraftChange &c : typed.lastValues) {
        QCOMPARE(c.col, int(CountCol::SCQty));
        expected << c.matName + u'=' + c.text;
    }
    QCOMPARE(QStringList({expected[0].section(u'=', 1), expected[1].section(u'=', 1), expected[2].section(u'=', 1)}),
             (QStringList{"5", "6.5", "-2"}));

    // Killed at once: nothing of the program's own runs any more.
    QCOMPARE(::kill(pid_t(first->processId()), SIGKILL), 0);
    QVERIFY(first->waitForFinished(20000));
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);

    // Second run: the draft is offered at start; Enter answers yes, the
    // period is calculated again with the entries back; 確認寫入 commits.
    QProcess *second = startProgram();
    QVERIFY(second->waitForStarted());
    const QString question = waitForWindow(QStringLiteral("^總部庫存盤點作業$"));
    if (question.isEmpty()) {
        QString windows;
        xdo({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("."), QStringLiteral("getwindowname"),
             QStringLiteral("%@")},
            &windows);
        qWarning() << "windows:" << windows << "program:" << second->state() << second->readAllStandardError();
    }
    QVERIFY2(!question.isEmpty(), "no question about the draft");
    QVERIFY(xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), question}));
    QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("Return")}));
    const QString main2 = waitForWindow(QStringLiteral("^fmTRV518$"));
    QTest::qWait(2000);
    // The commit button stands where the count tab's layout puts it (its
    // middle, in the window's own pixels at 96 dpi).
    QVERIFY(xdo({QStringLiteral("mousemove"), QStringLiteral("--window"), main2, QStringLiteral("362"),
                 QStringLiteral("98"), QStringLiteral("click"), QStringLiteral("1")}));
    // The rows nobody counted are asked about once; Enter says yes.
    const QString uncounted = waitForWindow(QStringLiteral("^總部庫存盤點作業$"));
    QVERIFY2(!uncounted.isEmpty(), "no question about the rows not counted");
    QVERIFY(xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), uncounted}));
    QVERIFY(xdo({QStringLiteral("key"), QStringLiteral("Return")}));
    QTRY_VERIFY_WITH_TIMEOUT(draftFiles().isEmpty(), 30000);

    auto store = OpenDb(QStringLiteral("Provider=SQLite;Data Source=") + m_root + QStringLiteral("/DAT/store.db"));
    QVERIFY(store);
    QStringList stored;
    for (const DraftChange &c : typed.lastValues)
        stored << c.matName + u'='
                + Scalar(*store, QStringLiteral("SELECT SCQty FROM MATRPT WHERE MatName = ") + QuotStr(c.matName)
                                     + QStringLiteral(" AND SCDate = ") + QuotStr(StoredDate(typed.key.countDate)))
                      .toString();
    for (QString &s : stored)
        s.replace(QStringLiteral(".0"), QString());
    QCOMPARE(stored, expected);
}

QTEST_MAIN(tst_draftkill)
#include "tst_draftkill.moc"
