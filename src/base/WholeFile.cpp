#include "base/WholeFile.h"

#include "base/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trv {
namespace {

constexpr qsizetype kBufferBytes = 1 << 16;

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// Syncs the folder so that the rename itself is on the disk.
void SyncFolder(const QString &folder)
{
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString FileErrorText(int errnum)
{
    if (errnum == ENOSPC || errnum == EDQUOT)
        return QStringLiteral("磁碟空間不足");
    if (errnum == EFBIG)
        return QStringLiteral("檔案超過允許的大小");
    const char *text = errnum != 0 ? std::strerror(errnum) : nullptr;
    if (!text || !*text)
        return QStringLiteral("系統錯誤 %1").arg(errnum);
    return QString::fromLocal8Bit(text);
}

QString WholeFileWriter::TemporaryPrefix(const QString &fileName)
{
    return u'.' + fileName + QStringLiteral(".partial-");
}

WholeFileWriter::WholeFileWriter(QString path) : m_path(std::move(path)) {}

WholeFileWriter::~WholeFileWriter()
{
    if (m_fd >= 0)
        discard();
}

void WholeFileWriter::fail(int errnum, const QString &what)
{
    if (!m_error.isEmpty())
        return;
    m_errno = errnum;
    m_error = QStringLiteral("無法寫入 ") + QDir::toNativeSeparators(m_path) + QStringLiteral(": ")
        + (what.isEmpty() ? FileErrorText(errnum) : what);
    setErrorString(m_error);
}

bool WholeFileWriter::open()
{
    if (m_path.trimmed().isEmpty()) {
        fail(ENOENT, QStringLiteral("沒有指定檔名"));
        return false;
    }
    // A link is followed: the file it names is the one replaced.
    QFileInfo info(m_path);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            info = QFileInfo(target);
    }
    if (info.isDir()) {
        fail(EISDIR, QStringLiteral("這是一個資料夾"));
        return false;
    }
    // Only a plain file is replaced; a device or a pipe never is.
    struct stat existing {};
    if (::stat(Native(info.absoluteFilePath()).constData(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        fail(EINVAL, QStringLiteral("不是一般檔案"));
        return false;
    }
    m_target = info.absoluteFilePath();
    const QDir folder = info.absoluteDir();
    if (!folder.exists()) {
        fail(ENOENT, QStringLiteral("找不到資料夾 ") + QDir::toNativeSeparators(folder.absolutePath()));
        return false;
    }
    // What a killed writer left behind for this destination goes first.
    const QString prefix = TemporaryPrefix(info.fileName());
    const QStringList leftOvers = folder.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : leftOvers)
        QFile::remove(folder.filePath(name));

    // A replaced file keeps its permissions; a new one gets the usual ones.
    mode_t mode = 0666;
    struct stat st {};
    if (::stat(Native(info.absoluteFilePath()).constData(), &st) == 0)
        mode = st.st_mode & 07777;
    for (int attempt = 0; attempt < 8 && m_fd < 0; ++attempt) {
        m_temporary = folder.filePath(prefix + QString::number(QRandomGenerator::global()->generate(), 36));
        m_fd = ::open(Native(m_temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        fail(errno);
        return false;
    }
    if (st.st_mode != 0)
        ::fchmod(m_fd, mode);
    m_buffer.reserve(kBufferBytes);
    QIODevice::open(QIODevice::WriteOnly);
    return true;
}

qint64 WholeFileWriter::writeData(const char *data, qint64 size)
{
    if (m_fd < 0 || !m_error.isEmpty())
        return -1;
    if (m_buffer.size() + size > kBufferBytes && !flushBuffer())
        return -1;
    if (size >= kBufferBytes) {
        m_buffer.append(data, size);
        return flushBuffer() ? size : -1;
    }
    m_buffer.append(data, size);
    return size;
}

bool WholeFileWriter::flushBuffer()
{
    const char *p = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
            return false;
        }
        p += n;
        left -= n;
    }
    m_buffer.clear();
    return true;
}

bool WholeFileWriter::commit()
{
    if (m_fd < 0) {
        if (m_error.isEmpty())
            fail(EBADF, QStringLiteral("檔案沒有開啟"));
        return false;
    }
    bool ok = m_error.isEmpty() && flushBuffer();
    if (ok && ::fsync(m_fd) != 0) {
        fail(errno);
        ok = false;
    }
    if (::close(m_fd) != 0 && ok) {
        fail(errno);
        ok = false;
    }
    m_fd = -1;
    QIODevice::close();
    if (ok && ::rename(Native(m_temporary).constData(), Native(m_target).constData()) != 0) {
        fail(errno);
        ok = false;
    }
    if (!ok) {
        removeTemporary();
        return false;
    }
    m_temporary.clear();
    SyncFolder(QFileInfo(m_target).absolutePath());
    return true;
}

void WholeFileWriter::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    QIODevice::close();
    removeTemporary();
}

void WholeFileWriter::removeTemporary()
{
    if (!m_temporary.isEmpty())
        ::unlink(Native(m_temporary).constData());
    m_temporary.clear();
}

namespace {

bool WriteAll(WholeFileWriter &file, const QByteArray &bytes)
{
    return file.open() && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    WholeFileWriter file(path);
    const bool ok = WriteAll(file, bytes);
    if (!ok && error)
        *error = file.errorText();
    return ok;
}

AppError WriteFailure(const WholeFileWriter &file)
{
    const int e = file.errorNumber();
    const qint32 number = (e == ENOSPC || e == EDQUOT || e == EFBIG) ? ErrNo::DiskFull : ErrNo::PathFileAccess;
    return AppError(number, file.errorText());
}

void WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    WholeFileWriter file(path);
    if (!WriteAll(file, bytes))
        throw WriteFailure(file);
}

bool CreateOwnerOnlyFile(const QString &path)
{
    if (path.trimmed().isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return false;
    QStringList missing;
    for (QString folder = info.absolutePath(); !QFileInfo::exists(folder);) {
        missing.prepend(folder);
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    for (const QString &folder : std::as_const(missing)) {
        if (::mkdir(Native(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    int fd = -1;
    do {
        fd = ::open(Native(info.absoluteFilePath()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace trv
