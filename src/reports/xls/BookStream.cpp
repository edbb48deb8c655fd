/*
 * Parses a BIFF8 workbook stream into its globals records, shared string table and sheet
 * substreams, and writes it back with new text cells added. parse must run first. It keeps the
 * globals records, lifts the SST out into a SharedStrings, cuts the rest into BOF-to-EOF
 * substreams and links each BOUNDSHEET record to its substream by offset. assemble then lays the
 * stream out again: it sizes the globals with the new string table, rebuilds only the sheets that
 * get cells through rebuildSheet, shifts INDEX offsets in the other sheets and rewrites every
 * BOUNDSHEET offset. blank builds a minimal workbook stream from a list of sheet names.
 */
#include "reports/xls/BookStream.h"

#include "base/AppError.h"
#include "reports/xls/XlsBytes.h"
#include "reports/xls/XlsError.h"

#include <algorithm>
#include <vector>

namespace trv::xls {
namespace {

// A stream that ends with at least this many bytes is never put into the
// mini stream of the container (see CompoundFile::write).
constexpr qsizetype PaddedStreamSize = 4608;

// Both helpers throw AppError with XlsErr::NotExpectedFormat, naming the file through `what`.
[[noreturn]] void Damaged(const QString &what)
{
    throw AppError(XlsErr::NotExpectedFormat, QStringLiteral("%1 的內容已損壞，無法讀取。").arg(what));
}

[[noreturn]] void NotWorkbook(const QString &what)
{
    throw AppError(XlsErr::NotExpectedFormat, QStringLiteral("%1 不是 Excel 97-2003 活頁簿。").arg(what));
}

// Every type listed here starts its data with the row and then the column as two-byte fields,
// which CellSpan and cellText depend on.
bool IsCellRecord(quint16 type)
{
    switch (type) {
    case Rt::Formula:
    case Rt::Blank:
    case Rt::Number:
    case Rt::Label:
    case Rt::BoolErr:
    case Rt::Rk:
    case Rt::MulRk:
    case Rt::MulBlank:
    case Rt::LabelSst:
    case Rt::RString:
        return true;
    default:
        return false;
    }
}

// Records that travel with the formula cell before them.
bool IsFormulaFollower(quint16 type)
{
    // These records are kept attached to their formula cell when rebuildSheet sorts the cells.
    // That includes CONTINUE, so a long STRING result stays whole.
    return type == Rt::String || type == Rt::ShrFmla || type == Rt::Array || type == Rt::Table
        || type == Rt::Continue;
}

// Records that stand after the cell table of a sheet.
bool EndsCellTable(quint16 type)
{
    // rebuildSheet switches from head to tail at the first of these records, so none of them is
    // ever moved among the cells.
    switch (type) {
    case Rt::Window2:
    case Rt::MsoDrawing:
    case Rt::Obj:
    case Rt::Note:
    case Rt::TxO:
    case Rt::MergedCells:
    case Rt::HLink:
    case Rt::Bof:
    case Rt::Eof:
        return true;
    default:
        return false;
    }
}

// The row and the columns a cell record covers.
bool CellSpan(const Record &r, int &row, int &first, int &last)
{
    // MULRK and MULBLANK store their last column in the final two bytes. A MULBLANK over columns 2
    // to 4 gives first 2 and last 4. A span whose last column comes before its first returns false
    // and is not counted.
    if (!IsCellRecord(r.type) || r.data.size() < 6)
        return false;
    row = U16(r.data, 0);
    first = U16(r.data, 2);
    last = first;
    if (r.type == Rt::MulRk || r.type == Rt::MulBlank)
        last = U16(r.data, r.data.size() - 2);
    return last >= first;
}

// The records of a substream with their nesting depth (1 for the substream's
// own records; its BOF and EOF included).
struct DepthRecord {
    Record record;
    int depth = 0;
};

// Reads from offset 0 until ReadRecord fails. Each BOF raises the depth, so the sheet's own BOF
// gets depth 1 and the records of an embedded substream get 2. EOF is added before the decrement,
// so it carries the depth of the substream it closes.
QList<DepthRecord> SubstreamRecords(const QByteArray &bytes)
{
    QList<DepthRecord> out;
    qsizetype pos = 0;
    int depth = 0;
    Record r;
    while (ReadRecord(bytes, pos, r)) {
        if (r.type == Rt::Bof)
            ++depth;
        out.append(DepthRecord{r, depth});
        if (r.type == Rt::Eof)
            --depth;
        pos += 4 + r.data.size();
    }
    return out;
}

QByteArray Bof(quint16 type)
{
    QByteArray d;
    // Version 0x0600 is the value parse requires of a workbook's first BOF.
    PutU16(d, 0x0600);
    PutU16(d, type);
    PutU16(d, 0x0DBB); // build
    PutU16(d, 0x07CC); // year
    PutU32(d, 0x00000041);
    PutU32(d, 0x00000006);
    return d;
}

QByteArray U16Data(quint16 v)
{
    QByteArray d;
    PutU16(d, v);
    return d;
}

QByteArray FontRecord()
{
    QByteArray d;
    PutU16(d, 240);    // 12 points
    PutU16(d, 0);      // no italic, strike-out or outline
    PutU16(d, 0x7FFF); // the window text colour
    PutU16(d, 400);    // normal weight
    PutU16(d, 0);      // no super- or subscript
    PutU8(d, 0);       // no underline
    PutU8(d, 0);       // family: any
    PutU8(d, 136);     // Traditional Chinese character set
    PutU8(d, 0);
    d.append(ShortUnicodeString(QStringLiteral("新細明體")));
    return d;
}

// `style` sets bit 0x0004 of the third field (0xFFF5 has it, 0x0001 lacks it). parse uses that bit
// to tell style XFs from cell XFs.
QByteArray XfRecord(bool style, quint8 usedAttributes)
{
    QByteArray d;
    PutU16(d, 0); // font
    PutU16(d, 0); // number format: General
    PutU16(d, style ? 0xFFF5 : 0x0001); // locked; a style has no parent, a cell the Normal style
    PutU8(d, 0x20);                    // general alignment, bottom
    PutU8(d, 0);
    PutU8(d, 0);
    PutU8(d, usedAttributes);
    PutU32(d, 0); // no borders
    PutU32(d, 0);
    PutU16(d, 0x20C0); // automatic pattern colours
    return d;
}

QByteArray WriteAccess()
{
    QByteArray d = UnicodeString(QStringLiteral("TRV518"));
    // The user name is padded with spaces to a fixed 112 bytes of data.
    d.append(QByteArray(112 - d.size(), ' '));
    return d;
}

QByteArray Window1()
{
    QByteArray d;
    PutU16(d, 360);
    PutU16(d, 270);
    PutU16(d, 14940);
    PutU16(d, 9150);
    PutU16(d, 0x0038); // scroll bars and sheet tabs shown
    PutU16(d, 0);      // the first sheet is active
    PutU16(d, 0);
    PutU16(d, 1);
    PutU16(d, 600);
    return d;
}

QByteArray Window2(bool selected)
{
    QByteArray d;
    PutU16(d, selected ? 0x06B6 : 0x00B6);
    PutU16(d, 0);
    PutU16(d, 0);
    PutU32(d, 0x40); // automatic grid line colour
    PutU16(d, 0);
    PutU16(d, 0);
    PutU32(d, 0);
    return d;
}

QByteArray Setup()
{
    QByteArray d;
    PutU16(d, 9);   // A4
    PutU16(d, 100); // scale
    PutU16(d, 1);   // first page number
    PutU16(d, 1);
    PutU16(d, 1);
    PutU16(d, 0x0002); // portrait
    PutU16(d, 600);
    PutU16(d, 600);
    PutF64(d, 0.5);
    PutF64(d, 0.5);
    PutU16(d, 1);
    return d;
}

QByteArray Dimensions(int rowBegin, int rowEnd, int colBegin, int colEnd)
{
    QByteArray d;
    PutU32(d, static_cast<quint32>(rowBegin));
    PutU32(d, static_cast<quint32>(rowEnd));
    PutU16(d, static_cast<quint16>(colBegin));
    PutU16(d, static_cast<quint16>(colEnd));
    PutU16(d, 0);
    return d;
}

// Used for the DEFAULTROWHEIGHT of blank sheets.
constexpr quint16 NewRowHeight = 330; // twips: 16.5 points, for a 12-point Chinese font

} // namespace

// Writes the globals first and then one worksheet substream per name. A sheet's offset is only
// known once the globals are complete, so each BOUNDSHEET offset is written as zero and patched
// afterwards.
QByteArray BookStream::blank(const QStringList &sheetNames)
{
    QByteArray globals;
    AppendRecord(globals, Rt::Bof, Bof(BofType::Globals));
    AppendRecord(globals, Rt::InterfaceHdr, U16Data(1200));
    AppendRecord(globals, Rt::Mms, U16Data(0));
    AppendRecord(globals, Rt::InterfaceEnd, {});
    AppendRecord(globals, Rt::WriteAccess, WriteAccess());
    AppendRecord(globals, Rt::CodePage, U16Data(1200));
    AppendRecord(globals, Rt::Dsf, U16Data(0));
    QByteArray tabs;
    // TABID gets one id per sheet, numbered from 1.
    for (int i = 0; i < sheetNames.size(); ++i)
        PutU16(tabs, static_cast<quint16>(i + 1));
    AppendRecord(globals, Rt::TabId, tabs);
    AppendRecord(globals, Rt::FnGroupCount, U16Data(14));
    AppendRecord(globals, Rt::WindowProtect, U16Data(0));
    AppendRecord(globals, Rt::Protect, U16Data(0));
    AppendRecord(globals, Rt::Password, U16Data(0));
    AppendRecord(globals, Rt::Prot4Rev, U16Data(0));
    AppendRecord(globals, Rt::Prot4RevPass, U16Data(0));
    AppendRecord(globals, Rt::Window1, Window1());
    AppendRecord(globals, Rt::Backup, U16Data(0));
    AppendRecord(globals, Rt::HideObj, U16Data(0));
    AppendRecord(globals, Rt::DateMode, U16Data(0));
    AppendRecord(globals, Rt::Precision, U16Data(1));
    AppendRecord(globals, Rt::RefreshAll, U16Data(0));
    AppendRecord(globals, Rt::BookBool, U16Data(0));
    for (int i = 0; i < 4; ++i)
        AppendRecord(globals, Rt::Font, FontRecord());
    AppendRecord(globals, Rt::Xf, XfRecord(true, 0));
    // XF 0 to 14 are style XFs and XF 15 is the only cell XF. That matches the index parse prefers
    // as the default cell format.
    for (int i = 1; i < 15; ++i)
        AppendRecord(globals, Rt::Xf, XfRecord(true, 0xF4));
    AppendRecord(globals, Rt::Xf, XfRecord(false, 0));
    AppendRecord(globals, Rt::Style, QByteArray::fromHex("008000ff")); // Normal, on XF 0
    AppendRecord(globals, Rt::UsesElfs, U16Data(1));
    QList<qsizetype> boundSheets;
    for (const QString &name : sheetNames) {
        // The +4 skips the record header, so the saved position is the offset field at the start
        // of the BOUNDSHEET data.
        boundSheets.append(globals.size() + 4);
        QByteArray d;
        PutU32(d, 0); // set below
        PutU8(d, 0);  // visible
        PutU8(d, 0);  // worksheet
        d.append(ShortUnicodeString(name));
        AppendRecord(globals, Rt::BoundSheet, d);
    }
    QByteArray country;
    PutU16(country, 886);
    PutU16(country, 886);
    AppendRecord(globals, Rt::Country, country);
    // An empty string table, given the stream position where it starts.
    globals.append(SharedStrings().records(static_cast<quint32>(globals.size())));
    AppendRecord(globals, Rt::Eof, {});

    QByteArray out = globals;
    for (int i = 0; i < sheetNames.size(); ++i) {
        // Each sheet begins at the current end of `out`, and that end is written into its
        // BOUNDSHEET before the sheet's BOF is appended.
        SetU32(out, boundSheets[i], static_cast<quint32>(out.size()));
        AppendRecord(out, Rt::Bof, Bof(BofType::Worksheet));
        AppendRecord(out, Rt::Index, QByteArray(16, '\0'));
        AppendRecord(out, Rt::CalcMode, U16Data(1));
        AppendRecord(out, Rt::CalcCount, U16Data(100));
        AppendRecord(out, Rt::RefMode, U16Data(1));
        AppendRecord(out, Rt::Iteration, U16Data(0));
        QByteArray delta;
        PutF64(delta, 0.001);
        AppendRecord(out, Rt::Delta, delta);
        AppendRecord(out, Rt::SaveRecalc, U16Data(1));
        AppendRecord(out, Rt::PrintHeaders, U16Data(0));
        AppendRecord(out, Rt::PrintGridlines, U16Data(0));
        AppendRecord(out, Rt::GridSet, U16Data(1));
        AppendRecord(out, Rt::Guts, QByteArray(8, '\0'));
        QByteArray rowHeight;
        PutU16(rowHeight, 0);
        PutU16(rowHeight, NewRowHeight);
        AppendRecord(out, Rt::DefaultRowHeight, rowHeight);
        AppendRecord(out, Rt::WsBool, U16Data(0x04C1));
        AppendRecord(out, Rt::Header, {});
        AppendRecord(out, Rt::Footer, {});
        AppendRecord(out, Rt::HCenter, U16Data(0));
        AppendRecord(out, Rt::VCenter, U16Data(0));
        AppendRecord(out, Rt::Setup, Setup());
        AppendRecord(out, Rt::DefColWidth, U16Data(8));
        AppendRecord(out, Rt::Dimensions, Dimensions(0, 0, 0, 0));
        // Only the first sheet is marked selected, which agrees with WINDOW1 naming sheet 0 as
        // active.
        AppendRecord(out, Rt::Window2, Window2(i == 0));
        AppendRecord(out, Rt::Eof, {});
    }
    return out;
}

BookStream BookStream::parse(const QByteArray &stream, const QString &what)
{
    BookStream book;
    Record r;
    // The first record must be a BOF with at least version and type. Its version must be 0x0600
    // and its type the globals type.
    if (!ReadRecord(stream, 0, r) || r.type != Rt::Bof || r.data.size() < 4)
        NotWorkbook(what);
    if (U16(r.data, 0) != 0x0600)
        throw AppError(XlsErr::NotExpectedFormat,
                       QStringLiteral("%1 是 Excel 95 或更早的格式，請先在 Excel 中另存為 Excel 97-2003 活頁簿。").arg(what));
    if (U16(r.data, 2) != BofType::Globals)
        NotWorkbook(what);

    // The globals, up to their EOF.
    qsizetype pos = 0;
    bool ended = false;
    QList<QPair<quint32, int>> boundSheets; // stream offset, index in m_globals
    QList<QByteArray> sstParts;
    QList<quint16> xfFlags;
    // The position moves past the record before the switch, so the SST and EXTSST branches can
    // read the CONTINUE records that follow directly.
    while (!ended && ReadRecord(stream, pos, r)) {
        pos += 4 + r.data.size();
        switch (r.type) {
        case Rt::FilePass:
            throw AppError(XlsErr::Encrypted, QStringLiteral("%1 有密碼保護（已加密），無法寫入。").arg(what));
        // The SST and its CONTINUE records are left out of m_globals (the `continue` skips the
        // append below). m_sstAt keeps the index where they stood, which is where assemble writes
        // the new table.
        case Rt::Sst: {
            book.m_sstAt = static_cast<int>(book.m_globals.size());
            sstParts.append(r.data);
            Record c;
            while (ReadRecord(stream, pos, c) && c.type == Rt::Continue) {
                sstParts.append(c.data);
                pos += 4 + c.data.size();
            }
            continue;
        }
        // EXTSST and its CONTINUE records are also dropped. Only the output of
        // SharedStrings::records appears at m_sstAt when the stream is assembled.
        case Rt::ExtSst: {
            Record c;
            while (ReadRecord(stream, pos, c) && c.type == Rt::Continue)
                pos += 4 + c.data.size();
            continue;
        }
        case Rt::Xf:
            // Keeps the flags field of each XF. A record too short to have one counts as a cell
            // XF.
            xfFlags.append(r.data.size() >= 6 ? U16(r.data, 4) : 0);
            break;
        case Rt::BoundSheet:
            if (r.data.size() < 8)
                Damaged(what);
            // The index is the position this record is about to take in m_globals, since it is
            // appended just below.
            boundSheets.append({U32(r.data, 0), static_cast<int>(book.m_globals.size())});
            break;
        case Rt::Eof:
            ended = true;
            // With no SST, the new table goes in just before the globals' EOF.
            if (book.m_sstAt < 0)
                book.m_sstAt = static_cast<int>(book.m_globals.size());
            break;
        default:
            break;
        }
        book.m_globals.append(r);
    }
    if (!ended)
        Damaged(what);
    book.m_strings = sstParts.isEmpty() ? SharedStrings() : SharedStrings::parse(sstParts, what);

    // The default cell format is XF 15 in workbooks written by Excel; take
    // the first cell format should that one be a style.
    const auto isCellXf = [&](qsizetype i) { return !(xfFlags[i] & 0x0004); };
    // For example, with 16 or more XFs where XF 15 lacks bit 0x0004, XF 15 is chosen. Otherwise
    // the lowest cell XF is chosen. If there is none, m_defaultXf is left as it was.
    if (xfFlags.size() > 15 && isCellXf(15)) {
        book.m_defaultXf = 15;
    } else {
        for (qsizetype i = 0; i < xfFlags.size(); ++i) {
            if (isCellXf(i)) {
                book.m_defaultXf = static_cast<quint16>(i);
                break;
            }
        }
    }

    // The substreams, each from its BOF to the EOF that closes it.
    while (ReadRecord(stream, pos, r) && r.type == Rt::Bof) {
        const qsizetype start = pos;
        int depth = 0;
        bool closed = false;
        // Depth counting lets a nested BOF/EOF pair pass. The substream closes only when an EOF
        // brings the depth back to zero.
        while (ReadRecord(stream, pos, r)) {
            pos += 4 + r.data.size();
            if (r.type == Rt::Bof)
                ++depth;
            else if (r.type == Rt::Eof && --depth == 0) {
                closed = true;
                break;
            }
        }
        if (!closed)
            Damaged(what);
        book.m_subs.append(Substream{start, stream.mid(start, pos - start)});
    }
    // Bytes after the last substream are kept, unless they are all zero. Padding is dropped
    // because assemble pads again.
    book.m_trailing = stream.mid(pos);
    if (book.m_trailing.count('\0') == book.m_trailing.size())
        book.m_trailing.clear();

    for (const auto &[offset, recordIndex] : boundSheets) {
        const Record &b = book.m_globals[recordIndex];
        SheetInfo info;
        // The name starts after the four-byte offset, the visibility byte and the type byte, with
        // a one-byte count.
        info.name = ReadUnicodeString(b.data, 6, true);
        for (int s = 0; s < book.m_subs.size(); ++s) {
            if (book.m_subs[s].start == offset)
                info.substream = s;
        }
        // A BOUNDSHEET whose offset matches no substream start makes the workbook unreadable.
        if (info.substream < 0)
            Damaged(what);
        const QByteArray &bytes = book.m_subs[info.substream].bytes;
        // A sheet counts as a worksheet only when the BOUNDSHEET type byte is 0 and the
        // substream's BOF type (byte 6: four header bytes plus the version) is the worksheet type.
        info.worksheet = U8(b.data, 5) == 0 && bytes.size() >= 8 && U16(bytes, 6) == BofType::Worksheet;
        if (info.worksheet) {
            int rowBegin = MaxRows, rowEnd = 0, colEnd = 0;
            // The used range covers top-level cell records and merged areas. A merged A1:C2 (rows
            // 0 to 1, columns 0 to 2) gives rowEnd 2 and colEnd 3.
            for (const DepthRecord &dr : SubstreamRecords(bytes)) {
                if (dr.depth != 1)
                    continue;
                int row, first, last;
                if (CellSpan(dr.record, row, first, last)) {
                    rowBegin = std::min(rowBegin, row);
                    rowEnd = std::max(rowEnd, row + 1);
                    colEnd = std::max(colEnd, last + 1);
                } else if (dr.record.type == Rt::MergedCells && dr.record.data.size() >= 2) {
                    const int count = U16(dr.record.data, 0);
                    // MERGEDCELLS holds a count followed by 8-byte entries: first row, last row,
                    // first column, last column. Entries past the end of the data are ignored.
                    for (int m = 0; m < count && 2 + 8 * (m + 1) <= dr.record.data.size(); ++m) {
                        const qsizetype at = 2 + 8 * m;
                        rowBegin = std::min<int>(rowBegin, U16(dr.record.data, at));
                        rowEnd = std::max<int>(rowEnd, U16(dr.record.data, at + 2) + 1);
                        colEnd = std::max<int>(colEnd, U16(dr.record.data, at + 6) + 1);
                    }
                }
            }
            // rowEnd stays 0 when the sheet has no cells, and then the used-range fields are left
            // unset.
            if (rowEnd > 0) {
                info.usedRowBegin = rowBegin;
                info.usedRowEnd = rowEnd;
                info.usedColumnEnd = colEnd;
            }
        }
        book.m_sheets.append(info);
        book.m_boundSheetRecords.append(recordIndex);
    }
    return book;
}

QString BookStream::cellText(int sheet, int row, int column) const
{
    const SheetInfo &info = m_sheets.at(sheet);
    if (!info.worksheet)
        return {};
    for (const DepthRecord &dr : SubstreamRecords(m_subs[info.substream].bytes)) {
        const Record &r = dr.record;
        // Any top-level record whose first two fields equal row and column is a candidate. Only
        // LABELSST, LABEL and RSTRING give text, and a match of another type lets the scan go on.
        if (dr.depth != 1 || r.data.size() < 6 || U16(r.data, 0) != row || U16(r.data, 2) != column)
            continue;
        if (r.type == Rt::LabelSst && r.data.size() >= 10) {
            const quint32 isst = U32(r.data, 6);
            // An SST index beyond the table gives empty text rather than failing.
            return isst < m_strings.size() ? m_strings.at(isst).text : QString();
        }
        if (r.type == Rt::Label || r.type == Rt::RString)
            return ReadUnicodeString(r.data, 6, false);
    }
    return {};
}

// Splits the sheet into head records, cells with their followers, ROW records and tail records. It
// then writes them again with the added LABELSST cells, building new DIMENSIONS, INDEX and DBCELL
// records. `base` is the stream offset where the result will start and is used for the absolute
// offsets.
QByteArray BookStream::rebuildSheet(const Substream &sub, qsizetype base, const AddedCells &added) const
{
    struct Cell {
        int row = 0;
        int column = 0;
        QByteArray bytes; // the cell's records, headers included
    };
    QList<Record> head, tail;
    QMap<int, QByteArray> rows; // ROW record data by row
    std::vector<Cell> cells;
    bool inTable = false;
    bool afterCell = false;
    // New ROW records use this height unless the sheet's DEFAULTROWHEIGHT gives one of at least 2.
    quint16 rowHeight = 0x00FF;

    for (const DepthRecord &dr : SubstreamRecords(sub.bytes)) {
        const Record &r = dr.record;
        if (dr.depth == 1) {
            int row, first, last;
            if (CellSpan(r, row, first, last)) {
                inTable = true;
                afterCell = true;
                Cell c{row, first, {}};
                AppendRecord(c.bytes, r.type, r.data);
                cells.push_back(std::move(c));
                continue;
            }
            if (afterCell && IsFormulaFollower(r.type)) {
                AppendRecord(cells.back().bytes, r.type, r.data);
                continue;
            }
            afterCell = false;
            if (r.type == Rt::Row && r.data.size() >= 16) {
                inTable = true;
                rows.insert(U16(r.data, 0), r.data);
                continue;
            }
            // Old DBCELL records are dropped because new ones are written for each block.
            if (r.type == Rt::DbCell) {
                inTable = true;
                continue;
            }
            if (r.type == Rt::DefaultRowHeight && r.data.size() >= 4 && U16(r.data, 2) >= 2)
                rowHeight = U16(r.data, 2);
        } else {
            afterCell = false;
        }
        // From the first nested record or table-ending record on (the opening BOF aside), every
        // record goes to the tail. The old INDEX and DIMENSIONS stay in the head, where
        // writeRecords replaces them.
        if (!inTable && (dr.depth > 1 || EndsCellTable(r.type)) && !(r.type == Rt::Bof && dr.depth == 1))
            inTable = true;
        (inTable ? tail : head).append(r);
    }

    // The new cells, each with a ROW record for its row.
    const quint16 xf = m_defaultXf;
    // `added` maps a row to columns, and each column to the SST index of its text. Each entry
    // becomes a LABELSST cell with the default cell XF.
    for (auto rowIt = added.constBegin(); rowIt != added.constEnd(); ++rowIt) {
        const int row = rowIt.key();
        const QMap<int, quint32> &columns = rowIt.value();
        if (columns.isEmpty())
            continue;
        for (auto colIt = columns.constBegin(); colIt != columns.constEnd(); ++colIt) {
            QByteArray d;
            PutU16(d, static_cast<quint16>(row));
            PutU16(d, static_cast<quint16>(colIt.key()));
            PutU16(d, xf);
            PutU32(d, colIt.value());
            Cell c{row, colIt.key(), {}};
            AppendRecord(c.bytes, Rt::LabelSst, d);
            cells.push_back(std::move(c));
        }
        const int first = columns.firstKey();
        const int end = columns.lastKey() + 1;
        auto existing = rows.find(row);
        // An existing ROW record is widened. Columns 2 to 5 (end 5) plus a new cell in column 7
        // become 2 to 8. If the old row had no cells (end not past first), the new span replaces
        // it.
        if (existing != rows.end()) {
            QByteArray &d = existing.value();
            const int oldFirst = U16(d, 2), oldEnd = U16(d, 4);
            const bool hadCells = oldEnd > oldFirst;
            SetU16(d, 2, static_cast<quint16>(hadCells ? std::min(oldFirst, first) : first));
            SetU16(d, 4, static_cast<quint16>(hadCells ? std::max(oldEnd, end) : end));
        } else {
            QByteArray d;
            PutU16(d, static_cast<quint16>(row));
            PutU16(d, static_cast<quint16>(first));
            PutU16(d, static_cast<quint16>(end));
            PutU16(d, rowHeight);
            PutU16(d, 0);
            PutU16(d, 0);
            PutU16(d, 0x0100);
            PutU16(d, 0x000F);
            rows.insert(row, d);
        }
    }
    // The sort is stable, so cells on the same row and column keep the order they were collected
    // in: old cells first, then new ones.
    std::stable_sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });

    // The used range and the 32-row blocks.
    int rowBegin = 0, rowEnd = 0, colBegin = 0, colEnd = 0;
    // DIMENSIONS comes from the sorted cells: rows from the first and last cell, columns from each
    // cell's span, so MULRK last columns count. With no cells every bound is 0.
    if (!cells.empty()) {
        rowBegin = cells.front().row;
        rowEnd = cells.back().row + 1;
        colBegin = MaxColumns;
        for (const Cell &c : cells) {
            Record r;
            ReadRecord(c.bytes, 0, r);
            int row, first, last;
            CellSpan(r, row, first, last);
            colBegin = std::min(colBegin, first);
            colEnd = std::max(colEnd, last + 1);
        }
    }
    // Rows with a ROW record or a cell are grouped by row / 32. Rows 5, 31, 32 and 70 give the
    // blocks {5, 31}, {32} and {70}.
    QList<int> usedRows = rows.keys();
    for (const Cell &c : cells)
        usedRows.append(c.row);
    std::sort(usedRows.begin(), usedRows.end());
    usedRows.erase(std::unique(usedRows.begin(), usedRows.end()), usedRows.end());
    QList<QList<int>> blocks;
    for (int row : usedRows) {
        if (blocks.isEmpty() || blocks.back().front() / 32 != row / 32)
            blocks.append(QList<int>());
        blocks.back().append(row);
    }

    QByteArray out;
    out.reserve(sub.bytes.size() + added.size() * 160);
    qsizetype indexAt = -1;
    qsizetype defColWidthAt = 0;
    auto writeRecords = [&](const QList<Record> &records) {
        for (const Record &r : records) {
            // Only the first INDEX is replaced, sized for one DBCELL offset per block. indexAt
            // points at its data so the fields can be filled in at the end.
            if (r.type == Rt::Index && indexAt < 0) {
                indexAt = out.size() + 4;
                AppendRecord(out, Rt::Index, QByteArray(16 + 4 * blocks.size(), '\0'));
            } else if (r.type == Rt::Dimensions) {
                AppendRecord(out, Rt::Dimensions, Dimensions(rowBegin, rowEnd, colBegin, colEnd));
            } else {
                // Kept as an absolute stream offset because INDEX stores it that way.
                if (r.type == Rt::DefColWidth)
                    defColWidthAt = base + out.size();
                AppendRecord(out, r.type, r.data);
            }
        }
    };
    writeRecords(head);

    QList<quint32> dbCells;
    auto cell = cells.cbegin();
    // Each block is its ROW records, then its cells row by row, then a DBCELL. The DBCELL first
    // holds its distance back to the first ROW record.
    for (const QList<int> &block : blocks) {
        const qsizetype firstRowAt = out.size();
        for (int row : block) {
            if (rows.contains(row))
                AppendRecord(out, Rt::Row, rows.value(row));
        }
        // The first row offset is measured from the end of the first ROW record, and each later
        // one from the start of the previous row's cells. Two 20-byte ROW records with 30 bytes of
        // cells in the first row give the entries 20 and 30.
        qsizetype previous = firstRowAt + 20;
        QByteArray db;
        PutU32(db, 0); // set below
        for (int row : block) {
            const qsizetype cellsAt = out.size();
            // Only rows that have a ROW record get an entry, and at most 32 are written.
            if (rows.contains(row) && db.size() < 4 + 2 * 32) {
                PutU16(db, static_cast<quint16>(cellsAt - previous));
                previous = cellsAt;
            }
            while (cell != cells.cend() && cell->row == row) {
                out.append(cell->bytes);
                ++cell;
            }
        }
        const qsizetype dbAt = out.size();
        SetU32(db, 0, static_cast<quint32>(dbAt - firstRowAt));
        dbCells.append(static_cast<quint32>(base + dbAt));
        AppendRecord(out, Rt::DbCell, db);
    }
    writeRecords(tail);

    // INDEX is filled with 0, the first used row, one past the last, the DEFCOLWIDTH position and
    // each DBCELL position. A sheet without an INDEX gets none.
    if (indexAt >= 0) {
        int dataBegin = 0, dataEnd = 0;
        if (!cells.empty()) {
            dataBegin = cells.front().row;
            dataEnd = cells.back().row + 1;
        }
        SetU32(out, indexAt, 0);
        SetU32(out, indexAt + 4, static_cast<quint32>(dataBegin));
        SetU32(out, indexAt + 8, static_cast<quint32>(dataEnd));
        SetU32(out, indexAt + 12, static_cast<quint32>(defColWidthAt));
        for (qsizetype i = 0; i < dbCells.size(); ++i)
            SetU32(out, indexAt + 16 + 4 * i, dbCells[i]);
    }
    return out;
}

