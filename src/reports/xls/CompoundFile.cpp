/*
 * Reads and writes the compound file container of an Excel 97-2003 workbook. Reader checks the
 * header and builds the FAT, taking FAT sector numbers first from the header's places and then
 * from any DIFAT sector chain. It then follows sector chains for the directory, the mini stream,
 * the mini FAT and each stream. Any broken link, loop or out-of-range sector ends in Damaged. read
 * keeps every 128-byte directory entry as read and loads the stream data. write lays out a fresh
 * version 3 file and rewrites only the start sector and size fields of the root and stream
 * entries, so names and tree links pass through unchanged.
 */
#include "reports/xls/CompoundFile.h"

#include "base/AppError.h"
#include "reports/xls/XlsBytes.h"
#include "reports/xls/XlsError.h"

#include <vector>

namespace trv::xls {
namespace {

// Special FAT values mark a free sector, the end of a chain, a sector holding the FAT and a sector
// holding the DIFAT. NoStream marks a missing sibling or child link in a directory entry.
constexpr quint32 FreeSect = 0xFFFFFFFF;
constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FatSect = 0xFFFFFFFD;
constexpr quint32 DifSect = 0xFFFFFFFC;
constexpr quint32 NoStream = 0xFFFFFFFF;
// write always uses these sizes; read takes the sector size and the cutoff from the header
// instead.
constexpr int SectorSize = 512;
constexpr int MiniSectorSize = 64;
constexpr quint32 MiniStreamCutoff = 4096;
// The header holds the first 109 FAT sector numbers; any further FAT sectors are listed in DIFAT
// sectors.
constexpr int HeaderDifatPlaces = 109;
constexpr quint8 TypeStorage = 1;
constexpr quint8 TypeStream = 2;
constexpr quint8 TypeRoot = 5;

// Every compound file starts with these 8 bytes; readHeader checks for them and write puts them
// first.
const char Signature[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
// The class id Excel gives the root of its workbooks.
const char ExcelClassId[16] = {'\x20', '\x08', '\x02', '\x00', '\x00', '\x00', '\x00', '\x00',
                               '\xC0', '\x00', '\x00', '\x00', '\x00', '\x00', '\x00', '\x46'};

// Every structural error in the container gives the same NotExpectedFormat message, naming the
// file by `what`.
[[noreturn]] void Damaged(const QString &what)
{
    throw AppError(XlsErr::NotExpectedFormat, QStringLiteral("%1 的內容已損壞，無法讀取。").arg(what));
}

// Builds a 128-byte entry. The name's bytes go at offset 0 and their count plus 2 goes at 64, so a
// name of 8 UTF-16 units (16 bytes) stores 18, which entryName reads back as 18/2-1 = 8
// characters. The type goes at 66, there are no siblings at 68/72, `child` goes at 76 and the
// start sector at 116. The size at 120 stays 0 until write fills it in.
QByteArray DirectoryEntry(const QString &name, quint8 type, quint32 child)
{
    QByteArray raw(128, '\0');
    const QByteArray units = Utf16Bytes(name);
    raw.replace(0, units.size(), units);
    SetU16(raw, 64, static_cast<quint16>(units.size() + 2));
    raw[66] = static_cast<char>(type);
    raw[67] = 1; // black
    SetU32(raw, 68, NoStream);
    SetU32(raw, 72, NoStream);
    SetU32(raw, 76, child);
    if (type == TypeRoot)
        raw.replace(80, 16, QByteArray(ExcelClassId, 16));
    SetU32(raw, 116, EndOfChain);
    return raw;
}

// Reads a compound file's sectors and chains.
class Reader {
public:
    // Keeps only a reference to `bytes`, which must outlive the Reader; read uses the Reader only
    // within its own call.
    Reader(const QByteArray &bytes, const QString &what) : m_bytes(bytes), m_what(what) {}

    // Accepts only version 3 with 512-byte sectors or version 4 with 4096-byte sectors, and
    // 64-byte mini sectors. Each DIFAT sector holds sectorSize/4-1 FAT sector numbers (127 for
    // 512-byte sectors) followed by the number of the next DIFAT sector.
    void readHeader()
    {
        if (m_bytes.size() < 512 || !m_bytes.startsWith(QByteArray(Signature, 8)))
            throw AppError(XlsErr::NotExpectedFormat,
                           QStringLiteral("%1 不是 Excel 97-2003 活頁簿。").arg(m_what));
        const quint16 major = U16(m_bytes, 26);
        const quint16 shift = U16(m_bytes, 30);
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
            Damaged(m_what);
        m_sectorSize = 1 << shift;
        m_miniSize = 1 << U16(m_bytes, 32);
        if (m_miniSize != MiniSectorSize)
            Damaged(m_what);
        if (m_bytes.size() < m_sectorSize)
            Damaged(m_what);
        // The header takes the first sector slot, so a 2560-byte file with 512-byte sectors has
        // (2560-1)/512 = 4 sectors after it. A partial last sector still counts, because 2600
        // bytes give 5.
        m_sectorCount = static_cast<quint32>((m_bytes.size() - 1) / m_sectorSize);
        m_cutoff = U32(m_bytes, 56);

        // FAT sectors are themselves sectors, so a larger count is damage; the check also keeps
        // the reservation below in bounds.
        const quint32 fatCount = U32(m_bytes, 44);
        if (fatCount > m_sectorCount)
            Damaged(m_what);
        std::vector<quint32> fatSectors;
        for (int i = 0; i < HeaderDifatPlaces && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(U32(m_bytes, 76 + 4 * i));
        quint32 difat = U32(m_bytes, 68);
        // guard allows at most one step per sector, so a looping DIFAT chain ends in Damaged
        // instead of running forever.
        quint32 guard = 0;
        const int perDifat = m_sectorSize / 4 - 1;
        while (fatSectors.size() < fatCount && difat != EndOfChain && difat != FreeSect) {
            if (++guard > m_sectorCount)
                Damaged(m_what);
            const QByteArray sector = sectorBytes(difat);
            for (int i = 0; i < perDifat && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(U32(sector, 4 * i));
            difat = U32(sector, 4 * perDifat);
        }
        if (fatSectors.size() < fatCount)
            Damaged(m_what);
        // Each FAT sector adds sectorSize/4 links (128 for 512-byte sectors), so m_fat[n] is the
        // sector that follows sector n.
        m_fat.reserve(fatCount * (m_sectorSize / 4));
        for (quint32 s : fatSectors) {
            const QByteArray sector = sectorBytes(s);
            for (int i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(U32(sector, 4 * i));
        }
    }

    // Sector n lies at (n+1)*sectorSize, after the header slot; with 512-byte sectors, sector 0 is
    // bytes 512 to 1023.
    QByteArray sectorBytes(quint32 sector) const
    {
        if (sector >= m_sectorCount)
            Damaged(m_what);
        QByteArray out = m_bytes.mid(static_cast<qsizetype>(sector + 1) * m_sectorSize, m_sectorSize);
        // A file cut short in its last sector reads as padded with zeros.
        if (out.size() < m_sectorSize)
            out.append(QByteArray(m_sectorSize - out.size(), '\0'));
        return out;
    }

    // The bytes of a chain of sectors; `size` < 0 reads the whole chain.
    QByteArray chain(quint32 start, qint64 size) const
    {
        // Follows m_fat from `start`. A link at or past the FAT's end, which includes the special
        // FAT values, means a broken chain, and more steps than there are sectors means a loop.
        // With a size given, reading stops once enough bytes are in, a chain too short for the
        // size is damage, and the excess of the last sector is cut off.
        QByteArray out;
        quint32 s = start;
        quint32 guard = 0;
        while (s != EndOfChain && (size < 0 || out.size() < size)) {
            if (s >= m_fat.size() || ++guard > m_sectorCount)
                Damaged(m_what);
            out.append(sectorBytes(s));
            s = m_fat[s];
        }
        if (size >= 0) {
            if (out.size() < size)
                Damaged(m_what);
            out.truncate(size);
        }
        return out;
    }

    // Works like chain, but over the mini stream's 64-byte sectors, linked by the mini FAT, and
    // each sector must lie wholly inside miniStream. A size of 1000 takes Ceil(1000, 64) = 16 mini
    // sectors, and the last 24 bytes are truncated.
    QByteArray miniChain(const QByteArray &miniStream, const std::vector<quint32> &miniFat, quint32 start,
                         qint64 size) const
    {
        QByteArray out;
        quint32 s = start;
        quint32 guard = 0;
        while (out.size() < size) {
            if (s >= miniFat.size() || ++guard > miniFat.size()
                || static_cast<qint64>(s + 1) * MiniSectorSize > miniStream.size())
                Damaged(m_what);
            out.append(miniStream.constData() + static_cast<qsizetype>(s) * MiniSectorSize, MiniSectorSize);
            s = miniFat[s];
        }
        out.truncate(size);
        return out;
    }

    quint32 cutoff() const { return m_cutoff; }
    int sectorSize() const { return m_sectorSize; }
    const QString &what() const { return m_what; }

private:
    const QByteArray &m_bytes;
    QString m_what;
    int m_sectorSize = SectorSize;
    int m_miniSize = MiniSectorSize;
    quint32 m_sectorCount = 0;
    quint32 m_cutoff = MiniStreamCutoff;
    std::vector<quint32> m_fat;
};

// Rounds the division up for sector counts, e.g. Ceil(513, 512) = 2, and narrows the result to 32
// bits.
quint32 Ceil(qint64 n, qint64 d)
{
    return static_cast<quint32>((n + d - 1) / d);
}

} // namespace

// Reads the whole directory chain from header offset 48 at 128 bytes per entry, and requires entry
// 0 to be the root. It then loads the mini stream (the root's chain with the root's size), the
// mini FAT chain from offset 60, and each stream entry's data. Storages and unused entries keep
// empty data.
CompoundFile CompoundFile::read(const QByteArray &bytes, const QString &what)
{
    Reader reader(bytes, what);
    reader.readHeader();
    const QByteArray directory = reader.chain(U32(bytes, 48), -1);
    const qsizetype count = directory.size() / 128;
    if (count < 1)
        Damaged(what);

    CompoundFile file;
    for (qsizetype i = 0; i < count; ++i)
        file.m_entries.append(Entry{directory.mid(i * 128, 128), {}});
    if (file.entryType(0) != TypeRoot)
        Damaged(what);

    // A size spans 120 (low half) and 124 (high half). With 512-byte sectors only the low half
    // counts; with 4096-byte sectors a non-zero high half is damage, so every size stays below
    // 2^32.
    auto sizeOf = [&](int entry) -> qint64 {
        const QByteArray &raw = file.m_entries[entry].raw;
        const quint32 high = U32(raw, 124);
        // Version 3 files may leave rubbish in the high half.
        if (reader.sectorSize() == SectorSize || high == 0)
            return U32(raw, 120);
        Damaged(what);
    };

    const QByteArray miniStream = reader.chain(U32(file.m_entries[0].raw, 116), sizeOf(0));
    std::vector<quint32> miniFat;
    const quint32 firstMiniFat = U32(bytes, 60);
    if (firstMiniFat != EndOfChain && firstMiniFat != FreeSect) {
        const QByteArray table = reader.chain(firstMiniFat, -1);
        for (qsizetype i = 0; i + 4 <= table.size(); i += 4)
            miniFat.push_back(U32(table, i));
    }

    for (int i = 1; i < file.m_entries.size(); ++i) {
        if (file.entryType(i) != TypeStream)
            continue;
        const qint64 size = sizeOf(i);
        const quint32 start = U32(file.m_entries[i].raw, 116);
        if (size == 0)
            continue;
        // No stream can be larger than the whole file, so an absurd size is rejected before any
        // chain is read.
        if (size > bytes.size())
            Damaged(what);
        // Streams smaller than the header's cutoff live in the mini stream and larger ones in
        // ordinary sectors; with a cutoff of 4096, a 4095-byte stream comes from the mini stream.
        file.m_entries[i].data = size < reader.cutoff() ? reader.miniChain(miniStream, miniFat, start, size)
                                                        : reader.chain(start, size);
    }
    return file;
}

// The root's child link is entry 1, and entry 1 has no siblings; write supplies the start sectors
// and sizes.
CompoundFile CompoundFile::withStream(const QString &name, const QByteArray &data)
{
    CompoundFile file;
    file.m_entries.append(Entry{DirectoryEntry(QStringLiteral("Root Entry"), TypeRoot, 1), {}});
    file.m_entries.append(Entry{DirectoryEntry(name, TypeStream, NoStream), data});
    return file;
}

QString CompoundFile::entryName(int entry) const
{
    const QByteArray &raw = m_entries[entry].raw;
    // Field 64 counts the name's bytes including the terminator. The count is clamped to 0 to 31
    // characters, so a bad length never reads past the 64-byte name area.
    const int units = qBound(0, U16(raw, 64) / 2 - 1, 31);
    QString name;
    for (int i = 0; i < units; ++i)
        name.append(QChar(U16(raw, 2 * i)));
    return name;
}

quint8 CompoundFile::entryType(int entry) const
{
    return U8(m_entries[entry].raw, 66);
}

QList<int> CompoundFile::rootChildren() const
{
    // The children of a storage form a tree through their left and right links.
    QList<int> out;
    // Starts at the root's child link (76) and pushes each entry's left (68) and right (72) links.
    // It skips NoStream, out-of-range links and entries already visited, so a looping tree still
    // ends. The result follows the walk order, not name order.
    QList<quint32> pending{U32(m_entries[0].raw, 76)};
    while (!pending.isEmpty()) {
        const quint32 e = pending.takeLast();
        if (e == NoStream || e >= static_cast<quint32>(m_entries.size()) || out.contains(static_cast<int>(e)))
            continue;
        out.append(static_cast<int>(e));
        pending.append(U32(m_entries[e].raw, 68));
        pending.append(U32(m_entries[e].raw, 72));
    }
    return out;
}

int CompoundFile::rootStream(const QString &name) const
{
    // When several names differ only in case, the first one in rootChildren order wins.
    for (int e : rootChildren()) {
        if (entryType(e) == TypeStream && entryName(e).compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return -1;
}

QStringList CompoundFile::rootNames() const
{
    QStringList out;
    for (int e : rootChildren())
        out.append(entryName(e));
    return out;
}

const QByteArray &CompoundFile::streamData(int entry) const
{
    return m_entries[entry].data;
}

void CompoundFile::setStreamData(int entry, QByteArray data)
{
    m_entries[entry].data = std::move(data);
}

// Lays out the FAT sectors, then the DIFAT sectors, the directory, the mini FAT and the mini
// stream, and finally each large stream in entry order, each as one chain of consecutive sectors.
QByteArray CompoundFile::write() const
{
    const int count = static_cast<int>(m_entries.size());
    std::vector<quint32> start(count, EndOfChain);

    // Small streams go into the mini stream, one chain of 64-byte sectors each.
    QByteArray mini;
    std::vector<quint32> miniFat;
    // A 100-byte stream takes Ceil(100, 64) = 2 mini sectors, linked first, first+1, end, and is
    // padded with 28 zero bytes so the next stream starts on a mini sector boundary. Empty streams
    // keep EndOfChain as their start and take no space.
    for (int i = 1; i < count; ++i) {
        const QByteArray &data = m_entries[i].data;
        if (entryType(i) != TypeStream || data.isEmpty() || data.size() >= MiniStreamCutoff)
            continue;
        const quint32 first = static_cast<quint32>(miniFat.size());
        const quint32 n = Ceil(data.size(), MiniSectorSize);
        for (quint32 k = 0; k < n; ++k)
            miniFat.push_back(k + 1 < n ? first + k + 1 : EndOfChain);
        start[i] = first;
        mini.append(data);
        mini.append(QByteArray(static_cast<qsizetype>(n) * MiniSectorSize - data.size(), '\0'));
    }

    // Streams of 4096 bytes or more get whole 512-byte sectors; the directory takes one sector per
    // 4 entries.
    quint32 bigSectors = 0;
    for (int i = 1; i < count; ++i) {
        if (entryType(i) == TypeStream && m_entries[i].data.size() >= MiniStreamCutoff)
            bigSectors += Ceil(m_entries[i].data.size(), SectorSize);
    }
    const quint32 dirSectors = Ceil(static_cast<qint64>(count) * 128, SectorSize);
    const quint32 miniFatSectors = Ceil(static_cast<qint64>(miniFat.size()) * 4, SectorSize);
    const quint32 miniSectors = Ceil(mini.size(), SectorSize);
    const quint32 content = bigSectors + dirSectors + miniFatSectors + miniSectors;

    // The FAT must also map its own sectors and those of the DIFAT.
    quint32 fatSectors = 0, difatSectors = 0;
    // Adding FAT and DIFAT sectors raises the count they must map, so both counts are repeated
    // until they stop changing. With 200 content sectors, f = Ceil(200, 128) = 2 and d = 0; the
    // next pass gives Ceil(202, 128) = 2 again, so the file gets 2 FAT sectors and no DIFAT. DIFAT
    // sectors appear only past 109 FAT sectors, each naming 127 more.
    for (;;) {
        const quint32 f = Ceil(static_cast<qint64>(content) + fatSectors + difatSectors, SectorSize / 4);
        const quint32 d = f > HeaderDifatPlaces ? Ceil(f - HeaderDifatPlaces, SectorSize / 4 - 1) : 0;
        if (f == fatSectors && d == difatSectors)
            break;
        fatSectors = f;
        difatSectors = d;
    }

    const quint32 total = fatSectors + difatSectors + content;
    // Entries past the last used sector stay FreeSect. The FAT sectors come first, so FAT sector k
    // is file sector k.
    std::vector<quint32> fat(static_cast<size_t>(fatSectors) * (SectorSize / 4), FreeSect);
    quint32 next = 0;
    for (quint32 k = 0; k < fatSectors; ++k)
        fat[next++] = FatSect;
    const quint32 firstDifat = difatSectors ? next : EndOfChain;
    for (quint32 k = 0; k < difatSectors; ++k)
        fat[next++] = DifSect;
    // Claims `sectors` consecutive sectors from `next` and chains them in order. Zero sectors give
    // EndOfChain, as for an empty mini FAT or mini stream.
    auto place = [&](quint32 sectors) -> quint32 {
        if (sectors == 0)
            return EndOfChain;
        const quint32 first = next;
        for (quint32 k = 0; k < sectors; ++k, ++next)
            fat[next] = k + 1 < sectors ? next + 1 : EndOfChain;
        return first;
    };
    const quint32 dirStart = place(dirSectors);
    const quint32 miniFatStart = place(miniFatSectors);
    const quint32 miniStart = place(miniSectors);
    for (int i = 1; i < count; ++i) {
        if (entryType(i) == TypeStream && m_entries[i].data.size() >= MiniStreamCutoff)
            start[i] = place(Ceil(m_entries[i].data.size(), SectorSize));
    }
    Q_ASSERT(next == total);

    QByteArray out;
    out.reserve((static_cast<qsizetype>(total) + 1) * SectorSize);

    // Header.
    out.append(Signature, 8);
    out.append(QByteArray(16, '\0'));
    PutU16(out, 0x003E);
    PutU16(out, 3);
    PutU16(out, 0xFFFE);
    // Sector shift 9 and mini sector shift 6, which readHeader turns back into 512 and 64 bytes.
    PutU16(out, 9);
    PutU16(out, 6);
    out.append(QByteArray(6, '\0'));
    PutU32(out, 0); // directory sectors: always 0 in version 3
    PutU32(out, fatSectors);
    PutU32(out, dirStart);
    PutU32(out, 0);
    // Writes the same cutoff that chose the mini stream above, so read sorts the streams the same
    // way.
    PutU32(out, MiniStreamCutoff);
    PutU32(out, miniFatStart);
    PutU32(out, miniFatSectors);
    PutU32(out, firstDifat);
    PutU32(out, difatSectors);
    // The FAT occupies sectors 0 to fatSectors-1, so the header's places list them by number, up
    // to 109.
    for (quint32 k = 0; k < HeaderDifatPlaces; ++k)
        PutU32(out, k < fatSectors ? k : FreeSect);

    for (quint32 v : fat)
        PutU32(out, v);
    // DIFAT sector d lists FAT sectors 109 + 127*d onward and ends with the number of the next
    // DIFAT sector, which directly follows it.
    for (quint32 d = 0; d < difatSectors; ++d) {
        for (quint32 k = 0; k < SectorSize / 4 - 1; ++k) {
            const quint32 fatIndex = HeaderDifatPlaces + d * (SectorSize / 4 - 1) + k;
            PutU32(out, fatIndex < fatSectors ? fatIndex : FreeSect);
        }
        PutU32(out, d + 1 < difatSectors ? firstDifat + d + 1 : EndOfChain);
    }

    auto pad = [&out] {
        const qsizetype rest = out.size() % SectorSize;
        if (rest)
            out.append(QByteArray(SectorSize - rest, '\0'));
    };

    // Entries are copied as read except for the start sector and size; the root's pair describes
    // the mini stream. The high half of each size is cleared in this version 3 file, and storages
    // keep their other fields.
    for (int i = 0; i < count; ++i) {
        QByteArray raw = m_entries[i].raw;
        const quint8 type = entryType(i);
        if (type == TypeRoot) {
            SetU32(raw, 116, miniStart);
            SetU32(raw, 120, static_cast<quint32>(mini.size()));
            SetU32(raw, 124, 0);
        } else if (type == TypeStream) {
            SetU32(raw, 116, start[i]);
            SetU32(raw, 120, static_cast<quint32>(m_entries[i].data.size()));
            SetU32(raw, 124, 0);
        } else if (type == TypeStorage) {
            SetU32(raw, 124, 0);
        }
        out.append(raw);
    }
    // Fills the last directory sector with empty entries whose links are NoStream; 5 entries take
    // Ceil(640, 512) = 2 sectors and get 3 fillers.
    for (qsizetype k = count; k < static_cast<qsizetype>(dirSectors) * 4; ++k) {
        QByteArray empty(128, '\0');
        SetU32(empty, 68, NoStream);
        SetU32(empty, 72, NoStream);
        SetU32(empty, 76, NoStream);
        out.append(empty);
    }
    for (quint32 v : miniFat)
        PutU32(out, v);
    // Pads the mini FAT to a whole sector of 128 entries with FreeSect.
    for (qsizetype k = static_cast<qsizetype>(miniFat.size()); k % (SectorSize / 4); ++k)
        PutU32(out, FreeSect);
    out.append(mini);
    pad();
    for (int i = 1; i < count; ++i) {
        if (entryType(i) == TypeStream && m_entries[i].data.size() >= MiniStreamCutoff) {
            out.append(m_entries[i].data);
            pad();
        }
    }
    Q_ASSERT(out.size() == (static_cast<qsizetype>(total) + 1) * SectorSize);
    return out;
}

} // namespace trv::xls
