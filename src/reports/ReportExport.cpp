#include "reports/ReportExport.h"

#include "config/Globals.h"
#include "gridmodel/FlexGridModel.h"
#include "base/AppError.h"
#include "base/Csv.h"
#include "base/WholeFile.h"

#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace trv {
namespace {

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Read-only in the sense of the file's own attribute: nobody may write it.
// (The file system would still let an administrator replace it.)
bool ReadOnlyFile(const QFileInfo &info)
{
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(info.permissions() & anyWrite) || !info.isWritable();
}

// True when another process holds a lock on part of the file, as office
// programs do on the documents they have open.
bool LockedElsewhere(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    const bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
#else
    Q_UNUSED(path);
    return false;  // the system itself refuses to replace a file that is open
#endif
}

// True when a spreadsheet or word processor has the file open: LibreOffice
// leaves ".~lock.NAME#" beside it, Microsoft Office "~$NAME".
bool OfficeLockFile(const QFileInfo &info)
{
    const QDir dir = info.absoluteDir();
    return dir.exists(QStringLiteral(".~lock.") + info.fileName() + u'#')
        || dir.exists(QStringLiteral("~$") + info.fileName());
}

} // namespace

QList<QStringList> TableSourceRows(const FlexGridModel &fgList)
{
    QList<QStringList> rows;
    rows.reserve(fgList.rows());
    for (int r = 0; r < fgList.rows(); ++r) {
        QStringList cells;
        cells.reserve(fgList.cols());
        for (int c = 0; c < fgList.cols(); ++c)
            cells << fgList.textMatrix(r, c);
        rows << cells;
    }
    return rows;
}

QByteArray ReportCsvBytes(const QList<QStringList> &rows)
{
    return CsvBytes(rows);
}

QString ReportFileName(const QString &fvHeader)
{
    QString name = fvHeader.trimmed().isEmpty() ? ProgramId() + QStringLiteral("報表輸出") : fvHeader.trimmed();
    for (QChar &c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c < u' ')
            c = u'_';
    return name;
}

void CheckReportTarget(const QString &path)
{
    if (path.trimmed().isEmpty())
        throw AppError(ErrNo::PathFileAccess, QStringLiteral("沒有指定輸出檔名"));
    const QFileInfo info(path);
    if (!info.absoluteDir().exists())
        throw AppError(ErrNo::PathNotFound,
                       QStringLiteral("找不到輸出檔的資料夾: ") + Native(info.absolutePath()));
    if (info.isDir())
        throw AppError(ErrNo::PathFileAccess, QStringLiteral("輸出檔名是一個資料夾: ") + Native(path));
    if (!info.exists())
        return;
    if (ReadOnlyFile(info))
        throw AppError(ErrNo::PermissionDenied, QStringLiteral("輸出檔是唯讀檔，無法覆寫: ") + Native(path));
    if (OfficeLockFile(info) || LockedElsewhere(path))
        throw AppError(ErrNo::FileAlreadyOpen,
                       QStringLiteral("輸出檔正由其他程式開啟中，請先關閉再存檔: ") + Native(path));
}

void SaveReportCsv(const QList<QStringList> &rows, const QString &path)
{
    CheckReportTarget(path);
    const QByteArray bytes = ReportCsvBytes(rows);
    try {
        WriteWholeFile(path, bytes);
    } catch (const AppError &failure) {
        throw AppError(failure.number(), QStringLiteral("輸出檔沒有寫成，原來的檔案不變: ") + failure.description());
    }
}

} // namespace trv
