// trv518-batch: the program's routines without its window, for counts from
// scanners and nightly jobs.
//
//   trv518-batch [--connect CONNECTION | --connect-file FILE] [--root PROGRAM-ROOT]
//                [--user ID] [--menu CONNECTION | --no-rights-check] COMMAND ...
//     calc    --from YYYY/MM/DD --to YYYY/MM/DD [--category C] --out GRID.csv
//     commit  --from YYYY/MM/DD --to YYYY/MM/DD [--category C] --counts COUNTS.csv
//             [--sum-duplicates]
//     sheet   --count-date D --opening-date D --pdf FILE
//     blindsheet --from D --to D [--category C] --pdf FILE
//     order   --count-date D --pdf FILE
//     ddfile  --day D [--out FILE]
//     summary --from D --to D [--pdf FILE] [--csv FILE] [--xls FILE]
//
// Exit codes: 0 done, 1 refused or failed (message on stderr), 2 usage.
#include "BatchSeam.h"

#include "config/Globals.h"
#include "config/IniFile.h"
#include "suite/Params.h"
#include "suite/Rights.h"
#include "config/SettingsStore.h"
#include "dailyfile/DailyFile.h"
#include "dailyfile/RewriteDailyFile.h"
#include "reports/BlindSheet.h"
#include "reports/CountSheet.h"
#include "reports/OrderForm.h"
#include "reports/PageRender.h"
#include "reports/PeriodSummary.h"
#include "reports/ReportExport.h"
#include "reports/ReportWorkbook.h"
#include "reports/xls/XlsBackend.h"
#include "reports/StandardReport.h"
#include "reports/PrintDoc.h"
#include "reports/StockReportRows.h"
#include "db/Connection.h"
#include "db/Dialect.h"
#include "db/Literals.h"
#include "db/Connect.h"
#include "db/ActivityLog.h"
#include "gridmodel/FlexGridModel.h"
#include "gridmodel/GridCsv.h"
#include "base/AppError.h"
#include "base/Cp950.h"
#include "log/ErrorLog.h"
#include "base/NumberForm.h"
#include "count/CountsFile.h"
#include "count/CountsImport.h"
#include "count/StockCommit.h"
#include "count/StockCount.h"
#include "db/ConnectionString.h"
#include "msgcat/MsgCatalog.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <cstdio>
#include <unistd.h>

using namespace trv;

