// The local settings file, the settings globals and the small file routines.
#include "ScriptedSeam.h"
#include "TestEnv.h"
#include "config/Globals.h"
#include "config/IniFile.h"
#include "db/Dialect.h"
#include "db/SharedRoutines.h"
#include "base/Cp950.h"
#include "config/SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QtTest>

#include <sys/stat.h>

using namespace trv;
using namespace trv::test;

namespace {

// The settings store's file for an application (the suite's shared store).
QString StoreFile(const QString &app)
{
    // Uses the same organization and application names as the settings store, so the test finds
    // the file the store writes. Asking for the name writes nothing.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VB and VBA Program Settings"), app)
        .fileName();
}

// The permission bits of a file or folder; -1 when it is not there.
int ModeOf(const QString &path)
{
    // stat follows symbolic links, and the mask keeps only the permission bits, so a private file
    // reads as 0600.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

} // namespace

class tst_settings : public QObject {
    Q_OBJECT
private slots:
    // ReadIni matches section and key names in any letter case and trims blanks around the value.
    // A value in double quotes keeps its inner blanks. A missing file, section or key gives an
    // empty string.
    void readIni_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // CustName is in both sections, so the "other section" row proves the lookup stays inside
        // the named section.
        const QByteArray basic = "[PARAM]\r\nCustName=Store A\r\nCalendar = CC/MM/DD \r\n[OTHER]\r\nCustName=B\r\n";
        QTest::newRow("plain") << basic << "PARAM" << "CustName" << "Store A";
        QTest::newRow("names without case") << basic << "param" << "CUSTNAME" << "Store A";
        QTest::newRow("blanks around") << basic << "PARAM" << "Calendar" << "CC/MM/DD";
        QTest::newRow("other section") << basic << "OTHER" << "CustName" << "B";
        QTest::newRow("no key") << basic << "PARAM" << "LogoFile" << "";
        QTest::newRow("no section") << basic << "NONE" << "CustName" << "";
        QTest::newRow("empty value") << QByteArray("[PARAM]\nCalendar=\n") << "PARAM" << "Calendar" << "";
        QTest::newRow("lf only") << QByteArray("[PARAM]\nIDMSG=msg\\IDMSG.MDB\n") << "PARAM" << "IDMSG"
                                 << "msg\\IDMSG.MDB";
        QTest::newRow("quoted") << QByteArray("[PARAM]\nCustName=\" A \"\n") << "PARAM" << "CustName" << " A ";
        // Values are cut at 255 characters: 300 x's read back as 255.
        QTest::newRow("300 characters") << QByteArray("[PARAM]\nCustName=" + QByteArray(300, 'x') + "\n")
                                        << "PARAM" << "CustName" << QString(255, u'x');
        // The explicit length of 22 keeps the bytes after the NUL in the array, and ReadIni stops
        // the value at the NUL.
        QTest::newRow("cut at nul") << QByteArray("[PARAM]\nCustName=ab\0cd\n", 22) << "PARAM" << "CustName" << "ab";
        // The encoding is detected per file: UTF-8 with or without a byte order mark, and
        // otherwise code page 950.
        QTest::newRow("utf-8") << QByteArray("[PARAM]\nCustName=總部測試\n") << "PARAM" << "CustName"
                               << QStringLiteral("總部測試");
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF[PARAM]\nCustName=總部\n") << "PARAM"
                                        << "CustName" << QStringLiteral("總部");
        QTest::newRow("code page 950") << QByteArray("[PARAM]\r\nCustName=" + QByteArray::fromHex("c160b3a1") + "\r\n")
                                       << "PARAM" << "CustName" << QStringLiteral("總部");
        // Binary garbage and an empty file read as empty values, not as errors; the explicit
        // length keeps the NUL bytes.
        QTest::newRow("garbage") << QByteArray("\x00\xff\xfe[[[==\n\x01", 10) << "PARAM" << "CustName" << "";
        QTest::newRow("empty file") << QByteArray() << "PARAM" << "CustName" << "";
    }
    void readIni()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        ProgramRoot root;
        root.writeIni(file);
        // writeIni puts the bytes into IDPARAM.INI in the test root's data folder, the file read
        // here.
        QCOMPARE(ReadIni(root.dat() + QStringLiteral("/IDPARAM.INI"), section, key), value);
    }

    // Which files the batch tool takes for settings files: the file's
    // bytes, and the start of the reason when it is none.
    void settingsFileFault_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("fault");
        // Comment lines starting with ";" or "#", blank lines and empty values are all accepted.
        QTest::newRow("settings") << QByteArray("; demo\r\n[PARAM]\r\nCustName=Store A\r\n\r\n# note\r\nIDMSG=\r\n")
                                  << "";
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF[PARAM]\nCustName=總部\n") << "";
        QTest::newRow("code page 950") << QByteArray("[PARAM]\r\nCustName=" + QByteArray::fromHex("c160b3a1") + "\r\n")
                                       << "";
        // Input with NUL bytes, or bytes that are neither UTF-8 nor code page 950, is reported as
        // not a text file.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe[[[==\n\x01", 10) << "不是文字檔";
        QTest::newRow("nul in a value") << QByteArray("[PARAM]\nCustName=ab\0cd\n", 22) << "不是文字檔";
        QTest::newRow("neither utf-8 nor code page 950") << QByteArray("[PARAM]\nCustName=\x80\xff\n") << "不是文字檔";
        QTest::newRow("a line of prose") << QByteArray("[PARAM]\nCustName=A\nthis is no setting\n")
                                         << "第 3 行不是設定: this is no setting";
        QTest::newRow("key before any section") << QByteArray("CustName=A\n[PARAM]\n") << "第 1 行不是設定: CustName=A";
        QTest::newRow("json") << QByteArray("{\"PARAM\": {\"CustName\": \"A\"}}\n") << "第 1 行不是設定: ";
        // The file is 8 bytes plus 1 MiB, which must be over the size limit.
        QTest::newRow("too large") << QByteArray("[PARAM]\n") + QByteArray(1 << 20, ';') << "檔案太大";
    }
    void settingsFileFault()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, fault);
        ProgramRoot root;
        root.writeIni(file);
        const QString found = SettingsFileFault(root.dat() + QStringLiteral("/IDPARAM.INI"));
        // An empty expected fault means none may be found. Otherwise only the start of the reason
        // is compared, so text after it can vary.
        if (fault.isEmpty())
            QCOMPARE(found, QString());
        else
            QVERIFY2(found.startsWith(fault), qPrintable(found));
        // A missing file is no fault.
        QCOMPARE(SettingsFileFault(root.dat() + QStringLiteral("/NONE.INI")), QString());
    }

    void missingFileReadsEmpty()
    {
        QCOMPARE(ReadIni(QStringLiteral("/no/such/IDPARAM.INI"), QStringLiteral("PARAM"), QStringLiteral("X")),
                 QString());
        // An empty path also reads as empty instead of failing.
        QCOMPARE(ReadIni(QString(), QStringLiteral("PARAM"), QStringLiteral("X")), QString());
    }

    // With no settings file, empty values or garbage, InitGlobal must fall back to its defaults
    // without showing any message.
    void initGlobalDefaults_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("present");
        QTest::newRow("no settings file") << QByteArray() << false;
        QTest::newRow("empty values") << QByteArray("[PARAM]\nCalendar=\nDateSep=\nCustName=\n") << true;
        QTest::newRow("garbage") << QByteArray("\xff\xfe\x00garbage", 10) << true;
    }
    void initGlobalDefaults()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, present);
        ProgramRoot root;
        if (present)
            root.writeIni(file);
        ScriptedSeam seam;
        // Setting stale values first shows that InitGlobal overwrites them instead of keeping them
        // when the file has none.
        gCustName = gLogoFile = QStringLiteral("stale");
        InitGlobal(QStringLiteral("IDPARAM.INI"));
        // The paths are compared after cleanPath: the settings file in the data folder, and the
        // log and error files in the log folder.
        QCOMPARE(gIniFile, QDir::cleanPath(root.dat() + QStringLiteral("/IDPARAM.INI")));
        QCOMPARE(gLogFile, QDir::cleanPath(root.log() + QStringLiteral("/TRV518.LOG")));
        QCOMPARE(gErrFile, QDir::cleanPath(root.log() + QStringLiteral("/TRV518.ERR")));
        // An empty calendar or date separator falls back to "YYYY/MM/DD" or "/", while an empty
        // customer name or logo stays empty.
        QCOMPARE(gCalendar, QStringLiteral("YYYY/MM/DD"));
        QCOMPARE(gDateSep, QStringLiteral("/"));
        QCOMPARE(gCustName, QString());
        QCOMPARE(gLogoFile, QString());
        QCOMPARE(gDateQuot, QStringLiteral("'"));
        QVERIFY(!gWSName.isEmpty());
        // InitGlobal also makes the program's bin folder the working directory.
        QCOMPARE(QDir::currentPath(), QDir(root.bin()).canonicalPath());
        QVERIFY(seam.events.isEmpty());
    }

    void initGlobalReadsValues()
    {
        ProgramRoot root;
        root.writeIni(QByteArray("[PARAM]\r\nCustName=台北總部\r\nCalendar=CC/MM/DD\r\nDateSep=.\r\nLogoFile=logo.bmp\r\n"));
        // With no arguments, InitGlobal reads IDPARAM.INI from the data folder, the file written
        // above.
        InitGlobal();
        QCOMPARE(gCustName, QStringLiteral("台北總部"));
        QCOMPARE(gCalendar, QStringLiteral("CC/MM/DD"));
        QCOMPARE(gDateSep, QStringLiteral("."));
        QCOMPARE(gLogoFile, QStringLiteral("logo.bmp"));
    }

    void initGlobalInFolder()
    {
        ProgramRoot root;
        const QString folder = root.root() + QStringLiteral("/elsewhere");
        // Given a folder, the settings, log and error files all go straight into that one folder.
        InitGlobal(QStringLiteral("OTHER.INI"), folder);
        QCOMPARE(gIniFile, folder + QStringLiteral("/OTHER.INI"));
        QCOMPARE(gLogFile, folder + QStringLiteral("/TRV518.LOG"));
        QCOMPARE(gErrFile, folder + QStringLiteral("/TRV518.ERR"));
    }

    // The settings store holds connection strings and passwords: a file the
    // program makes there is its owner's alone, whatever the umask; Qt's
    // rewrite of it on every later save keeps that.
    void settingsFileIsOwnersOnly()
    {
        // Under umask 022, a plain create would give 0644 files and 0755 folders, so the 0600 and
        // 0700 checks below show the store sets the modes itself.
        const mode_t before = ::umask(022);
        ProgramRoot root;
        const QString file = StoreFile(QStringLiteral("VO_DUD"));
        // The store's file must lie under the test root, so the user's real settings are never
        // touched.
        QVERIFY2(file.startsWith(root.root()), qPrintable(file));
        QCOMPARE(GetSetting(QStringLiteral("VO_DUD"), QStringLiteral("ADOCntStr"), QStringLiteral("QM")), QString());
        QVERIFY(!QFileInfo::exists(file)); // reading makes no file

        // A value with a semicolon and double quotes must read back unchanged.
        SaveSetting(QStringLiteral("VO_DUD"), QStringLiteral("ADOCntStr"), QStringLiteral("QM"),
                    QStringLiteral("Provider=SQLite;Data Source=x;Password=\"a;b\""));
        QCOMPARE(ModeOf(file), 0600);
        QCOMPARE(ModeOf(QFileInfo(file).absolutePath()), 0700);
        // A save into another section rewrites the file and must keep it at 0600.
        SaveSetting(QStringLiteral("VO_DUD"), QStringLiteral("DBPWD"), QStringLiteral("QM"), QStringLiteral("scrambled"));
        QCOMPARE(ModeOf(file), 0600);
        QCOMPARE(GetSetting(QStringLiteral("VO_DUD"), QStringLiteral("ADOCntStr"), QStringLiteral("QM")),
                 QStringLiteral("Provider=SQLite;Data Source=x;Password=\"a;b\""));
        QCOMPARE(GetSetting(QStringLiteral("VO_DUD"), QStringLiteral("DBPWD"), QStringLiteral("QM")), QStringLiteral("scrambled"));
        ::umask(before);
    }

    // A store file that already exists keeps its mode 0644 after a save, and its other keys
    // survive the rewrite.
    void existingSettingsFileKeepsItsMode()
    {
        const mode_t before = ::umask(022);
        ProgramRoot root;
        const QString file = StoreFile(QStringLiteral("SYS"));
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QVERIFY(WriteBytes(file, "[ID]\nAPID=QM\n"));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("UserID"), QStringLiteral("HQ01"));
        QCOMPARE(ModeOf(file), 0644);
        QCOMPARE(GetSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("APID")), QStringLiteral("QM"));
        QCOMPARE(GetSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("UserID")), QStringLiteral("HQ01"));
        ::umask(before);
    }

    // IsFile and IsDir tell plain files from folders and are false for empty or missing paths.
    // AddPathSep adds a separator only when one is missing and leaves an empty path empty.
    void fileRoutines()
    {
        ProgramRoot root;
        const QString file = root.dat() + QStringLiteral("/IDPARAM.INI");
        root.writeIni("x");
        QVERIFY(IsFile(file));
        QVERIFY(!IsDir(file));
        QVERIFY(IsDir(root.dat()));
        QVERIFY(!IsFile(root.dat()));
        QVERIFY(!IsFile(QString()));
        QVERIFY(!IsDir(QString()));
        QVERIFY(!IsFile(root.dat() + QStringLiteral("/none")));
        const QString sep(QDir::separator());
        QCOMPARE(AddPathSep(QStringLiteral("/a/b")), QStringLiteral("/a/b") + sep);
        QCOMPARE(AddPathSep(QStringLiteral("/a/b") + sep), QStringLiteral("/a/b") + sep);
        QCOMPARE(AddPathSep(QString()), QString());
    }
};

QTEST_GUILESS_MAIN(tst_settings)
#include "tst_settings.moc"
