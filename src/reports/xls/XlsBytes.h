/*
 * Reads and writes little-endian integers and doubles at byte offsets of a QByteArray, or appends
 * them to its end. U16, U32, SetU16 and SetU32 check no bounds, so the offset plus the field width
 * must lie inside the array. The Put helpers grow the array instead.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

// Little-endian reading and writing of the binary fields of the container
// and of the workbook records.
namespace trv::xls {

inline quint8 U8(const QByteArray &b, qsizetype at)
{
    return static_cast<quint8>(b.at(at));
}

inline quint16 U16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

inline quint32 U32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

inline void SetU16(QByteArray &b, qsizetype at, quint16 v)
{
    qToLittleEndian<quint16>(v, b.data() + at);
}

inline void SetU32(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + at);
}

inline void PutU8(QByteArray &b, quint8 v)
{
    b.append(static_cast<char>(v));
}

inline void PutU16(QByteArray &b, quint16 v)
{
    char c[2];
    qToLittleEndian<quint16>(v, c);
    b.append(c, 2);
}

inline void PutU32(QByteArray &b, quint32 v)
{
    char c[4];
    qToLittleEndian<quint32>(v, c);
    b.append(c, 4);
}

inline void PutF64(QByteArray &b, double v)
{
    char c[8];
    qToLittleEndian<double>(v, c);
    b.append(c, 8);
}

// The text's UTF-16 code units, little-endian.
inline QByteArray Utf16Bytes(const QString &text)
{
    // Each QChar is one UTF-16 code unit, so a surrogate pair yields two units and the result is
    // exactly twice text.size() bytes.
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text)
        PutU16(out, c.unicode());
    return out;
}

} // namespace trv::xls
