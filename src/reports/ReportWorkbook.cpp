#include "reports/ReportWorkbook.h"

#include "config/Globals.h"
#include "db/Connection.h"
#include "db/Literals.h"
#include "db/SharedRoutines.h"
#include "db/Connect.h"
#include "base/UserSeam.h"
#include "base/AppError.h"
#include "base/WholeFile.h"
#include "log/ErrorLog.h"
#include "reports/ReportExport.h"
#include "reports/xls/XlsError.h"
#include "reports/xls/XlsWorkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace trv {
namespace {

constexpr int kWorkbookTimeout = 5;

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// "Data Source=" and the file; a name with ";" or quotes in it is quoted so
// that it cannot end the value or add settings of its own.
QString DataSource(const QString &file)
{
    QString value = Native(file);
    if (value.contains(u';') || value.contains(u'"') || value.contains(u'\'') || value != value.trimmed())
        value = u'"' + value.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return QStringLiteral("Data Source=") + value + u';';
}

// A name beside the target that nothing uses yet, for the workbook while it
// is written; what an earlier, killed save left beside the target goes.
QString TempBeside(const QString &target)
{
    const QFileInfo info(target);
    const QString prefix = WholeFileWriter::TemporaryPrefix(info.fileName());
    const QDir folder = info.absoluteDir();
    const QStringList leftOvers = folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : leftOvers)
        QFile::remove(folder.filePath(name));
    for (;;) {
        const QString name = folder.filePath(prefix + QString::number(QRandomGenerator::global()->generate(), 36));
        if (!QFileInfo::exists(name))
            return name;
    }
}

// Reports the error being handled under `name`, telling of the target
// where it names the file written beside it: the user knows no other name.
void ReportNamingTarget(const QString &name, const QString &temp, const QString &target)
{
    CaptureCurrentError();
    QString text = gErr.description();
    if (!temp.isEmpty())
        text.replace(Native(temp), Native(target));
    try {
        throw AppError(gErr.number(), text);
    } catch (...) {
        ErrMsg(name);
    }
}

// Puts the finished workbook in the target's place in one step.
void PutInPlace(const QString &temp, const QString &target)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(temp).toStdString(), QFile::encodeName(target).toStdString(), ec);
    if (ec)
        throw AppError(ErrNo::PathFileAccess, QStringLiteral("輸出檔沒有寫成，原來的檔案不變: ") + Native(target)
                                                  + QStringLiteral(" (") + QString::fromLocal8Bit(ec.message()) + u')');
}

void RemoveQuietly(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

// The writer's own words go below the message, so the user learns why.
void CannotOpen(const QString &psFileName)
{
    QString text = QStringLiteral("無法開啟輸出檔:") + psFileName;
    if (!gErr.description().isEmpty())
        text += u'\n' + gErr.description();
    Notice(text);
}

QString ValueList(const QStringList &cells)
{
    QStringList quoted;
    quoted.reserve(cells.size());
    for (const QString &cell : cells)
        quoted << QuotStr(cell);
    return QStringLiteral(" (") + quoted.join(QStringLiteral(" ,")) + u')';
}

int ColumnCount(const QList<QStringList> &rows)
{
    qsizetype cols = 0;
    for (const QStringList &r : rows)
        cols = std::max(cols, r.size());
    return static_cast<int>(cols);
}

// Every row padded to the same number of cells, as the statements need.
QStringList Padded(QStringList cells, int cols)
{
    while (cells.size() < cols)
        cells << QString();
    return cells;
}

// Closes the connection (which writes the unfinished file) and removes that
// file; used after a failure, so nothing of it stays behind.
void Abandon(std::shared_ptr<Connection> &cn, const QString &temp)
{
    try {
        if (cn)
            cn->close();
    } catch (...) {
        // The file is removed below in any case.
    }
    cn.reset();
    RemoveQuietly(temp);
}

} // namespace

QString NewWorkbookConnection(const QString &file)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=Excel 8.0;") + DataSource(file);
}