namespace {

const QString kUsage = QStringLiteral(
    "usage: trv518-batch [--connect CONNECTION | --connect-file FILE] [--root PROGRAM-ROOT] [--user ID]\n"
    "                    [--menu CONNECTION | --no-rights-check] COMMAND ...\n"
    "  calc    --from YYYY/MM/DD --to YYYY/MM/DD [--category C] --out GRID.csv\n"
    "  commit  --from YYYY/MM/DD --to YYYY/MM/DD [--category C] --counts COUNTS.csv [--sum-duplicates]\n"
    "  sheet   --count-date D --opening-date D --pdf FILE\n"
    "  blindsheet --from D --to D [--category C] --pdf FILE\n"
    "  order   --count-date D --pdf FILE\n"
    "  ddfile  --day D [--out FILE]\n"
    "  summary --from D --to D [--pdf FILE] [--csv FILE] [--xls FILE]\n"
    "  trv518-batch --help | -h | --version");

const QString kHelp = QStringLiteral(
    "Runs the stock-count program's routines without its window.\n"
    "  calc     the count grid of a period, written as the window's text export writes it\n"
    "  commit   the counted quantities of a counts file (material name or number,\n"
    "           counted quantity, order quantity, remark) committed as the period's count\n"
    "  sheet    the count sheet of a stored count as PDF\n"
    "  blindsheet  the blind count sheet of a period's count as PDF: material number,\n"
    "           name and category grouped by category, empty counted and remark\n"
    "           columns, no book quantity\n"
    "  order    the order form of a stored count as PDF\n"
    "  ddfile   a day's data file\n"
    "  summary  the period summary over the stored counts as PDF, CSV or workbook\n"
    "\n"
    "The connection: --connect, else the first line of --connect-file, else the\n"
    "environment variable TRV518_CONNECT, else the one the settings store keeps for\n"
    "the application id (so no password need stand in the arguments); a connection\n"
    "string is only ever shown with its password masked. --root names the program\n"
    "root (bin/, DAT/, LOG/); a DAT/IDPARAM.INI that is no settings file is refused.\n"
    "\n"
    "Rights, read as the window reads them: the menu database is --menu, else the\n"
    "environment variable TRV518_MENU_CONNECT, else the menu program's hand-over in\n"
    "the settings store (read, never cleared); the user is --user (else the login\n"
    "name), required for commit. commit needs the add right, sheet and blindsheet\n"
    "the print right (the window hides its buttons without them), the others the\n"
    "right to run the program. Without a menu database the tool refuses, unless\n"
    "--no-rights-check is given: it then acts with the database credentials'\n"
    "authority alone, and a commit says so in the Remark of its activity row.\n"
    "\n"
    "The counts file (UTF-8 with or without BOM, or code page 950; fields separated\n"
    "by commas, tabs or semicolons, the one the file uses) is checked whole before\n"
    "anything is written: a first line of captions and blank lines are passed over;\n"
    "every other line names a material of the count, by its name or its material\n"
    "number (a number that stands for more than one name is refused), and its\n"
    "counted quantity; quantities are an optional sign, digits (grouped by threes\n"
    "with commas, or not) and optional decimals, within +-999,999,999,999,999; the\n"
    "remark holds at most 100 characters; a material named twice is refused unless\n"
    "--sum-duplicates adds its counted and order quantities (remarks joined with\n"
    "\"; \"). A file naming no material is refused, so is a file that is no text of\n"
    "counts (UTF-16, binary data, NUL or control bytes, a line over 16,384 bytes,\n"
    "UTF-8 and code page 950 mixed). A refusal lists the bad lines (up to 50) with\n"
    "their numbers and leaves the store as it was.\n"
    "A count date after the business date (OPDATE) is committed as the window\n"
    "commits it; the day's data file is rewritten only for a count date before it.\n"
    "\n"
    "Exit codes: 0 done, 1 refused or failed (message on standard error), 2 usage.");

struct Args {
    QString connect, connectFile, root, user, menu, command;
    bool noRightsCheck = false;
    bool sumDuplicates = false;
    QHash<QString, QString> options;
};

// The Remark of the activity row of a commit made without the rights check.
const QString kNoRightsCheckRemark = QStringLiteral("未檢查使用權限 (trv518-batch --no-rights-check)");

// Refusals and failures carry their message to stderr and exit 1.
struct Refused {
    QString message;
};

bool ParseArgs(const QStringList &argv, Args &a, QString &error)
{
    static const QSet<QString> global = {QStringLiteral("--connect"), QStringLiteral("--connect-file"),
                                         QStringLiteral("--root"), QStringLiteral("--user"), QStringLiteral("--menu")};
    static const QSet<QString> commandOptions = {QStringLiteral("--from"), QStringLiteral("--to"),
                                                 QStringLiteral("--category"), QStringLiteral("--out"),
                                                 QStringLiteral("--counts"), QStringLiteral("--count-date"),
                                                 QStringLiteral("--opening-date"), QStringLiteral("--pdf"),
                                                 QStringLiteral("--day"), QStringLiteral("--csv"),
                                                 QStringLiteral("--xls")};
    for (int i = 1; i < argv.size(); ++i) {
        const QString arg = argv.at(i);
        // Flags without a value.
        if (a.command.isEmpty() && arg == QLatin1String("--no-rights-check")) {
            a.noRightsCheck = true;
            continue;
        }
        if (a.command == QLatin1String("commit") && arg == QLatin1String("--sum-duplicates")) {
            a.sumDuplicates = true;
            continue;
        }
        if (arg.startsWith(QLatin1String("--"))) {
            if (i + 1 >= argv.size()) {
                error = arg + QStringLiteral(" needs a value");
                return false;
            }
            const QString value = argv.at(++i);
            if (a.command.isEmpty() && global.contains(arg)) {
                if (arg == QLatin1String("--connect"))
                    a.connect = value;
                else if (arg == QLatin1String("--connect-file"))
                    a.connectFile = value;
                else if (arg == QLatin1String("--root"))
                    a.root = value;
                else if (arg == QLatin1String("--user"))
                    a.user = value;
                else
                    a.menu = value;
            } else if (!a.command.isEmpty() && commandOptions.contains(arg)) {
                a.options.insert(arg, value);
            } else {
                error = QStringLiteral("unknown option ") + arg;
                return false;
            }
        } else if (a.command.isEmpty()) {
            a.command = arg;
        } else {
            error = QStringLiteral("unexpected argument ") + arg;
            return false;
        }
    }
    static const QHash<QString, QStringList> required = {
        {QStringLiteral("calc"), {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--out")}},
        {QStringLiteral("commit"), {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--counts")}},
        {QStringLiteral("sheet"), {QStringLiteral("--count-date"), QStringLiteral("--opening-date"), QStringLiteral("--pdf")}},
        {QStringLiteral("blindsheet"), {QStringLiteral("--from"), QStringLiteral("--to"), QStringLiteral("--pdf")}},
        {QStringLiteral("order"), {QStringLiteral("--count-date"), QStringLiteral("--pdf")}},
        {QStringLiteral("ddfile"), {QStringLiteral("--day")}},
        {QStringLiteral("summary"), {QStringLiteral("--from"), QStringLiteral("--to")}},
    };
    if (!required.contains(a.command)) {
        error = a.command.isEmpty() ? QStringLiteral("no command") : QStringLiteral("unknown command ") + a.command;
        return false;
    }
    const QStringList needed = required.value(a.command);
    for (const QString &n : needed) {
        if (!a.options.contains(n)) {
            error = a.command + QStringLiteral(" needs ") + n;
            return false;
        }
    }
    if (a.command == QLatin1String("commit") && a.user.trimmed().isEmpty()) {
        error = QStringLiteral("commit needs --user");
        return false;
    }
    if (a.noRightsCheck && !a.menu.isEmpty()) {
        error = QStringLiteral("--menu and --no-rights-check exclude each other");
        return false;
    }
    if (a.command == QLatin1String("summary") && !a.options.contains(QStringLiteral("--pdf"))
        && !a.options.contains(QStringLiteral("--csv")) && !a.options.contains(QStringLiteral("--xls"))) {
        error = QStringLiteral("summary needs --pdf, --csv or --xls");
        return false;
    }
    return true;
}

// A date argument in the stored form, or a refusal naming the option.
QString StoredDateArg(const Args &a, const QString &option)
{
    const QString text = a.options.value(option).trimmed();
    const auto d = ToDate(text);
    if (!d)
        throw Refused{option + QStringLiteral(" ") + text + QStringLiteral(": 日期格式不對")};
    return StoredDate(d->date());
}

// Every date option given, checked before anything is opened; a period
// that ends before it begins is refused for calc, commit and blindsheet as the window
// refuses it.
void CheckDates(const Args &a)
{
    for (const char *option : {"--from", "--to", "--count-date", "--opening-date", "--day"}) {
        if (a.options.contains(QLatin1String(option)))
            StoredDateArg(a, QLatin1String(option));
    }
    if ((a.command == QLatin1String("calc") || a.command == QLatin1String("commit")
         || a.command == QLatin1String("blindsheet"))
        && StoredDateArg(a, QStringLiteral("--from")) > StoredDateArg(a, QStringLiteral("--to")))
        throw Refused{QStringLiteral("指定期初日期 大於盤點日期 無法作業!")};
}

// The first line of a connection file, its line break (CR LF, LF or CR)
// left off.
QString ConnectFileLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Refused{QStringLiteral("無法讀取連線字串檔: ") + path};
    QString line = DecodeUtf8OrCp950(f.read(64 * 1024));
    for (const QChar end : {u'\r', u'\n'}) {
        if (const qsizetype at = line.indexOf(end); at >= 0)
            line.truncate(at);
    }
    if (line.trimmed().isEmpty())
        throw Refused{QStringLiteral("連線字串檔的第一行是空的: ") + path};
    return line;
}

// The connection: --connect, else --connect-file, else TRV518_CONNECT, else
// the one the settings store keeps for the application id.
void Connect(const Args &a)
{
    QString text = a.connect;
    if (text.isEmpty() && !a.connectFile.isEmpty())
        text = ConnectFileLine(a.connectFile);
    if (text.isEmpty())
        text = qEnvironmentVariable("TRV518_CONNECT");
    if (text.isEmpty()) {
        // As at start-up: a refusal says why, the connection masked.
        const ConnectOutcome outcome = InitGCNT();
        if (outcome.connected() && gConn && gConn->isOpen())
            return;
        QString why = outcome.text.trimmed();
        why.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        throw Refused{why.isEmpty() ? QStringLiteral("連線失敗!") : why};
    }
    gCntStr = text;
    if (!ConnectADO(gCntStr, gConn))
        throw Refused{QStringLiteral("連線失敗! ") + gErr.description() + QStringLiteral(" (連線字串: ")
                      + ConnectionString::redacted(gCntStr) + u')'};
    SetDBType();
}

// The menu database: --menu, else TRV518_MENU_CONNECT, else the menu
// program's hand-over in the settings store, which stays there for the
// window's next start.
QString MenuConnection(const Args &a)
{
    if (!a.menu.isEmpty())
        return a.menu;
    if (const QString env = qEnvironmentVariable("TRV518_MENU_CONNECT"); !env.isEmpty())
        return env;
    return GetSetting(QStringLiteral("SYS"), QStringLiteral("ID"), QStringLiteral("IDMENUCNTSTR"));
}

// Opens the message catalogue when it is there, for the texts of the
// rights; without it a refusal says so in the tool's own words.
void OpenMessages()
{
    QString file = ReadIni(gIniFile, QStringLiteral("PARAM"), QStringLiteral("IDMSG"));
    if (file.isEmpty())
        file = QStringLiteral("IDMSG.MDB");
    file.replace(u'\\', u'/');
    if (QFileInfo(QDir::isAbsolutePath(file) ? file : ProgramFolder() + u'/' + file).isFile())
        InitMsgDB();
}

// The rights each command needs, as the window hides its buttons: commit
// (cmdAddNew) the add flag, the count sheet (cmdPrint) and the blind sheet
// beside it the print flag; the
// calculation, the order form, the period summary and the data file only
// the right to run the program.
struct NeededRights {
    bool add = false;
    bool print = false;
};

NeededRights RightsFor(const QString &command)
{
    NeededRights needs;
    needs.add = command == QLatin1String("commit");
    needs.print = command == QLatin1String("sheet") || command == QLatin1String("blindsheet");
    return needs;
}

// The user's rights for this program in the menu database, read as the
// window reads them; the group is the one the user's row names.
void CheckRights(const Args &a, NeededRights needs)
{
    if (a.noRightsCheck) {
        PrintError(QStringLiteral("trv518-batch: no menu database given; acting with the authority of the "
                                  "database credentials alone"));
        return;
    }
    const QString menuText = MenuConnection(a);
    if (menuText.isEmpty())
        throw Refused{QStringLiteral("沒有主選單資料庫, 無法檢查使用權限: 請以 --menu 或 TRV518_MENU_CONNECT 指定,"
                                     " 或加上 --no-rights-check")};
    std::shared_ptr<Connection> menu;
    if (!ConnectADO(menuText, menu))
        throw Refused{QStringLiteral("無法連線到主選單資料庫 ") + ConnectionString::redacted(menuText)};
    OpenMessages();
    Recordset user = menu->execute(QStringLiteral("Select * from ID_User  Where UserID = ") + QuotStr(gUserID));
    if (!user.eof()) {
        const QVariant group = user.value(QStringLiteral("GrpID"));
        gGrpID = group.isNull() ? QString() : group.toString();
    }
    user.close();
    QString why;
    if (!ReadRights(*menu, gUserID, gGrpID, gAPID.isEmpty() ? QStringLiteral("QM") : gAPID, ProgramId(), gRights, why))
        throw Refused{QStringLiteral("使用者 ") + gUserID + QStringLiteral(": ")
                      + (why.isEmpty() ? QStringLiteral("沒有執行本程式的權限") : why)};
    if (needs.add && !gRights.add)
        throw Refused{QStringLiteral("使用者 ") + gUserID + QStringLiteral(" 沒有寫入盤點資料的權限")};
    if (needs.print && !gRights.print)
        throw Refused{QStringLiteral("使用者 ") + gUserID + QStringLiteral(" 沒有列印的權限")};
}

// Writes a report's document (head and foot included) as a PDF file.
int SaveReport(StandardReport &report, const QString &path, const QString &what)
{
    SavePdf(report.vsp, path, what);
    PrintOut(what + QStringLiteral(" written to ") + path);
    return 0;
}

int Reports(const Args &a)
{
    StockReportRequest req;
    req.storeCode = kStoreCode;
    req.conn = gConn.get();
    const QString sc = StoredDateArg(a, QStringLiteral("--count-date"));
    const QString pdf = a.options.value(QStringLiteral("--pdf"));
    StandardReport report;
    if (a.command == QLatin1String("sheet")) {
        const QString bb = StoredDateArg(a, QStringLiteral("--opening-date"));
        report.header = QStringLiteral("庫存結算日報表");
        report.progID = QStringLiteral("QM4471");
        WriteCountSheet(report.vsp, ReportConnection(req.conn), req, sc, bb);
        return SaveReport(report, pdf, QStringLiteral("庫存盤點表"));
    }
    report.header = sc + QStringLiteral(" 訂貨表");
    report.progID = QStringLiteral("QM4471A");
    WriteOrderForm(report.vsp, ReportConnection(req.conn), req.storeCode, sc);
    return SaveReport(report, pdf, QStringLiteral("訂貨單"));
}

int DailyFile(const Args &a)
{
    const QString day = StoredDateArg(a, QStringLiteral("--day"));
    QString out = a.options.value(QStringLiteral("--out"));
    if (out.isEmpty()) {
        if (const QString problem = StoreIdFileNameProblem(gStoreID); !problem.isEmpty())
            throw Refused{problem};
        out = DDFileFolder(ProgramFolder()) + DDFileName(day, gStoreID);
    }
    if (!DailTXNbackup(day, out))
        throw Refused{QStringLiteral("產生日交易資料DD檔失敗: ") + out};
    PrintOut(QStringLiteral("產生DD檔: ") + out);
    return 0;
}

// The period summary of the counts from --from to --to, checked as the
// window checks it, written to each file asked for.
int Summary(const Args &a, BatchSeam &seam)
{
    const QString bb = StoredDateArg(a, QStringLiteral("--from"));
    const QString sc = StoredDateArg(a, QStringLiteral("--to"));
    FlexGridModel chainGrid;
    const SummaryPeriod period = CheckSummaryPeriod(DBDateDisp(bb), DBDateDisp(sc), chainGrid);
    switch (period.status) {
    case SummaryPeriod::Status::Ready:
    case SummaryPeriod::Status::BrokenChain:
        break;
    case SummaryPeriod::Status::Failed:
        throw Refused{};  // reported on standard error already
    default:
        throw Refused{period.notice};
    }
    const QList<std::pair<QString, QString>> &chain = period.chain;
    const ChainFault &fault = period.fault;
    if (!fault.holds()) {
        // The counts with a faulty date, that date between asterisks.
        QStringList lines{fault.message};
        for (int k = 0; k < chain.size(); ++k) {
            const bool badOpening = fault.cells.contains({k + 1, 0});
            const bool badCount = fault.cells.contains({k + 1, 1});
            if (!badOpening && !badCount)
                continue;
            const auto mark = [](const QString &date, bool bad) {
                return bad ? u'*' + DBDateDisp(date) + u'*' : DBDateDisp(date);
            };
            lines << QStringLiteral("  ") + mark(chain[k].first, badOpening) + QStringLiteral(" - ")
                    + mark(chain[k].second, badCount);
        }
        throw Refused{lines.join(u'\n')};
    }

    StandardReport report;
    ReportTarget target = report.target();
    WritePeriodSummary(target, a.options.value(QStringLiteral("--from")).trimmed(),
                       a.options.value(QStringLiteral("--to")).trimmed(), PeriodSummaryRows(*gConn, bb, sc));
    if (const QString pdf = a.options.value(QStringLiteral("--pdf")); !pdf.isEmpty()) {
        SavePdf(report.vsp, pdf, kSummaryTitle);
        PrintOut(kSummaryTitle + QStringLiteral(" written to ") + pdf);
    }
    const QList<QStringList> rows = TableSourceRows(report.table);
    if (const QString csv = a.options.value(QStringLiteral("--csv")); !csv.isEmpty()) {
        SaveReportCsv(rows, csv);
        PrintOut(kSummaryTitle + QStringLiteral(" written to ") + csv);
    }
    if (const QString xls = a.options.value(QStringLiteral("--xls")); !xls.isEmpty()) {
        RegisterXlsWorkbookBackend();
        const int before = seam.messages;
        if (!SaveReportXls(rows, xls))
            throw Refused{seam.messages > before ? QString()
                                                 : QStringLiteral("無法開啟輸出檔:") + xls + u' ' + gErr.description()};
        PrintOut(kSummaryTitle + QStringLiteral(" written to ") + xls);
    }
    return 0;
}

// The calculated count of a period, as the window's grid holds it.
FlexGridModel Calculate(const Args &a, CountPeriod &period)
{
    period.bb = StoredDateArg(a, QStringLiteral("--from"));
    period.sc = StoredDateArg(a, QStringLiteral("--to"));
    period.matType = a.options.value(QStringLiteral("--category"));
    if (period.bb > period.sc)
        throw Refused{QStringLiteral("指定期初日期 大於盤點日期 無法作業!")};
    QString shift;
    period.shiftMatRpt = getParamValue(QStringLiteral("ShiftMatRpt"), shift) ? shift.toUpper() : QStringLiteral("N");
    CountRows rows = CalculateCount(*gConn, period);
    if (rows.empty())
        throw Refused{QStringLiteral("沒有設定物料主檔(MATLIST) 無法作業!")};
    FlexGridModel grid;
    grid.setRows(1);
    grid.setFixedRows(1);
    grid.setCols(kCountCols);
    grid.setFixedCols(3);
    const QStringList captions = {QStringLiteral("期初日期"), QStringLiteral("料號"),   QStringLiteral("物料名稱"),
                                  QStringLiteral("期初庫存"), QStringLiteral("購入"),   QStringLiteral("轉入"),
                                  QStringLiteral("轉出"),     QStringLiteral("損耗"),   QStringLiteral("銷售量"),
                                  QStringLiteral("庫存量"),   QStringLiteral("檢查 備註"), QStringLiteral("盤盈虧"),
                                  QStringLiteral("訂貨")};
    for (int c = 0; c < kCountCols; ++c)
        grid.setTextMatrix(0, c, captions.at(c));
    AddCountRows(grid, rows);
    return grid;
}

// The grid as the window's text export writes it: the header and columns 1 on.
void WriteGridCsv(FlexGridModel &grid, const QString &path)
{
    grid.setFixedRows(0);
    grid.setFixedCols(1);
    try {
        SaveGridCsv(grid, path);
    } catch (...) {
        grid.setFixedRows(1);
        grid.setFixedCols(3);
        throw;
    }
    grid.setFixedRows(1);
    grid.setFixedCols(3);
}

// The counts file's bytes, read before anything is opened.
QByteArray ReadCountsBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Refused{QStringLiteral("無法開啟盤點數量檔: ") + path};
    return f.readAll();
}

// The counts file read against the calculated grid (materials by name or
// number) and put into it, as the window's import puts it: refused whole,
// listing every bad line, unless every line is taken.
void ImportCounts(FlexGridModel &grid, const QByteArray &bytes, const Args &a)
{
    CountsImportOptions options;
    options.duplicates = a.sumDuplicates ? DuplicateRule::Sum : DuplicateRule::Refuse;
    const CountsImportPreview preview = PreviewCountsImport(bytes, grid, options);
    if (!preview.problems.isEmpty()) {
        QStringList lines{QStringLiteral("盤點數量檔有錯誤, 沒有寫入任何資料: ") + a.options.value(QStringLiteral("--counts"))};
        for (const QString &line : CountsProblemLines(preview.problems))
            lines << QStringLiteral("  ") + line;
        throw Refused{lines.join(u'\n')};
    }
    const CountsImportApplied applied = ApplyCountsImport(grid, preview);
    if (!applied.ok)
        throw Refused{applied.reason};
}

// The blind count sheet of the calculated grid, as the count tab prints it.
int BlindSheet(const FlexGridModel &grid, const CountPeriod &period, const QString &pdf)
{
    StandardReport report;
    report.header = kBlindSheetTitle;
    report.progID = kBlindSheetProgID;
    WriteBlindSheet(report.vsp, BlindSheetRows(grid, ReadMatTypes(*gConn)), period.bb, period.sc);
    return SaveReport(report, pdf, kBlindSheetTitle);
}

int Run(const Args &a, BatchSeam &seam)
{
    if (const QString fault = SettingsFileFault(gIniFile); !fault.isEmpty())
        throw Refused{QStringLiteral("設定檔不對, 無法作業: ") + gIniFile + QStringLiteral(" (") + fault + u')'};
    gUserID = a.user.isEmpty() ? qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME")) : a.user.trimmed();
    const bool commit = a.command == QLatin1String("commit");
    // The activity row's UserID is varchar(20) on every engine.
    if (commit && ColumnChars(gUserID) > 20)
        throw Refused{QStringLiteral("使用者代號超過 20 個字: ") + gUserID};
    CheckDates(a);
    const QByteArray counts = commit ? ReadCountsBytes(a.options.value(QStringLiteral("--counts"))) : QByteArray();
    Connect(a);
    CheckRights(a, RightsFor(a.command));
    InitQM5();
    if (a.command == QLatin1String("sheet") || a.command == QLatin1String("order"))
        return Reports(a);
    if (a.command == QLatin1String("summary"))
        return Summary(a, seam);
    if (a.command == QLatin1String("ddfile"))
        return DailyFile(a);

    CountPeriod period;
    FlexGridModel grid = Calculate(a, period);
    if (a.command == QLatin1String("blindsheet"))
        return BlindSheet(grid, period, a.options.value(QStringLiteral("--pdf")));
    if (!commit) {
        WriteGridCsv(grid, a.options.value(QStringLiteral("--out")));
        PrintOut(QStringLiteral("%1 rows written to %2").arg(grid.rows() - 1).arg(a.options.value(QStringLiteral("--out"))));
        return 0;
    }

    ImportCounts(grid, counts, a);
    const int before = seam.messages;
    // A count date after the business date is committed as the window
    // commits it; only a past day's data file is rewritten.
    const CountCommitNote note{ProgramId(), a.noRightsCheck ? std::optional<QString>(kNoRightsCheckRemark)
                                                            : std::nullopt};
    if (!SaveMATRPT(grid, period.sc, period.matType, *gConn, SaveMode::Batched, {}, &note))
        throw Refused{seam.messages > before ? QString() : QStringLiteral("無法存檔")};
    PrintOut(QStringLiteral("%1 rows committed for %2").arg(grid.rows() - 1).arg(period.sc));
    if (period.sc < gOPDate && !RewriteDailyFile(period.sc, [](const QString &text) { PrintOut(text); }))
        throw Refused{DailyFileNotRewritten(period.sc) + QStringLiteral(" 請執行: trv518-batch ddfile --day ")
                      + period.sc};
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The routines may lay out text and pages; they need no screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QByteArray runtime = QDir::tempPath().toLocal8Bit() + "/trv518-runtime-" + QByteArray::number(getuid());
        QDir().mkpath(QString::fromLocal8Bit(runtime));
        QFile::setPermissions(QString::fromLocal8Bit(runtime), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
    // Standard error carries the tool's own messages only: what Qt itself
    // has to say (platform and font notes) is not for the tool's caller.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 2 && (args.at(1) == QLatin1String("--help") || args.at(1) == QLatin1String("-h"))) {
        PrintOut(kUsage + QStringLiteral("\n\n") + kHelp);
        return 0;
    }
    if (args.size() == 2 && args.at(1) == QLatin1String("--version")) {
        PrintOut(QStringLiteral("trv518-batch %1.%2.%3").arg(VersionMajor()).arg(VersionMinor()).arg(VersionRevision()));
        return 0;
    }
    Args a;
    QString error;
    if (!ParseArgs(args, a, error)) {
        std::fprintf(stderr, "trv518-batch: %s\n%s\n", qPrintable(error), qPrintable(kUsage));
        return 2;
    }
    // File names are the caller's: the program's set-up moves the working
    // folder to the program folder.
    for (const char *option : {"--out", "--pdf", "--csv", "--xls", "--counts"}) {
        const auto it = a.options.find(QLatin1String(option));
        if (it != a.options.end() && !it->trimmed().isEmpty())
            *it = QDir::current().absoluteFilePath(*it);
    }
    if (!a.connectFile.trimmed().isEmpty())
        a.connectFile = QDir::current().absoluteFilePath(a.connectFile);
    BatchSeam seam;
    SetSeam(&seam);
    SetProgramId(QStringLiteral("TRV518"));
    const QString root = a.root.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..") : a.root;
    SetProgramFolder(QDir(root).absoluteFilePath(QStringLiteral("bin")));
    InitGlobal();
    int rc = 1;
    try {
        rc = Run(a, seam);
    } catch (const Refused &r) {
        if (!r.message.isEmpty())
            PrintError(QStringLiteral("trv518-batch: ") + r.message);
    } catch (...) {
        CaptureCurrentError();
        ErrLog(QStringLiteral("trv518-batch ") + a.command);
        PrintError(QStringLiteral("trv518-batch: ") + gErr.description());
    }
    // Connections close before the application object goes.
    gConn.reset();
    return rc;
}
