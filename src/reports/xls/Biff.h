#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The records of a BIFF8 workbook stream.
namespace trv::xls {

// Record types used here.
namespace Rt {
constexpr quint16 Formula = 0x0006;
constexpr quint16 Eof = 0x000A;
constexpr quint16 CalcCount = 0x000C;
constexpr quint16 CalcMode = 0x000D;
constexpr quint16 Precision = 0x000E;
constexpr quint16 RefMode = 0x000F;
constexpr quint16 Delta = 0x0010;
constexpr quint16 Iteration = 0x0011;
constexpr quint16 Protect = 0x0012;
constexpr quint16 Password = 0x0013;
constexpr quint16 Header = 0x0014;
constexpr quint16 Footer = 0x0015;
constexpr quint16 WindowProtect = 0x0019;
constexpr quint16 Note = 0x001C;
constexpr quint16 DateMode = 0x0022;
constexpr quint16 PrintHeaders = 0x002A;
constexpr quint16 PrintGridlines = 0x002B;
constexpr quint16 FilePass = 0x002F;
constexpr quint16 Font = 0x0031;
constexpr quint16 Continue = 0x003C;
constexpr quint16 Window1 = 0x003D;
constexpr quint16 Backup = 0x0040;
constexpr quint16 CodePage = 0x0042;
constexpr quint16 DefColWidth = 0x0055;
constexpr quint16 WriteAccess = 0x005C;
constexpr quint16 Obj = 0x005D;
constexpr quint16 SaveRecalc = 0x005F;
constexpr quint16 Guts = 0x0080;
constexpr quint16 WsBool = 0x0081;
constexpr quint16 GridSet = 0x0082;
constexpr quint16 HCenter = 0x0083;
constexpr quint16 VCenter = 0x0084;
constexpr quint16 BoundSheet = 0x0085;
constexpr quint16 Country = 0x008C;
constexpr quint16 HideObj = 0x008D;
constexpr quint16 FnGroupCount = 0x009C;
constexpr quint16 Setup = 0x00A1;
constexpr quint16 MulRk = 0x00BD;
constexpr quint16 MulBlank = 0x00BE;
constexpr quint16 Mms = 0x00C1;
constexpr quint16 RString = 0x00D6;
constexpr quint16 DbCell = 0x00D7;
constexpr quint16 BookBool = 0x00DA;
constexpr quint16 Xf = 0x00E0;
constexpr quint16 InterfaceHdr = 0x00E1;
constexpr quint16 InterfaceEnd = 0x00E2;
constexpr quint16 MergedCells = 0x00E5;
constexpr quint16 MsoDrawing = 0x00EC;
constexpr quint16 Sst = 0x00FC;
constexpr quint16 LabelSst = 0x00FD;
constexpr quint16 ExtSst = 0x00FF;
constexpr quint16 TabId = 0x013D;
constexpr quint16 UsesElfs = 0x0160;
constexpr quint16 Dsf = 0x0161;
constexpr quint16 Prot4Rev = 0x01AF;
constexpr quint16 TxO = 0x01B6;
constexpr quint16 RefreshAll = 0x01B7;
constexpr quint16 HLink = 0x01B8;
constexpr quint16 Prot4RevPass = 0x01BC;
constexpr quint16 Dimensions = 0x0200;
constexpr quint16 Blank = 0x0201;
constexpr quint16 Number = 0x0203;
constexpr quint16 Label = 0x0204;
constexpr quint16 BoolErr = 0x0205;
constexpr quint16 String = 0x0207;
constexpr quint16 Row = 0x0208;
constexpr quint16 Index = 0x020B;
constexpr quint16 Array = 0x0221;
constexpr quint16 DefaultRowHeight = 0x0225;
constexpr quint16 Table = 0x0236;
constexpr quint16 Window2 = 0x023E;
constexpr quint16 Rk = 0x027E;
constexpr quint16 Style = 0x0293;
constexpr quint16 ShrFmla = 0x04BC;
constexpr quint16 Bof = 0x0809;
} // namespace Rt

// BOF document types.
namespace BofType {
constexpr quint16 Globals = 0x0005;
constexpr quint16 Worksheet = 0x0010;
} // namespace BofType

// The most data one record holds; more continues in CONTINUE records.
constexpr int MaxRecordData = 8224;

// The largest sheet of the format.
constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;
// The longest text of one cell.
constexpr int MaxCellText = 32767;

struct Record {
    quint16 type = 0;
    QByteArray data;
    qsizetype offset = 0; // where the record starts in the stream it was read from
};

// Reads the record at `at`; false when fewer than four bytes remain or the
// record runs past the end.
bool ReadRecord(const QByteArray &stream, qsizetype at, Record &record);

// Appends a record (header and data) to `out`.
void AppendRecord(QByteArray &out, quint16 type, const QByteArray &data);

// True when every UTF-16 code unit of the text is below 0x100, so that it
// can be stored one byte per character.
bool FitsOneByte(const QString &text);

// A string with a one-byte character count (ShortXLUnicodeString).
QByteArray ShortUnicodeString(const QString &text);
// A string with a two-byte character count (XLUnicodeString).
QByteArray UnicodeString(const QString &text);
// Reads a string at `at` of a record's data (one- or two-byte count); the
// text is cut where the data ends.
QString ReadUnicodeString(const QByteArray &data, qsizetype at, bool shortCount);

} // namespace trv::xls
