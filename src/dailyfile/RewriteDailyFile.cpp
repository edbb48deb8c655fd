/*
 * Rebuilds the DD file of an earlier day, checking the day and store id, writing the file through
 * DailTXNbackup into a folder chosen from the program folder, then copying it into the backup
 * folder when that folder exists. Each step is shown on the optional panel and kept in the
 * activity log under kAction.
 */
#include "dailyfile/RewriteDailyFile.h"

#include "config/Globals.h"
#include "suite/Params.h"
#include "dailyfile/DailyFile.h"
#include "db/Literals.h"
#include "db/SharedRoutines.h"
#include "db/ActivityLog.h"
#include "base/AppError.h"
#include "base/WholeFile.h"
#include "log/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace trv {
namespace {

const QString kAction = QStringLiteral("重轉DD檔");
const QString kDefaultBakPath = QStringLiteral("C:\\QM58_SD");

// Shows a text on the panel and keeps it in the activity log.
void Report(const PanelMessage &panel, const QString &text)
{
    if (panel)
        panel(text);
    WriteAPLog(ProgramId(), kAction, text);
}

} // namespace

// Slashes are removed from the day, so "YYYY/MM/DD" with store S gives "DDYYYYMMDD_S.TXT".
QString DDFileName(const QString &day, const QString &storeID)
{
    QString digits = day;
    digits.remove(u'/');
    return QStringLiteral("DD") + digits + u'_' + storeID + QStringLiteral(".TXT");
}

QString DDFileFolder(const QString &programFolder)
{
    // The name test ignores case. Both returned paths end in a separator, so callers append the
    // file name directly.
    if (programFolder.contains(QLatin1String("VivirAvod"), Qt::CaseInsensitive)) {
        const QString ftpLog = QDir::toNativeSeparators(programFolder + QStringLiteral("/../../FTPDir/Log"));
        if (IsDir(ftpLog))
            return AddPathSep(ftpLog);
    }
    return QDir::toNativeSeparators(programFolder + QStringLiteral("/../DAT/"));
}

QString StoreIdFileNameProblem(const QString &storeID)
{
    // An empty answer means the id is usable in a file name. Otherwise the answer is a reason text
    // for the panel.
    if (storeID.contains(u'/') || storeID.contains(u'\\'))
        return QStringLiteral("含有路徑分隔字元");
    if (storeID.contains(QLatin1String("..")))
        return QStringLiteral("含有 \"..\"");
    for (const QChar c : storeID) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("含有控制字元");
    }
    return {};
}

QString DailyFileNotRewritten(const QString &countDate)
{
    return QStringLiteral("盤點已寫入，但 ") + countDate
        + QStringLiteral(" 的日交易資料DD檔沒有重寫，原來的檔案不變。");
}

bool RewriteDailyFile(const QString &countDate, const PanelMessage &panel, const Progress &progress)
{
    // This test runs before IsDate, so a day not before gOPDate answers true even when it is no
    // valid date.
    if (!(countDate < gOPDate))
        return true;
    if (!IsDate(countDate))
        return false;
    try {
        // The store id becomes part of the file name: it must not lead the
        // file into another folder.
        const QString problem = StoreIdFileNameProblem(gStoreID);
        if (!problem.isEmpty()) {
            Report(panel, QStringLiteral("產生日交易資料DD檔失敗: 店號 [") + gStoreID + QStringLiteral("] ") + problem
                              + QStringLiteral(", 不能作為檔名"));
            // The completion line is reported even when the store id is refused.
            Report(panel, QStringLiteral("重轉DD檔完成: ") + countDate);
            return false;
        }

        const QString name = DDFileName(countDate, gStoreID);
        const QString path = DDFileFolder(ProgramFolder()) + name;
        // The old file stays in place until the new one is whole.
        if (progress)
            progress(0);

        // DailTXNbackup reports its own errors and leaves any older file in place when it fails.
        const bool written = DailTXNbackup(countDate, path);
        if (!written) {
            Report(panel, QStringLiteral("產生日交易資料DD檔失敗: ") + path);
        } else {
            QString bakPath;
            // Without a BakPath parameter the default folder is used. When that folder does not
            // exist, no copy is made and the result is unchanged.
            if (!getParamValue(QStringLiteral("BakPath"), bakPath))
                bakPath = kDefaultBakPath;
            if (IsDir(bakPath)) {
                const QString copy = AddPathSep(bakPath) + name;
                QFile source(path);
                // A throw here skips the completion report and answers false, although the new
                // file was already written.
                if (!source.open(QIODevice::ReadOnly))
                    throw AppError(ErrNo::PathFileAccess, QStringLiteral("Path/File access error: ") + path
                                                              + QStringLiteral(" (") + source.errorString() + u')');
                // The copy, too, is whole or the old copy stays.
                WriteWholeFile(copy, source.readAll());
                Report(panel, QStringLiteral("產生DD檔: ") + path);
            }
        }
        Report(panel, QStringLiteral("重轉DD檔完成: ") + countDate);
        return written;
    } catch (...) {
        ErrMsg(QStringLiteral("fmQM4471_cmdAddNew_Click"));
    }
    return false;
}

} // namespace trv
