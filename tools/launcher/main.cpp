// The menu stand-in: hands the user, group, menu database and database
// connection over through the settings store, as the suite's menu program
// does, then starts TRV518 in its place.
//
//   trv518-launch --root ROOT [--user ID] [--group GRP] [--apid APID]
//                 [--connect CONNECTION] [--password PWD] [--menu CONNECTION]
//
// Values not given come from ROOT/DAT/LAUNCH.INI, section LAUNCH (written by
// the demo seeder): UserID, GrpID, APID, ADOCntStr, DBPWD, IDMENUCNTSTR.
#include "config/IniFile.h"
#include "config/SettingsStore.h"
#include "db/Password.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

using namespace trv;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Starts TRV518 as the suite's menu program would."));
    parser.addHelpOption();
    const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("Program root (holds bin, DAT, LOG)."),
                                  QStringLiteral("ROOT"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("User id."), QStringLiteral("ID"));
    const QCommandLineOption group(QStringLiteral("group"), QStringLiteral("Rights group."), QStringLiteral("GRP"));
    const QCommandLineOption apid(QStringLiteral("apid"), QStringLiteral("Application id."), QStringLiteral("APID"));
    const QCommandLineOption connect(QStringLiteral("connect"), QStringLiteral("Database connection string."),
                                     QStringLiteral("CONNECTION"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("Database password."),
                                      QStringLiteral("PWD"));
    const QCommandLineOption menu(QStringLiteral("menu"), QStringLiteral("Menu database connection string."),
                                  QStringLiteral("CONNECTION"));
    parser.addOptions({root, user, group, apid, connect, password, menu});
    parser.process(app);

    // Without --root, the folder above the executable's folder is used, made absolute:
    // /opt/x/bin/trv518-launch gives /opt/x.
    const QString rootDir = QDir(parser.value(root).isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..")
                                                              : parser.value(root)).absolutePath();
    const QString launchIni = rootDir + QStringLiteral("/DAT/LAUNCH.INI");
    const QString paramIni = rootDir + QStringLiteral("/DAT/IDPARAM.INI");
    // A given option wins, even when its value is empty. Otherwise the key comes from section
    // LAUNCH of ROOT/DAT/LAUNCH.INI.
    auto value = [&](const QCommandLineOption &option, const char *key) {
        return parser.isSet(option) ? parser.value(option)
                                    : ReadIni(launchIni, QStringLiteral("LAUNCH"), QString::fromLatin1(key));
    };

    // APID falls back to QM when neither source has one. It also names the entries under which the
    // connection and password are saved.
    const QString appId = value(apid, "APID").isEmpty() ? QStringLiteral("QM") : value(apid, "APID");
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("APID"), appId);
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("UserID"), value(user, "UserID"));
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("GrpID"), value(group, "GrpID"));
    SaveSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("IDMENUCNTSTR"), value(menu, "IDMENUCNTSTR"));
    SaveSetting(QStringLiteral("VO_DUD"), QStringLiteral("ADOCntStr"), appId, value(connect, "ADOCntStr"));

    // The password is saved only when encrypted with PwdKey from IDPARAM.INI. Without a key it is
    // not saved, and the warning appears only if a password was given.
    const QString key = ReadIni(paramIni, QStringLiteral("PARAM"), QStringLiteral("PwdKey"));
    const QString clear = value(password, "DBPWD");
    if (!key.isEmpty())
        SaveSetting(QStringLiteral("VO_DUD"), QStringLiteral("DBPWD"), appId, EncryptText(clear, key));
    else if (!clear.isEmpty())
        std::fprintf(stderr, "trv518-launch: no PwdKey in %s; the password is not handed over\n",
                     qPrintable(paramIni));

    const QString program = rootDir + QStringLiteral("/bin/TRV518");
    // Checked before exec so that a missing program gives a plain message and exit code 1.
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "trv518-launch: %s is not there\n", qPrintable(program));
        return 1;
    }
    const QByteArray path = program.toLocal8Bit();
    // execl replaces this process with TRV518 and passes no arguments, so the program finds
    // everything through the saved settings. It returns only on failure, which is why perror
    // follows.
    execl(path.constData(), path.constData(), static_cast<char *>(nullptr));
    std::perror("trv518-launch: cannot start TRV518");
    return 1;
}