QByteArray BookStream::assemble(const SharedStrings &strings, const QHash<int, AddedCells> &added) const
{
    // The globals' size, with the new string table, fixes where the sheets start.
    qsizetype sstPos = 0;
    qsizetype globalsSize = 0;
    // sstPos is the byte offset of record m_sstAt, the record that followed the old table, which
    // is where the new one will go.
    for (int i = 0; i < m_globals.size(); ++i) {
        if (i == m_sstAt)
            sstPos = globalsSize;
        globalsSize += 4 + m_globals[i].data.size();
    }
    const QByteArray sst = strings.records(static_cast<quint32>(sstPos));
    globalsSize += sst.size();

    // `added` is keyed by sheet index. It is mapped to substream index so the loop below can look
    // each substream up.
    QHash<int, const AddedCells *> bySubstream;
    for (auto it = added.constBegin(); it != added.constEnd(); ++it)
        bySubstream.insert(m_sheets.at(it.key()).substream, &it.value());

    QList<QByteArray> subs;
    QList<quint32> starts;
    qsizetype pos = globalsSize;
    // Each substream's new start is the sum of everything before it. Rebuilt sheets get that start
    // as their base.
    for (int s = 0; s < m_subs.size(); ++s) {
        const Substream &sub = m_subs[s];
        starts.append(static_cast<quint32>(pos));
        QByteArray bytes;
        if (const AddedCells *cells = bySubstream.value(s)) {
            bytes = rebuildSheet(sub, pos, *cells);
        } else {
            // A sheet kept as it is; only its INDEX holds stream offsets.
            bytes = sub.bytes;
            // In an unchanged sheet the INDEX entries from byte 12 on are absolute stream
            // positions and move by delta. A sheet moved from 5000 to 5200 has its DBCELL entry
            // 6000 become 6200. A zero at byte 12 stays zero.
            const qint64 delta = pos - sub.start;
            for (const DepthRecord &dr : SubstreamRecords(sub.bytes)) {
                if (dr.depth != 1 || dr.record.type != Rt::Index || dr.record.data.size() < 16)
                    continue;
                // The record offset is counted from the start of this substream's own bytes, so it
                // indexes `bytes` directly.
                const qsizetype at = dr.record.offset + 4;
                for (qsizetype k = 12; k + 4 <= dr.record.data.size(); k += 4) {
                    if (k == 12 && U32(bytes, at + k) == 0)
                        continue;
                    SetU32(bytes, at + k, static_cast<quint32>(U32(bytes, at + k) + delta));
                }
            }
        }
        pos += bytes.size();
        subs.append(std::move(bytes));
    }

    QByteArray out;
    out.reserve(pos + m_trailing.size() + PaddedStreamSize);
    for (int i = 0; i < m_globals.size(); ++i) {
        // The new string table is put back in front of the record that followed the old one.
        if (i == m_sstAt)
            out.append(sst);
        const Record &r = m_globals[i];
        if (r.type == Rt::BoundSheet) {
            QByteArray d = r.data;
            // m_boundSheetRecords maps this globals index back to its sheet, whose substream gives
            // the new offset.
            const int sheet = static_cast<int>(m_boundSheetRecords.indexOf(i));
            SetU32(d, 0, starts.at(m_sheets.at(sheet).substream));
            AppendRecord(out, r.type, d);
        } else {
            AppendRecord(out, r.type, r.data);
        }
    }
    for (const QByteArray &bytes : subs)
        out.append(bytes);
    out.append(m_trailing);
    // Past 4096 bytes the stream stays out of the container's mini stream,
    // which some readers handle badly for the workbook stream.
    if (out.size() <= 4096)
        out.append(QByteArray(PaddedStreamSize - out.size(), '\0'));
    return out;
}

} // namespace trv::xls
