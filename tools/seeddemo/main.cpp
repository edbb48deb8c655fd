// Builds a demo root for TRV518: an embedded store database with a year of
// head-office data, a menu database with two users, the message catalogue,
// the settings file and the hand-over values for the menu stand-in.
//
//   trv518-seed --root ROOT [--force] [--materials N]
//
// An existing store database is kept unless --force is given.
#include "StoreGenerator.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "db/Schema.h"
#include "db/SqliteBackend.h"
#include "base/AppError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace trv;

namespace {

// Creates the file first if it is absent. It then opens it through the generic Connection using an
// SQLite provider string, so open errors reach the caller.
std::unique_ptr<Connection> OpenSqlite(const QString &file)
{
    if (!QFile::exists(file))
        CreateSQLiteFile(file);
    auto c = std::make_unique<Connection>();
    c->setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + file);
    c->open();
    return c;
}

// Truncates any existing file. A failed open or a short write throws AppError with code 75 and the
// path in its message.
void WriteText(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw AppError(75, QStringLiteral("cannot write ") + path);
}

// Rebuilds the menu database from scratch on every run. Removing the old file first means the
// schema creation and the fixed inserts never meet existing rows.
void SeedMenu(const QString &file)
{
    QFile::remove(file);
    auto c = OpenSqlite(file);
    CreateMenuSchema(*c);
    // One quoted date is used as %1 in both inserts, so every user and right row gets the same
    // FileDate.
    const QString now = QuotDate(StoredDate(QDate::currentDate()));
    c->execute(QStringLiteral("INSERT INTO ID_User (UserID, UserName, GrpID, FileDate) VALUES "
                              "('HQ01', '總部主管', 'ADMIN', %1), ('CLERK', '盤點人員', 'CLERK', %1)").arg(now));
    // The manager may do everything; the clerk may not commit or print.
    c->execute(QStringLiteral("INSERT INTO ID_Right (GrpID, APID, ProgID, RFlag, AFlag, DFlag, UFlag, QFlag, PFlag, "
                              "FileDate) VALUES ('ADMIN', 'QM', 'TRV518', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', %1), "
                              "('CLERK', 'QM', 'TRV518', 'Y', 'N', 'N', 'Y', 'Y', 'N', %1)").arg(now));
}

// Also rebuilt from scratch on every run. Each message ID and text passes through QuotStr before
// it is put into the insert.
void SeedCatalogue(const QString &file)
{
    QFile::remove(file);
    auto c = OpenSqlite(file);
    CreateMsgSchema(*c);
    const QList<QPair<QString, QString>> texts = {
        {QStringLiteral("ProgStopRun"), QStringLiteral("程式停止執行")},
        {QStringLiteral("ErrorNoUserRec"), QStringLiteral("查無使用者資料, 請由主選單登入")},
        {QStringLiteral("ErrorNoRightRec"), QStringLiteral("查無本程式的使用權限設定")},
        {QStringLiteral("ErrorNoRunRight"), QStringLiteral("您沒有執行本程式的權限")},
        {QStringLiteral("Connect_IDMENU_Fail"), QStringLiteral("無法連線到主選單資料庫")},
    };
    // Runs one insert per pair, so the catalogue holds exactly these five messages.
    for (const auto &t : texts)
        c->execute(QStringLiteral("INSERT INTO Msg (MsgID, MsgText) VALUES (%1, %2)").arg(QuotStr(t.first), QuotStr(t.second)));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds a TRV518 demo root."));
    parser.addHelpOption();
    const QCommandLineOption rootOpt(QStringLiteral("root"), QStringLiteral("Demo root."), QStringLiteral("ROOT"));
    const QCommandLineOption forceOpt(QStringLiteral("force"), QStringLiteral("Build the store database anew."));
    const QCommandLineOption sizeOpt(QStringLiteral("materials"), QStringLiteral("Materials (default 300)."),
                                     QStringLiteral("N"), QStringLiteral("300"));
    parser.addOptions({rootOpt, forceOpt, sizeOpt});
    // process() deals with --help and with unknown options itself, before the root check below
    // runs.
    parser.process(app);
    // Without a root nothing is written. The exit status is 2, which keeps it apart from the 1
    // used for failures during seeding.
    if (!parser.isSet(rootOpt)) {
        std::fprintf(stderr, "trv518-seed: --root is required\n");
        return 2;
    }
    try {
        // Every database the seeder writes is an embedded one.
        ApplyDialect(QStringLiteral("SQLITE"));
        // Relative roots are made absolute, so the paths written into LAUNCH.INI do not depend on
        // the working directory.
        const QString root = QDir(parser.value(rootOpt)).absolutePath();
        // The return value of mkpath is ignored, and reruns over existing directories go ahead.
        for (const char *sub : {"bin", "DAT", "LOG"})
            QDir().mkpath(root + u'/' + QLatin1String(sub));
        const QString store = root + QStringLiteral("/DAT/store.db");
        // The store is rebuilt only with --force or when it is missing. Removing it first stops a
        // forced rebuild from adding to old data.
        if (parser.isSet(forceOpt) || !QFile::exists(store)) {
            QFile::remove(store);
            auto c = OpenSqlite(store);
            CreateStoreSchema(*c);
            StoreSize size;
            // toInt gives 0 for a value that is not a number. Without the option the value is 300.
            size.materials = parser.value(sizeOpt).toInt();
            GenerateStore(*c, size);
            std::printf("trv518-seed: store database %s\n", qPrintable(store));
        }
        // The menu database and the catalogue are rebuilt whether or not --force is given.
        SeedMenu(root + QStringLiteral("/DAT/menu.db"));
        SeedCatalogue(root + QStringLiteral("/bin/IDMSG.MDB"));
        const QString ini = root + QStringLiteral("/DAT/IDPARAM.INI");
        // An existing settings file is left alone, so edits to it survive reruns.
        if (!QFile::exists(ini)) {
            WriteText(ini, QStringLiteral("[PARAM]\r\nCustName=示範總部\r\nCalendar=YYYY/MM/DD\r\nDateSep=/\r\n"
                                          "IDMSG=IDMSG.MDB\r\nPwdKey=QMKEY5\r\n")
                               .toUtf8());
        }
        // Always rewritten. It names HQ01 in group ADMIN as the user and gives the absolute store
        // and menu paths of this root, with CRLF line endings like the settings file.
        WriteText(root + QStringLiteral("/DAT/LAUNCH.INI"),
                  (QStringLiteral("[LAUNCH]\r\nUserID=HQ01\r\nGrpID=ADMIN\r\nAPID=QM\r\n") + QStringLiteral("ADOCntStr=Provider=SQLite;Data Source=") + store
                   + QStringLiteral("\r\nDBPWD=\r\nIDMENUCNTSTR=Provider=SQLite;Data Source=") + root
                   + QStringLiteral("/DAT/menu.db\r\n"))
                      .toUtf8());
        return 0;
    } catch (const std::exception &e) {
        // Any std::exception from the seeding steps is reported on stderr and gives exit status 1.
        std::fprintf(stderr, "trv518-seed: %s\n", e.what());
        return 1;
    }
}
