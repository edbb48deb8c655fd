#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace trv::xls {

// A compound file, the container of an Excel 97-2003 workbook: a directory
// of storages and streams. The directory is kept as read, so that rewriting
// a file changes nothing but the streams given new bytes.
class CompoundFile {
public:
    // Reads a compound file (version 3 or 4). Throws AppError
    // (XlsErr::NotExpectedFormat) when the bytes are not one or are damaged;
    // `what` names the file in the message.
    static CompoundFile read(const QByteArray &bytes, const QString &what);
    // A new compound file with one stream under the root.
    static CompoundFile withStream(const QString &name, const QByteArray &data);

    // The entry of the stream of that name directly under the root
    // (names compared without regard to case); -1 when there is none.
    int rootStream(const QString &name) const;
    // The names of the storages and streams directly under the root.
    QStringList rootNames() const;
    const QByteArray &streamData(int entry) const;
    void setStreamData(int entry, QByteArray data);

    // The file's bytes: version 3 with 512-byte sectors, streams under 4096
    // bytes in the mini stream, DIFAT sectors when the FAT needs more than
    // the header's 109 places.
    QByteArray write() const;

private:
    struct Entry {
        QByteArray raw; // the 128-byte directory entry as read
        QByteArray data;
    };
    QString entryName(int entry) const;
    quint8 entryType(int entry) const;
    QList<int> rootChildren() const;

    QList<Entry> m_entries;
};

} // namespace trv::xls
