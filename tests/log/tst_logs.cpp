// The error and activity logs, byte for byte, and the code page 950 text routine.
#include "ScriptedSeam.h"
#include "TestEnv.h"
#include "config/Globals.h"
#include "base/AppError.h"
#include "base/Cp950.h"
#include "log/ErrorLog.h"
#include "dialogs/ElasticPanel.h"
#include "dialogs/frmSure.h"

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <sys/stat.h>

using namespace trv;
using namespace trv::test;

class tst_logs : public QObject {
    Q_OBJECT
private slots:
    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("abc 1\r\n") << QByteArray("abc 1\r\n");
        QTest::newRow("chinese") << QStringLiteral("總部") << QByteArray::fromHex("c160b3a1");
        QTest::newRow("extension") << QStringLiteral("碁銹") << QByteArray::fromHex("f9d6f9d7");
        QTest::newRow("not in code page") << QStringLiteral("aéb") << QByteArray("a?b");
        QTest::newRow("outside the basic plane") << QStringLiteral("x\U0001F600y") << QByteArray("x?y");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void encode()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EncodeCp950(text), bytes);
        if (!bytes.contains('?'))
            QCOMPARE(DecodeCp950(bytes), text);
    }

    void errorRecord_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("numberText");
        QTest::newRow("positive") << 13 << QStringLiteral("  13");
        QTest::newRow("zero") << 0 << QStringLiteral("  0");
        QTest::newRow("negative") << -2147467259 << QStringLiteral(" -2147467259");
    }
    void errorRecord()
    {
        QFETCH(int, number);
        QFETCH(QString, numberText);
        ProgramRoot root;
        gErrFile = root.log() + QStringLiteral("/TRV518.ERR");
        ScriptedSeam seam;
        SetError(number, QStringLiteral("型態不符"));
        ErrMsg(QStringLiteral("InitGlobal"));

        const QString body = QStringLiteral("處理程序: (InitGlobal)\r\n執行錯誤, 代碼:") + numberText
            + QStringLiteral("\r\n訊息: \r\n     型態不符\r\n\r\n");
        const QByteArray bytes = ReadBytes(gErrFile);
        const qsizetype firstEnd = bytes.indexOf("\r\n");
        QVERIFY(firstEnd > 0);
        const QString timeLine = DecodeCp950(bytes.left(firstEnd));
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^\*\*記錄時間 - \d\d/\d\d/\d\d, \d\d:\d\d:\d\d $)"))
                     .match(timeLine).hasMatch(),
                 qPrintable(timeLine));
        QCOMPARE(bytes.mid(firstEnd + 2), EncodeCp950(body));

        // The box shows lines 2 to 6 after a beep, with the warning icon.
        QCOMPARE(seam.events.size(), 2);
        QCOMPARE(seam.events[0].kind, QStringLiteral("beep"));
        QCOMPARE(seam.events[1].text, body);
        QCOMPARE(seam.events[1].icon, MsgIcon::Exclamation);
        QCOMPARE(seam.events[1].caption, QStringLiteral("總部庫存盤點作業"));
    }

    void errorInsideCatchTakesTheException()
    {
        ProgramRoot root;
        gErrFile = root.log() + QStringLiteral("/TRV518.ERR");
        ScriptedSeam seam;
        try {
            throw AppError(-7, QStringLiteral("table missing"));
        } catch (...) {
            ErrLog(QStringLiteral("getParamValue"));
        }
        QVERIFY(seam.events.isEmpty());  // ErrLog shows nothing
        const QString text = DecodeCp950(ReadBytes(gErrFile));
        QVERIFY(text.contains(QStringLiteral("處理程序: (getParamValue)\r\n執行錯誤, 代碼: -7\r\n訊息: \r\n     table missing\r\n\r\n")));
    }

    void missingLogFolderWritesNothing()
    {
        ProgramRoot root;
        QVERIFY(QDir(root.log()).removeRecursively());
        gErrFile = root.log() + QStringLiteral("/TRV518.ERR");
        gLogFile = root.log() + QStringLiteral("/TRV518.LOG");
        ScriptedSeam seam;
        SetError(53, QStringLiteral("File not found"));
        ErrMsg(QStringLiteral("X"));
        WriteLog(QStringLiteral("Retry count = 1"));
        QVERIFY(!QFileInfo::exists(root.log()));
        QCOMPARE(seam.beeps(), 1);
        QCOMPARE(seam.messages().size(), 1);  // the box still shows; WriteLog's failure does not
    }

    void activityLine()
    {
        ProgramRoot root;
        gLogFile = root.log() + QStringLiteral("/TRV518.LOG");
        WriteLog(QStringLiteral("Retry count = 1"));
        WriteLog(QStringLiteral("CD連接埠:COM9無法開啟"));
        const QList<QByteArray> lines = ReadBytes(gLogFile).split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[2].isEmpty());
        const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d => (.*)\r$)"));
        QCOMPARE(form.match(DecodeCp950(lines[0])).captured(1), QStringLiteral("Retry count = 1"));
        QCOMPARE(form.match(DecodeCp950(lines[1])).captured(1), QStringLiteral("CD連接埠:COM9無法開啟"));
    }

    void failedActivityWriteGoesToErrorLog()
    {
        ProgramRoot root;
        gErrFile = root.log() + QStringLiteral("/TRV518.ERR");
        ScriptedSeam seam;
        WriteLog(QStringLiteral("text"), root.root() + QStringLiteral("/no/such/folder/x.log"));
        QVERIFY(seam.events.isEmpty());
        QVERIFY(DecodeCp950(ReadBytes(gErrFile)).contains(QStringLiteral("處理程序: (WriteLog)")));
    }

    void passwordsMasked_data()
    {
        // A name and an error text as a routine might hand them over, and
        // what the record and the box must show of them.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("maskedName");
        QTest::addColumn<QString>("maskedDescription");
        QTest::newRow("ole db") << "ConnectADO:Provider=P;Password=\"s3;cr3t\";User ID=u" << "login failed"
                                << "ConnectADO:Provider=P;Password=****;User ID=u" << "login failed";
        QTest::newRow("libpq in the error") << "Connect" << "bad conninfo: host=h password='s3 cr3t' port=1"
                                            << "Connect" << "bad conninfo: host=h password=**** port=1";
        QTest::newRow("uri in both") << "Open postgresql://hq:s3cr3t@db1/x" << "cannot open postgres://hq:s3cr3t@db1/x"
                                     << "Open postgresql://hq:****@db1/x" << "cannot open postgres://hq:****@db1/x";
        QTest::newRow("nothing to mask") << "InitGlobal" << "型態不符" << "InitGlobal" << "型態不符";
    }
    void passwordsMasked()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, maskedName);
        QFETCH(QString, maskedDescription);
        ProgramRoot root;
        gErrFile = root.log() + QStringLiteral("/TRV518.ERR");
        gLogFile = root.log() + QStringLiteral("/TRV518.LOG");
        ScriptedSeam seam;
        QString noticed;
        seam.modalScripts.enqueue([&noticed](QDialog &d) {
            auto &sure = static_cast<frmSure &>(d);
            noticed = sure.elaMsg->text();
            sure.cmdOK->click();
        });
        SetError(-1, description);
        ErrMsg(name);
        SetError(-2, description);
        ErrLog(name);
        WriteLog(name);
        WriteLog(description);
        MsgBox(name);
        Notice(description);

        const QString expected = ErrorText(maskedName, -1, maskedDescription);
        QCOMPARE(expected, QStringLiteral("處理程序: (") + maskedName + QStringLiteral(")\r\n執行錯誤, 代碼: -1\r\n訊息: \r\n     ")
                               + maskedDescription + QStringLiteral("\r\n\r\n"));
        QCOMPARE(ErrorText(name, -1, description), expected);
        const QString errors = DecodeCp950(ReadBytes(gErrFile));
        QVERIFY(errors.contains(expected));
        QVERIFY(errors.contains(ErrorText(maskedName, -2, maskedDescription)));
        const QString activity = DecodeCp950(ReadBytes(gLogFile));
        QVERIFY(activity.contains(QStringLiteral(" => ") + maskedName + QStringLiteral("\r\n")));
        QVERIFY(activity.contains(QStringLiteral(" => ") + maskedDescription + QStringLiteral("\r\n")));
        QCOMPARE(seam.messages(), QStringList({expected, maskedName}));
        QCOMPARE(noticed, maskedDescription);
        for (const QString &t : seam.messages() + QStringList{noticed, errors, activity})
            QVERIFY2(!t.contains(QLatin1String("cr3t")), qPrintable(t));
    }

    // The logs name connections: a log file the program makes is its
    // owner's alone, whatever the umask; a file that is there keeps its mode.
    void newLogFilesAreOwnersOnly()
    {
        const mode_t before = ::umask(022);
        ProgramRoot root;
        gErrFile = root.log() + QStringLiteral("/TRV518.ERR");
        gLogFile = root.log() + QStringLiteral("/TRV518.LOG");
        ScriptedSeam seam;
        WriteLog(QStringLiteral("Retry count = 1"));
        SetError(5, QStringLiteral("x"));
        ErrLog(QStringLiteral("X"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(gLogFile).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        QCOMPARE(::stat(QFile::encodeName(gErrFile).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        // Trimmed for its size and made anew: its owner's alone again.
        QVERIFY(QFile::setPermissions(gLogFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                     | QFileDevice::ReadOther));
        QFile big(gLogFile);
        QVERIFY(big.open(QIODevice::Append));
        QVERIFY(big.resize(2048));
        big.close();
        CheckLogSize(1);
        QVERIFY(!QFileInfo::exists(gLogFile));
        WriteLog(QStringLiteral("again"));
        QCOMPARE(::stat(QFile::encodeName(gLogFile).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
        ::umask(before);
    }

    void existingLogKeepsItsMode()
    {
        const mode_t before = ::umask(022);
        ProgramRoot root;
        gLogFile = root.log() + QStringLiteral("/TRV518.LOG");
        QVERIFY(WriteBytes(gLogFile, "earlier\r\n"));
        QVERIFY(::chmod(QFile::encodeName(gLogFile).constData(), 0640) == 0);
        WriteLog(QStringLiteral("later"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(gLogFile).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
        QVERIFY(ReadBytes(gLogFile).startsWith("earlier\r\n"));
        QVERIFY(ReadBytes(gLogFile).endsWith(" => later\r\n"));
        ::umask(before);
    }

    void sizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("survives");
        QTest::newRow("at the limit") << 1024000 << true;
        QTest::newRow("one byte more") << 1024001 << false;
    }
    void sizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, survives);
        ProgramRoot root;
        gLogFile = root.log() + QStringLiteral("/TRV518.LOG");
        gErrFile = root.log() + QStringLiteral("/TRV518.ERR");
        for (const QString &path : {gLogFile, gErrFile}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(size));
        }
        CheckLogSize(1000);
        CheckErrSize(1000);
        QCOMPARE(QFileInfo::exists(gLogFile), survives);
        QCOMPARE(QFileInfo::exists(gErrFile), survives);
    }
};

QTEST_MAIN(tst_logs)
#include "tst_logs.moc"
