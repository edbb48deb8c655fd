#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace trv {

// The text of a file system error number as the program tells it: "磁碟空間
// 不足" when the disk (or the user's quota) is full, else the system's own
// text. Never empty.
QString FileErrorText(int errnum);

// A file written whole or not at all. What is written goes to a temporary
// file beside the destination; commit() flushes it, syncs it to the disk and
// only then gives it the destination's name, so until then the old file
// stays as it was, and a failure, a kill or a full disk never leaves a cut
// file under that name. Without a commit the temporary file is removed.
// Temporary files that an earlier, killed writer left for the same
// destination are removed when the next writer opens. A link is followed;
// anything but a plain file (a device, a pipe) is refused, never replaced.
//
// It is a QIODevice, so section writers and QPdfWriter can write into it;
// the first failure is kept (errorText) and every later write fails.
class WholeFileWriter final : public QIODevice {
public:
    explicit WholeFileWriter(QString path);
    ~WholeFileWriter() override;

    // Creates the temporary file. False with errorText() when it cannot.
    bool open();
    // Puts the file in place. False with errorText() when any write, the
    // flush, the sync or the rename failed; the old file is then untouched.
    bool commit();
    // Drops what was written; the old file stays.
    void discard();

    // "無法寫入 <file>: <cause>" for the first failure; empty while all went well.
    QString errorText() const { return m_error; }
    // The file system error number of the first failure (0 for none).
    int errorNumber() const { return m_errno; }
    QString path() const { return m_path; }

    bool isSequential() const override { return true; }

    // The names of left-over temporary files look like this prefix.
    static QString TemporaryPrefix(const QString &fileName);

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool flushBuffer();
    void fail(int errnum, const QString &what = QString());
    void removeTemporary();

    QString m_path;
    QString m_target;  // the file replaced: m_path, or the file its link names
    QString m_temporary;
    int m_fd = -1;
    QByteArray m_buffer;
    QString m_error;
    int m_errno = 0;
};

// Writes a whole file with a WholeFileWriter. False with the reason in
// `error` ("無法寫入 <file>: <cause>") on failure; the old file stays.
bool SaveWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The same, raising AppError with that text (a full disk as ErrNo::DiskFull,
// anything else as ErrNo::PathFileAccess) on failure.
void WriteWholeFile(const QString &path, const QByteArray &bytes);

// Creates an empty file readable and writable by its owner only (mode 0600),
// and the folders missing on its way readable by the owner only (0700), when
// nothing is there by that name yet; for a file that will hold a password or
// a connection string before anything is written into it. True when it made
// the file; a file that is there is left as it is, mode and all.
bool CreateOwnerOnlyFile(const QString &path);

// The AppError that a failed writer raises.
class AppError;
AppError WriteFailure(const WholeFileWriter &file);

} // namespace trv
