/*
 * Reads and writes a BIFF8 shared string table, whose data runs across an SST record and its
 * CONTINUE records. PartReader treats those record bodies as one byte sequence, except inside a
 * string's characters, where a new part restates the character width. parse fills m_strings and
 * m_plain, an index of strings that carry no runs or phonetic data. add counts a use and reuses or
 * appends a plain string. records lays the table out again with RecordBuilder and appends an
 * EXTSST index whose positions depend on where the SST sits in the workbook stream.
 */
#include "reports/xls/SharedStrings.h"

#include "base/AppError.h"
#include "reports/xls/Biff.h"
#include "reports/xls/XlsBytes.h"
#include "reports/xls/XlsError.h"

#include <algorithm>

namespace trv::xls {
namespace {

// Reads across the record boundaries of the table's parts.
class PartReader {
public:
    PartReader(const QList<QByteArray> &parts, const QString &what) : m_parts(parts), m_what(what) {}

    // Skips empty parts first, so trailing empty bodies count as the end.
    bool atEnd()
    {
        skipEmpty();
        return m_part >= m_parts.size();
    }

    // Gathers `n` bytes across part boundaries, and throws when the parts run out first.
    QByteArray bytes(qsizetype n)
    {
        QByteArray out;
        while (out.size() < n) {
            skipEmpty();
            need();
            const qsizetype take = std::min(n - out.size(), remaining());
            out.append(m_parts[m_part].constData() + m_pos, take);
            m_pos += take;
        }
        return out;
    }

    // `count` characters; a character run carried into the next part starts
    // with its own flags byte.
    QString chars(int count, bool twoBytes)
    {
        QString out;
        out.reserve(count);
        while (out.size() < count) {
            // When a part ends in the middle of a string, the next part's first byte restates the
            // width: bit 0 set means two-byte characters from there on, whatever the width was
            // before.
            if (remaining() == 0) {
                ++m_part;
                m_pos = 0;
                need();
                twoBytes = U8(m_parts[m_part], m_pos++) & 0x01;
                continue;
            }
            const QByteArray &p = m_parts[m_part];
            if (twoBytes) {
                // A two-byte character split between two parts cannot be read.
                if (remaining() < 2)
                    damaged();
                out.append(QChar(U16(p, m_pos)));
                m_pos += 2;
            } else {
                out.append(QChar(U8(p, m_pos)));
                m_pos += 1;
            }
        }
        return out;
    }

private:
    qsizetype remaining() const
    {
        return m_part < m_parts.size() ? m_parts[m_part].size() - m_pos : 0;
    }
    void skipEmpty()
    {
        while (m_part < m_parts.size() && remaining() == 0) {
            ++m_part;
            m_pos = 0;
        }
    }
    void need()
    {
        if (m_part >= m_parts.size())
            damaged();
    }
    [[noreturn]] void damaged() const
    {
        throw AppError(XlsErr::NotExpectedFormat, QStringLiteral("%1 的字串表已損壞，無法讀取。").arg(m_what));
    }

    const QList<QByteArray> &m_parts;
    QString m_what;
    qsizetype m_part = 0;
    qsizetype m_pos = 0;
};

// Lays out the table's bytes record by record.
class RecordBuilder {
public:
    // The first record gets `firstType` and every later one is CONTINUE; room limits each record
    // to MaxRecordData bytes of data.
    explicit RecordBuilder(quint16 firstType) : m_type(firstType) {}

