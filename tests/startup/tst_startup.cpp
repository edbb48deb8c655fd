// Start-up of the real executable: one instance at a time, and window placement.
#include "ScriptedSeam.h"
#include "TestEnv.h"
#include "dialogs/Twips.h"
#include "startup/bmTRV518.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QtTest>

using namespace trv;
using namespace trv::test;

class tst_startup : public QObject {
    Q_OBJECT
private slots:
    void secondInstanceEndsSilently()
    {
        ProgramRoot root;
        // The real executable is copied into the seeded root's bin folder and started from there.
        QVERIFY(QFile::copy(QStringLiteral(TRV518_EXE), root.bin() + QStringLiteral("/TRV518")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TMPDIR"), root.root());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.root() + QStringLiteral("/settings"));
        const QString runtime = root.root() + QStringLiteral("/runtime");
        QVERIFY(QDir().mkpath(runtime));
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(root.bin() + QStringLiteral("/TRV518"), {});
        QVERIFY(first.waitForStarted());
        // The first instance counts as running once its TRV518-*.lock file appears in TMPDIR,
        // which is the root here. The wait lasts up to 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(root.root()).entryList({QStringLiteral("TRV518-*.lock")}).isEmpty(), 20000);
        // Listing the logs now lets the second start prove it wrote no log file.
        const QStringList logsBefore = QDir(root.log()).entryList(QDir::Files);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(root.bin() + QStringLiteral("/TRV518"), {});
        // The second instance has to leave by itself with exit code 0, no stderr output and no new
        // log, while the first one keeps running.
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardError().trimmed(), QByteArray());
        QCOMPARE(QDir(root.log()).entryList(QDir::Files), logsBefore);
        QCOMPARE(first.state(), QProcess::Running);

        // The first instance does not end on its own, so it is killed to free the lock and the
        // root.
        first.kill();
        first.waitForFinished();
    }

    void cornerAndCentre()
    {
        QWidget w;
        w.resize(300, 200);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        CornerForm(&w);
        // CornerForm puts the frame at the right edge, 25 pixels above the bottom. For example, on
        // a 1920×1080 screen a 300×200 frame lands at (1620, 855).
        QCOMPARE(w.pos(), QPoint(screen.width() - w.frameGeometry().width(),
                                 screen.height() - w.frameGeometry().height() - 25));
        CenterForm(&w);
        // CenterForm also leaves the 25 pixels out. With the same numbers, x is (1920−300)/2 = 810
        // and y is (1080−200−25)/2 = 427, using integer division.
        QCOMPARE(w.pos(), QPoint((screen.width() - w.frameGeometry().width()) / 2,
                                 (screen.height() - w.frameGeometry().height() - 25) / 2));
        // A window larger than the screen still moves, to a negative place.
        w.resize(screen.width() + 100, screen.height() + 100);
        CornerForm(&w);
        QVERIFY(w.pos().x() < 0);
        QVERIFY(w.pos().y() < 0);
    }

    // Qt's dialogs and message-box buttons speak Traditional Chinese.
    void qtTextsInChinese()
    {
        // Before the translations are installed, the text stays in English, so the later check
        // proves the install changed it.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        QVERIFY(InstallQtTranslations());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        // A second context is checked so the test does not depend on one catalogue entry.
        QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") != QStringLiteral("Look in:"));
    }
};

QTEST_MAIN(tst_startup)
#include "tst_startup.moc"
