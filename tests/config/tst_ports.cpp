// The customer display's port routines and the command runner behind them.
#include "ScriptedSeam.h"
#include "TestEnv.h"
#include "config/Globals.h"
#include "config/Ports.h"
#include "base/Cp950.h"

#include <QtTest>

using namespace trv;
using namespace trv::test;

class tst_ports : public QObject {
    Q_OBJECT
private slots:
    // Windows port names map to Linux devices: COMn to /dev/ttyS(n-1) and LPTn to /dev/lp(n-1), in
    // any letter case and with an optional trailing colon. Anything else, including a name with
    // text after the number, maps to an empty string.
    void device_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("device");
        QTest::newRow("com1") << "COM1" << "/dev/ttyS0";
        QTest::newRow("lower case") << "com12" << "/dev/ttyS11";
        QTest::newRow("colon") << "COM2:" << "/dev/ttyS1";
        QTest::newRow("lpt") << "LPT1" << "/dev/lp0";
        QTest::newRow("no number") << "COM" << "";
        QTest::newRow("path tricks") << "COM1/../../etc/passwd" << "";
        QTest::newRow("other") << "SCREEN" << "";
    }
    void device()
    {
        QFETCH(QString, port);
        QFETCH(QString, device);
        QCOMPARE(PortDevice(port), device);
    }

    void canOpen()
    {
        // Because PortDevice gives no device for a non-port name, CanOpenPort reports success; a
        // port number with no device behind it gives false.
        QVERIFY(CanOpenPort(QStringLiteral("SCREEN")));  // not a port name: nothing to open
        QVERIFY(!CanOpenPort(QStringLiteral("COM250")));
        QVERIFY(!CanOpenPort(QStringLiteral("lpt250")));
    }

    void shellWait()
    {
        // ShellWait returns the command's exit code. A missing program or an empty command must
        // give a nonzero result.
        QCOMPARE(ShellWait(QStringLiteral("true")), 0);
        QCOMPARE(ShellWait(QStringLiteral("sh -c \"exit 3\"")), 3);
        QVERIFY(ShellWait(QStringLiteral("no-such-program-here")) != 0);
        QVERIFY(ShellWait(QString()) != 0);
    }

    void resetComPort()
    {
        ProgramRoot root;
        gLogFile = root.log() + QStringLiteral("/TRV518.LOG");
        ScriptedSeam seam;
        // Only COM ports can be reset; an LPT name is refused with an exclamation message box.
        QVERIFY(!ResetComPort(QStringLiteral("LPT1")));
        QCOMPARE(seam.messages(), QStringList{QStringLiteral("(ResetComPort)只能重設COM通訊埠")});
        QCOMPARE(seam.events.last().icon, MsgIcon::Exclamation);

        seam.clear();
        // A COM port that cannot be reset shows no message box. Instead it adds a line, in code
        // page 950, to the log file.
        QVERIFY(!ResetComPort(QStringLiteral("COM250"), QStringLiteral("2400")));
        QVERIFY(seam.events.isEmpty());
        QVERIFY(DecodeCp950(ReadBytes(gLogFile)).contains(QStringLiteral("=> (ResetComPort)重設通訊埠失敗:COM250\r\n")));
    }
};

QTEST_MAIN(tst_ports)
#include "tst_ports.moc"