    qsizetype room() const { return MaxRecordData - m_current.size(); }
    void startNext()
    {
        AppendRecord(m_out, m_type, m_current);
        m_type = Rt::Continue;
        m_current.clear();
    }
    QByteArray &current() { return m_current; }
    // Where the next byte goes: in the stream, and within its record.
    qsizetype streamOffset() const { return m_out.size() + 4 + m_current.size(); }
    // The 4 covers the record header that precedes the record's data.
    qsizetype recordOffset() const { return 4 + m_current.size(); }
    QByteArray finish()
    {
        AppendRecord(m_out, m_type, m_current);
        m_current.clear();
        return m_out;
    }

private:
    quint16 m_type;
    QByteArray m_out;
    QByteArray m_current;
};

bool IsHighSurrogate(QChar c)
{
    return c.isHighSurrogate();
}

} // namespace

// The first 8 bytes are the use total and the unique count. Each string then has a 2-byte
// character count and a flags byte: bit 0 means two-byte characters, 0x08 adds a 2-byte run count
// and 0x04 a 4-byte phonetic size. The runs (4 bytes each) and the phonetic bytes follow the text
// and are kept raw. Reading stops early, without error, if the parts end before `unique` strings.
SharedStrings SharedStrings::parse(const QList<QByteArray> &parts, const QString &what)
{
    SharedStrings table;
    PartReader in(parts, what);
    const QByteArray head = in.bytes(8);
    table.m_total = U32(head, 0);
    const quint32 unique = U32(head, 4);
    // The reservation is capped at 2^20 entries, so a huge claimed count cannot force a large
    // allocation before any string is read.
    table.m_strings.reserve(std::min<quint32>(unique, 1 << 20));
    for (quint32 i = 0; i < unique && !in.atEnd(); ++i) {
        const QByteArray h = in.bytes(3);
        const int count = U16(h, 0);
        const quint8 flags = U8(h, 2);
        int runs = 0;
        quint32 phonetic = 0;
        if (flags & 0x08)
            runs = U16(in.bytes(2), 0);
        if (flags & 0x04)
            phonetic = U32(in.bytes(4), 0);
        SharedString s;
        s.text = in.chars(count, flags & 0x01);
        s.runs = in.bytes(static_cast<qsizetype>(runs) * 4);
        s.phonetic = in.bytes(phonetic);
        // Only plain strings are indexed, and for repeated text the first index is kept, which is
        // the one add returns.
        if (s.runs.isEmpty() && s.phonetic.isEmpty() && !table.m_plain.contains(s.text))
            table.m_plain.insert(s.text, static_cast<quint32>(table.m_strings.size()));
        table.m_strings.append(std::move(s));
    }
    return table;
}

// Each call counts one more use in m_total, even when the text is already present and its index is
// returned; strings that have runs or phonetic data are never matched.
quint32 SharedStrings::add(const QString &text)
{
    ++m_total;
    auto it = m_plain.constFind(text);
    if (it != m_plain.constEnd())
        return it.value();
    const auto index = static_cast<quint32>(m_strings.size());
    m_strings.append(SharedString{text, {}, {}});
    m_plain.insert(text, index);
    return index;
}

// `streamPos` is where the SST record will start in the workbook stream, and the EXTSST positions
// are built on it.
QByteArray SharedStrings::records(quint32 streamPos) const
{
    const auto unique = static_cast<quint32>(m_strings.size());
    // A mark is set every bucket strings: 2000 strings give 2000/128+1 = 16, and any count under
    // 896 gets the minimum of 8.
    const quint32 bucket = std::max<quint32>(unique / 128 + 1, 8);
    QList<QPair<quint32, quint16>> marks; // stream position, offset in record

    RecordBuilder b(Rt::Sst);
    // The use total written is never below the unique count.
    PutU32(b.current(), std::max(m_total, unique));
    PutU32(b.current(), unique);
    for (quint32 i = 0; i < unique; ++i) {
        const SharedString &s = m_strings.at(i);
        const bool oneByte = FitsOneByte(s.text);
        const int unit = oneByte ? 1 : 2;
        const qsizetype header = 3 + (s.runs.isEmpty() ? 0 : 2) + (s.phonetic.isEmpty() ? 0 : 4);
        // `first` is the size of the first character, 4 for a leading surrogate pair in two-byte
        // form. A string's header and first character always go in the same record.
        qsizetype first = 0;
        if (!s.text.isEmpty())
            first = (!oneByte && s.text.size() > 1 && IsHighSurrogate(s.text.at(0))) ? 4 : unit;
        if (b.room() < header + first)
            b.startNext();
        // The mark is taken after any record change, so it points at the string's header.
        if (i % bucket == 0)
            marks.append({static_cast<quint32>(streamPos + b.streamOffset()), static_cast<quint16>(b.recordOffset())});

        QByteArray &cur = b.current();
        PutU16(cur, static_cast<quint16>(s.text.size()));
        PutU8(cur, static_cast<quint8>((oneByte ? 0 : 1) | (s.runs.isEmpty() ? 0 : 0x08)
                                       | (s.phonetic.isEmpty() ? 0 : 0x04)));
        if (!s.runs.isEmpty())
            PutU16(cur, static_cast<quint16>(s.runs.size() / 4));
        if (!s.phonetic.isEmpty())
            PutU32(cur, static_cast<quint32>(s.phonetic.size()));

        qsizetype pos = 0;
        const qsizetype count = s.text.size();
        while (pos < count) {
            // Writes as many characters as fit, and the rest continue after the flags byte of a
            // new CONTINUE record. An 8-character two-byte string with 10 bytes of room writes 5
            // characters, then the flags byte 1 and the last 3.
            qsizetype n = std::min<qsizetype>(count - pos, b.room() / unit);
            if (!oneByte && n > 0 && pos + n < count && IsHighSurrogate(s.text.at(pos + n - 1)))
                --n; // a surrogate pair stays in one record
            if (n > 0) {
                QByteArray &c = b.current();
                for (qsizetype k = pos; k < pos + n; ++k) {
                    if (oneByte)
                        PutU8(c, static_cast<quint8>(s.text.at(k).unicode()));
                    else
                        PutU16(c, s.text.at(k).unicode());
                }
                pos += n;
            }
            if (pos < count) {
                b.startNext();
                PutU8(b.current(), oneByte ? 0 : 1);
            }
        }
        // Each 4-byte run stays whole within one record; phonetic bytes may be split anywhere.
        for (qsizetype r = 0; r < s.runs.size(); r += 4) {
            if (b.room() < 4)
                b.startNext();
            b.current().append(s.runs.mid(r, 4));
        }
        qsizetype done = 0;
        while (done < s.phonetic.size()) {
            if (b.room() == 0)
                b.startNext();
            const qsizetype take = std::min(b.room(), s.phonetic.size() - done);
            b.current().append(s.phonetic.mid(done, take));
            done += take;
        }
    }
    QByteArray out = b.finish();

    // The EXTSST holds the bucket size, then for each mark its stream position, its offset within
    // its record and two zero bytes.
    QByteArray ext;
    PutU16(ext, static_cast<quint16>(bucket));
    for (const auto &m : marks) {
        PutU32(ext, m.first);
        PutU16(ext, m.second);
        PutU16(ext, 0);
    }
    AppendRecord(out, Rt::ExtSst, ext);
    return out;
}

} // namespace trv::xls

