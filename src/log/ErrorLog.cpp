/*
 * Writes the program's two logs. Error reports capture the current error into gErr, format it with
 * ErrorText, prefix a time line and append it to gErrFile; ErrMsgRet also beeps, shows the same
 * text in a box and pops any override cursor. WriteLog appends one masked, time-stamped line to
 * the activity log. Both encode text as CP950 and append through AppendToFile, which creates
 * missing files with mode 0600. The size checks delete a log that has grown past its limit.
 */
#include "log/ErrorLog.h"

#include "base/AppError.h"
#include "base/Cp950.h"
#include "base/SecretText.h"

#include <QGuiApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace trv {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The number as the error record writes it: a leading blank for a number
// of zero or more, a minus sign for a negative one.
QString SignedNumber(qint32 n)
{
    // 381 gives " 381" and -5 gives "-5", so signed and unsigned codes line up.
    return n >= 0 ? QStringLiteral(" ") + QString::number(n) : QString::number(n);
}

void WriteErrorRecord(const QString &text)
{
    // Every failure is swallowed, so reporting an error never raises another one.
    try {
        const QString timeLine = QStringLiteral("**記錄時間 - ")
            + QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd, HH:mm:ss")) + QStringLiteral(" ");
        // The time line comes first; the text from ErrorText ends with an empty line, which
        // separates records in the file.
        AppendToFile(gErrFile, EncodeCp950(timeLine + kCrLf + text));
    } catch (...) {
        // A missing LOG folder simply means nothing is written.
    }
}

void ResetPointer()
{
    // Override cursors exist only in a GUI application; the loop pops every nested one, such as
    // the wait cursor set during the count calculation.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
}

void CheckSize(const QString &file, qint64 limit)
{
    try {
        QFileInfo info(file);
        // The limit is in KiB: the default 100 removes a log larger than 102400 bytes.
        if (!file.isEmpty() && info.exists() && info.size() > limit * 1024)
            QFile::remove(file);
    } catch (...) {
    }
}

} // namespace

QString ErrorText(const QString &name, qint32 number, const QString &description)
{
    return QStringLiteral("處理程序: (") + MaskPasswords(name) + QStringLiteral(")") + kCrLf
        + QStringLiteral("執行錯誤, 代碼: ") + SignedNumber(number) + kCrLf
        + QStringLiteral("訊息: ") + kCrLf
        + QStringLiteral("     ") + MaskPasswords(description) + kCrLf
        + kCrLf;
}

void ErrLog(const QString &name)
{
    // The error is captured first so gErr reflects the exception being handled, not one raised
    // while reporting.
    CaptureCurrentError();
    WriteErrorRecord(ErrorText(name, gErr.number(), gErr.description()));
}

MsgAnswer ErrMsgRet(const QString &name)
{
    CaptureCurrentError();
    Beep();
    const QString text = ErrorText(name, gErr.number(), gErr.description());
    WriteErrorRecord(text);
    const MsgAnswer answer = MsgBox(text, MsgButtons::OK, MsgIcon::Exclamation, kAppTitle);
    // Runs after the box so a wait cursor does not stay behind the closed message.
    ResetPointer();
    return answer;
}

void ErrMsg(const QString &name)
{
    ErrMsgRet(name);
}

void AppendToFile(const QString &path, const QByteArray &bytes)
{
    // A log may name a connection: a file made here is its owner's alone.
    int fd = -1;
    if (!path.isEmpty()) {
        do {
            // Retried when interrupted by a signal; O_APPEND puts each write at the end of the
            // file, and the mode only applies when the file is created.
            fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
    }
    // An empty path also leaves fd at -1 and is reported as a missing path.
    if (fd < 0)
        throw AppError(ErrNo::PathNotFound, QStringLiteral("Path not found: ") + path);
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    // Loops over partial writes; a write of zero bytes counts as failure so the loop cannot spin
    // forever.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            throw AppError(ErrNo::DiskFull, QStringLiteral("Cannot write: ") + path);
        }
        data += n;
        left -= n;
    }
    // An interrupted close is not treated as a failed write.
    if (::close(fd) != 0 && errno != EINTR)
        throw AppError(ErrNo::DiskFull, QStringLiteral("Cannot write: ") + path);
}

void WriteLog(const QString &text, const QString &file)
{
    try {
        const QString target = file.isEmpty() ? gLogFile : file;
        const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            + QStringLiteral(" => ") + MaskPasswords(text) + kCrLf;
        AppendToFile(target, EncodeCp950(line));
    } catch (...) {
        // A failed line is reported to the error log, whose own write failures are swallowed.
        ErrLog(QStringLiteral("WriteLog"));
    }
}

void CheckLogSize(qint64 limit)
{
    CheckSize(gLogFile, limit);
}

void CheckErrSize(qint64 limit)
{
    CheckSize(gErrFile, limit);
}

} // namespace trv