QString SampleWorkbookConnection(const QString &file)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=") + u'"'
        + QStringLiteral("Excel 8.0;HDR=NO") + u'"' + u';' + DataSource(file);
}

QString SampleWorkbookPath()
{
    return QDir(ProgramFolder()).filePath(QStringLiteral("Report.xls"));
}

void CheckSampleWorkbook(const QString &sample)
{
    const QString head = QStringLiteral("範本活頁簿無法使用: ") + Native(sample);
    int sheet = -1;
    try {
        sheet = XlsWorkbook::load(sample).sheetIndex(QStringLiteral("REPORT"));
    } catch (const AppError &e) {
        throw AppError(e.number(), head + u'\n' + e.description());
    }
    if (sheet < 0)
        throw AppError(XlsErr::NotFound, head + QStringLiteral("\n它沒有工作表 REPORT。"));
}

bool Save2XLS(const QList<QStringList> &rows, const QString &psFileName)
{
    std::shared_ptr<Connection> cn;
    QString temp;
    try {
        temp = TempBeside(psFileName);
        if (!ConnectADO(NewWorkbookConnection(temp), cn, kWorkbookTimeout)) {
            cn.reset();
            RemoveQuietly(temp);
            CannotOpen(psFileName);
            return false;
        }
        const int cols = ColumnCount(rows);
        QStringList items;
        for (int k = 0; k < cols; ++k)
            items << u'[' + QStringLiteral("F") + QString::number(k) + QStringLiteral("] varchar");
        cn->execute(QStringLiteral("Create Table [REPORT] ") + QStringLiteral(" (") + items.join(QStringLiteral(" ,"))
                    + u')');
        for (const QStringList &cells : rows)
            cn->execute(QStringLiteral("insert into  [REPORT]  values  ") + ValueList(Padded(cells, cols)));
        cn->close();
        cn.reset();
        PutInPlace(temp, psFileName);
        return true;
    } catch (...) {
        ReportNamingTarget(QStringLiteral("frmPrint_Save2XLS"), temp, psFileName);
        Abandon(cn, temp);
        return false;
    }
}

bool Save2SampleXLS(const QList<QStringList> &rows, const QString &psFileName, const QString &sample)
{
    std::shared_ptr<Connection> cn;
    QString temp;
    try {
        temp = TempBeside(psFileName);
        if (!QFile::copy(sample, temp))
            throw AppError(ErrNo::PathFileAccess, QStringLiteral("無法複製範本活頁簿 ") + Native(sample)
                                                      + QStringLiteral(" 到 ") + Native(QFileInfo(psFileName).absolutePath()));
        // A read-only sample must not give a read-only copy.
        QFile::setPermissions(temp, QFile::permissions(temp) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (!ConnectADO(SampleWorkbookConnection(temp), cn, kWorkbookTimeout)) {
            cn.reset();
            RemoveQuietly(temp);
            CannotOpen(psFileName);
            return false;
        }
        const int cols = ColumnCount(rows);
        QStringList items;
        for (int k = 0; k < cols; ++k)
            items << u'[' + QStringLiteral("F") + QString::number(k + 1) + u']';
        const QString head = QStringLiteral("insert into  [REPORT$] ") + QStringLiteral(" (")
            + items.join(QStringLiteral(" ,")) + QStringLiteral(" ) values ");
        for (const QStringList &cells : rows)
            cn->execute(head + ValueList(Padded(cells, cols)));
        cn->close();
        cn.reset();
        PutInPlace(temp, psFileName);
        return true;
    } catch (...) {
        ReportNamingTarget(QStringLiteral("frmPrint_Save2SampleXLS"), temp, psFileName);
        Abandon(cn, temp);
        return false;
    }
}

bool SaveReportXls(const QList<QStringList> &rows, const QString &psFileName)
{
    CheckReportTarget(psFileName);
    const QString sample = SampleWorkbookPath();
    if (IsFile(sample)) {
        CheckSampleWorkbook(sample);
        return Save2SampleXLS(rows, psFileName, sample);
    }
    return Save2XLS(rows, psFileName);
}

} // namespace trv
