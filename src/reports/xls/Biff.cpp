/*
 * Reads and writes the framing of BIFF8 records (a two-byte type, a two-byte data length, then the
 * data) and encodes and decodes the strings stored in record data. ReadRecord and AppendRecord
 * undo each other. The string writers use FitsOneByte to pick one-byte or two-byte characters for
 * each string and record the choice in a flags byte, which ReadUnicodeString reads back.
 */
#include "reports/xls/Biff.h"

#include "reports/xls/XlsBytes.h"

namespace trv::xls {

bool ReadRecord(const QByteArray &stream, qsizetype at, Record &record)
{
    if (at + 4 > stream.size())
        return false;
    const quint16 size = U16(stream, at + 2);
    // The length is checked before anything is copied, so a truncated record is rejected whole: a
    // record at 0 whose size field says 10 needs 14 bytes in the stream.
    if (at + 4 + size > stream.size())
        return false;
    record.type = U16(stream, at);
    record.data = stream.mid(at + 4, size);
    record.offset = at;
    return true;
}

void AppendRecord(QByteArray &out, quint16 type, const QByteArray &data)
{
    // Longer data has to be split into CONTINUE records by the caller.
    Q_ASSERT(data.size() <= MaxRecordData);
    PutU16(out, type);
    PutU16(out, static_cast<quint16>(data.size()));
    out.append(data);
}

bool FitsOneByte(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() >= 0x100)
            return false;
    }
    return true;
}

namespace {

void AppendChars(QByteArray &out, const QString &text, bool oneByte)
{
    if (oneByte) {
        for (QChar c : text)
            PutU8(out, static_cast<quint8>(c.unicode()));
    } else {
        out.append(Utf16Bytes(text));
    }
}

} // namespace

QByteArray ShortUnicodeString(const QString &text)
{
    const bool oneByte = FitsOneByte(text);
    QByteArray out;
    // The count is the number of UTF-16 code units cast to one byte, so the text must stay under
    // 256 of them.
    PutU8(out, static_cast<quint8>(text.size()));
    PutU8(out, oneByte ? 0 : 1);
    AppendChars(out, text, oneByte);
    return out;
}

QByteArray UnicodeString(const QString &text)
{
    const bool oneByte = FitsOneByte(text);
    QByteArray out;
    PutU16(out, static_cast<quint16>(text.size()));
    PutU8(out, oneByte ? 0 : 1);
    AppendChars(out, text, oneByte);
    return out;
}

QString ReadUnicodeString(const QByteArray &data, qsizetype at, bool shortCount)
{
    // The head is the count (one or two bytes) and then the flags byte. Flag 0x01 selects two-byte
    // characters.
    const qsizetype head = shortCount ? 2 : 3;
    if (at + head > data.size())
        return {};
    const int count = shortCount ? U8(data, at) : U16(data, at);
    const quint8 flags = U8(data, at + head - 1);
    qsizetype pos = at + head;
    if (flags & 0x08)
        pos += 2; // rich-text run count
    if (flags & 0x04)
        pos += 4; // phonetic data size
    QString out;
    // The loop stops early when the data runs out, so a cut-off string yields only its leading
    // characters.
    for (int i = 0; i < count; ++i) {
        if (flags & 0x01) {
            if (pos + 2 > data.size())
                break;
            out.append(QChar(U16(data, pos)));
            pos += 2;
        } else {
            if (pos + 1 > data.size())
                break;
            out.append(QChar(U8(data, pos)));
            pos += 1;
        }
    }
    return out;
}

} // namespace trv::xls
