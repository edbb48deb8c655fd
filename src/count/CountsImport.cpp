#include "count/CountsImport.h"

#include "base/Cp950.h"
#include "base/NumberForm.h"
#include "count/StockCount.h"
#include "gridmodel/FlexGridModel.h"

#include <QMap>
#include <QSet>
#include <cmath>
#include <utility>

namespace trv {
namespace {

// --- The file's bytes -------------------------------------------------------

QString Grouped(qint64 n)
{
    return GroupedInt(double(n));
}

// A control byte that no text file of counts holds (tab, line breaks and a
// form feed are text).
bool ControlByte(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F;
}

// Structurally code page 950: single bytes below 0x80, else a lead byte
// 0x81-0xFE with a trail byte 0x40-0x7E or 0xA1-0xFE.
bool Cp950Shaped(const unsigned char *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] < 0x80)
            continue;
        if (p[i] == 0x80 || p[i] == 0xFF || i + 1 >= n)
            return false;
        const unsigned char t = p[i + 1];
        if (!((t >= 0x40 && t <= 0x7E) || (t >= 0xA1 && t <= 0xFE)))
            return false;
        ++i;
    }
    return true;
}

bool Ascii(const unsigned char *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] >= 0x80)
            return false;
    }
    return true;
}

// True when the bytes read as text in UTF-16 without a byte-order mark:
// taken as code units of either byte order, at least one in ten is an
// ASCII character (a digit, a comma, a line break: one NUL byte beside it)
// and nearly all are characters of text (no control codes, no broken
// surrogate pairs). Binary data fails the second test, text in a byte
// encoding the first.
bool LooksUtf16(const QByteArray &bytes)
{
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4096) & ~qsizetype(1);
    if (n < 4)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    for (const bool bigEndian : {false, true}) {
        int ascii = 0, bad = 0;
        const int units = int(n / 2);
        for (qsizetype i = 0; i < n; i += 2) {
            const char16_t u = bigEndian ? char16_t(p[i] << 8 | p[i + 1]) : char16_t(p[i + 1] << 8 | p[i]);
            if (u < 0x80) {
                if (u >= 0x20 || u == u'\t' || u == u'\r' || u == u'\n')
                    ++ascii;
                else
                    ++bad;
            } else if (QChar::isHighSurrogate(u)) {
                const qsizetype j = i + 2;
                const char16_t next = j + 1 < n ? (bigEndian ? char16_t(p[j] << 8 | p[j + 1]) : char16_t(p[j + 1] << 8 | p[j])) : 0;
                if (!QChar::isLowSurrogate(next))
                    ++bad;
                else
                    i += 2;
            } else if (QChar::isLowSurrogate(u) || u == 0xFFFE || u == 0xFFFF) {
                ++bad;
            }
        }
        if (ascii * 10 >= units && bad * 50 <= units)
            return true;
    }
    return false;
}

const QString kSaveAs = QStringLiteral("請另存為 UTF-8 或 Big5 (950) 編碼的 CSV 文字檔");

// The text of a counts file, or why the file is no text of counts: UTF-16,
// binary data, NUL or control bytes, a line too long, bytes that are
// neither UTF-8 nor code page 950, or both encodings in one file.
struct DecodedText {
    QString text;
    QString encoding;
    CountsProblem fault;  // line 0 and an empty reason: none
};

DecodedText Decode(const QByteArray &bytes)
{
    DecodedText out;
    const auto fail = [&](int line, const QString &reason) {
        out.fault = {line, reason};
        return out;
    };
    if (bytes.size() > kCountsFileLimit)
        return fail(0, QStringLiteral("檔案太大 (%1 位元組, 最多 %2 位元組), 不是盤點數量檔")
                           .arg(Grouped(bytes.size()), Grouped(kCountsFileLimit)));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || bytes.startsWith(QByteArray("\0\0\xFE\xFF", 4))
        || LooksUtf16(bytes))
        return fail(0, QStringLiteral("檔案是 UTF-16 (Unicode) 編碼, 無法匯入: ") + kSaveAs);

    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray body = bom ? bytes.mid(3) : bytes;
    const auto *p = reinterpret_cast<const unsigned char *>(body.constData());
    const qsizetype n = body.size();

    // Binary data: many control bytes near the start.
    {
        const qsizetype head = std::min<qsizetype>(n, 4096);
        int controls = 0;
        for (qsizetype i = 0; i < head; ++i)
            controls += ControlByte(p[i]);
        if (head > 0 && controls * 20 > head)
            return fail(0, QStringLiteral("這不是文字檔 (含有二進位資料), 無法匯入: ") + kSaveAs);
    }

    // Line by line: control bytes, length, and which encoding each line
    // shows. A line that is valid UTF-8 but no code page 950 speaks for
    // UTF-8; one that is no UTF-8 but code page 950 for code page 950.
    bool utf8 = true;
    int utf8Line = 0, cp950Line = 0;
    int line = 1;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        const bool end = i == n || p[i] == '\n' || p[i] == '\r';
        if (!end) {
            if (p[i] == 0)
                return fail(line, QStringLiteral("含有 NUL 字元, 不是文字檔, 無法匯入"));
            // A DOS end-of-file mark closing the file is text.
            if (ControlByte(p[i]) && !(p[i] == 0x1A && i + 1 == n))
                return fail(line, QStringLiteral("含有控制字元 (0x%1), 不是文字檔, 無法匯入")
                                      .arg(QString::number(p[i], 16).toUpper().rightJustified(2, u'0')));
            continue;
        }
        const qsizetype len = i - start;
        if (len > kCountsLineLimit)
            return fail(line, QStringLiteral("這一行太長 (%1 位元組, 最多 %2 位元組), 不是盤點數量檔")
                                  .arg(Grouped(len), Grouped(kCountsLineLimit)));
        if (len > 0 && !Ascii(p + start, len)) {
            const bool isUtf8 = IsValidUtf8(QByteArray::fromRawData(reinterpret_cast<const char *>(p + start), len));
            const bool isCp950 = Cp950Shaped(p + start, len);
            if (!isUtf8 && !isCp950)
                return fail(line, QStringLiteral("不是 UTF-8 也不是 Big5 (950) 編碼的文字, 無法匯入: ") + kSaveAs);
            if (!isUtf8)
                utf8 = false;
            if (isUtf8 && !isCp950 && utf8Line == 0)
                utf8Line = line;
            if (!isUtf8 && cp950Line == 0)
                cp950Line = line;
        }
        if (i < n && p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')
            ++i;
        ++line;
        start = i + 1;
    }
    if (bom && !utf8)
        return fail(cp950Line, QStringLiteral("檔案開頭標明 UTF-8, 這一行卻是 Big5 (950) 編碼: 一個檔案只能用一種編碼, ")
                                   + kSaveAs);
    if (!utf8 && utf8Line > 0)
        return fail(0, QStringLiteral("檔案混用 UTF-8 (第 %1 行) 與 Big5 (950) (第 %2 行) 兩種編碼: 一個檔案只能用一種編碼, ")
                           .arg(utf8Line)
                           .arg(cp950Line)
                + kSaveAs);
    if (utf8) {
        out.text = QString::fromUtf8(body);
        out.encoding = bom ? QStringLiteral("UTF-8 (BOM)") : QStringLiteral("UTF-8");
        return out;
    }
    out.text = DecodeCp950(body);
    out.encoding = QStringLiteral("Big5 (950)");
    // A code the code page does not map reads as U+FFFD.
    if (const qsizetype at = out.text.indexOf(QChar(0xFFFD)); at >= 0) {
        int bad = 1;
        for (qsizetype k = 0; k < at; ++k) {
            const QChar c = out.text.at(k);
            if (c == u'\n' || (c == u'\r' && !(k + 1 < out.text.size() && out.text.at(k + 1) == u'\n')))
                ++bad;
        }
        return fail(bad, QStringLiteral("含有 Big5 (950) 沒有的字碼, 無法匯入: ") + kSaveAs);
    }
    return out;
}

// --- Rows and fields -------------------------------------------------------

struct Row {
    int line = 0;  // the physical line it starts on
    QStringList fields;
};

// Splits text into rows as ParseCsv does, at `sep` instead of the comma
// (a double quote anywhere opens or closes a quoted part, two in a quoted
// part stand for one), counting physical lines. At most `maxRows` rows
// (negative: all). `openLine` is set to the line of the row whose quoted
// part never closed, 0 when every one closed.
QList<Row> SplitRows(const QString &text, QChar sep, int maxRows, int *openLine = nullptr)
{
    QList<Row> rows;
    Row row;
    row.line = 1;
    QString field;
    bool quoted = false;
    int line = 1;
    const QChar *s = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c == u'"') {
            if (quoted && i + 1 < n && s[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < n && s[i + 1] == u'\n') {
                if (quoted)
                    field += c;
                ++i;
                if (quoted)
                    field += s[i];
            } else if (quoted) {
                field += c;
            }
            ++line;
            if (quoted)
                continue;
            row.fields << field;
            field.clear();
            rows << std::move(row);
            row = Row{};
            row.line = line;
            if (maxRows >= 0 && rows.size() >= maxRows)
                return rows;
        } else if (c == sep && !quoted) {
            row.fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    if (openLine)
        *openLine = quoted ? row.line : 0;
    if (!field.isEmpty() || !row.fields.isEmpty()) {
        row.fields << field;
        rows << std::move(row);
    }
    return rows;
}

bool AllBlank(const QStringList &fields)
{
    for (const QString &f : fields) {
        if (!f.trimmed().isEmpty())
            return false;
    }
    return true;
}

// The separator the file uses: of comma, tab and semicolon the one that
// splits most of the first lines into two to four fields with a quantity
// second; on a tie tab before semicolon before comma; the comma when none
// does.
QChar DetectSeparator(const QString &text)
{
    constexpr int kSample = 50;
    QChar best = u',';
    int bestScore = 0;
    for (const QChar sep : {QChar(u'\t'), QChar(u';'), QChar(u',')}) {
        int score = 0, seen = 0;
        // Blank rows do not count towards the sample.
        for (const Row &r : SplitRows(text, sep, kSample * 4)) {
            if (AllBlank(r.fields))
                continue;
            if (++seen > kSample)
                break;
            double v = 0;
            if (r.fields.size() >= 2 && r.fields.size() <= 4 && ReadCountQty(r.fields.at(1), v) == CountQtyFault::None)
                ++score;
        }
        if (score > bestScore) {
            best = sep;
            bestScore = score;
        }
    }
    return best;
}

QString LineList(const QList<int> &lines)
{
    QStringList parts;
    for (int line : lines)
        parts << QStringLiteral("第 %1 行").arg(line);
    return parts.join(QStringLiteral(", "));
}

const QString kLimitText = QStringLiteral("999,999,999,999,999");

// The reason a quantity is refused, or the empty text; `what` names the field.
QString QtyReason(const QString &text, const QString &what, std::optional<double> &value)
{
    double v = 0;
    switch (ReadCountQty(text, v)) {
    case CountQtyFault::None:
        value = v;
        return {};
    case CountQtyFault::Empty:
        return QStringLiteral("沒有") + what;
    case CountQtyFault::Form:
        return what + QStringLiteral("不對, 請輸入正確數字: ") + text.trimmed();
    case CountQtyFault::Range:
        break;
    }
    return what + QStringLiteral("超出範圍: ") + text.trimmed() + QStringLiteral(" (最多 ±") + kLimitText
        + QStringLiteral(")");
}

QString Shortened(const QString &text)
{
    constexpr int kShown = 100;
    return text.size() > kShown ? text.left(kShown) + QStringLiteral("…") : text;
}

} // namespace

// --- Materials ---------------------------------------------------------------

CountsMaterials CountsMaterials::FromGrid(const FlexGridModel &grid)
{
    CountsMaterials m;
    m.m_byName.reserve(grid.rows());
    m.m_byNumber.reserve(grid.rows());
    m.m_names.reserve(grid.rows());
    for (int r = grid.fixedRows(); r < grid.rows(); ++r) {
        const QString name = grid.textMatrix(r, CountCol::MatName).trimmed();
        if (name.isEmpty())
            continue;
        m.m_byName[name] << r;
        m.m_names.insert(r, name);
        if (grid.cols() > CountCol::MatNo) {
            const QString number = grid.textMatrix(r, CountCol::MatNo).trimmed();
            if (!number.isEmpty())
                m.m_byNumber[number] << r;
        }
    }
    return m;
}

CountsMaterials CountsMaterials::FromNames(const QStringList &names)
{
    CountsMaterials m;
    for (int k = 0; k < names.size(); ++k) {
        const QString name = names.at(k).trimmed();
        if (name.isEmpty() || m.m_byName.contains(name))
            continue;
        m.m_byName[name] << k;
        m.m_names.insert(k, name);
    }
    return m;
}

CountsMaterials::Match CountsMaterials::match(const QString &text) const
{
    Match out;
    const auto pick = [&](const QList<int> &keys, bool byNumber) {
        out.byNumber = byNumber;
        QStringList names;
        for (int k : keys) {
            const QString n = m_names.value(k);
            if (!names.contains(n))
                names << n;
        }
        if (keys.size() == 1) {
            out.kind = Match::Found;
            out.key = keys.first();
            out.name = names.first();
        } else {
            out.kind = Match::Ambiguous;
            out.names = names;
        }
        return out;
    };
    if (const auto it = m_byName.constFind(text); it != m_byName.constEnd())
        return pick(*it, false);
    if (const auto it = m_byNumber.constFind(text); it != m_byNumber.constEnd())
        return pick(*it, true);
    return out;
}

// --- Reading -----------------------------------------------------------------

CountsRead ReadCounts(const QByteArray &bytes, const CountsMaterials &materials, const CountsImportOptions &options)
{
    CountsRead out;
    const DecodedText decoded = Decode(bytes);
    if (!decoded.fault.reason.isEmpty()) {
        out.fault = CountsProblemLines({decoded.fault}).value(0);
        out.problems << decoded.fault;
        return out;
    }
    out.encoding = decoded.encoding;
    const QString &text = decoded.text;
    out.separator = DetectSeparator(text);
    int openLine = 0;
    const QList<Row> rows = SplitRows(text, out.separator, -1, &openLine);
    const bool sum = options.duplicates == DuplicateRule::Sum;

    QMap<int, QStringList> reasons;  // every reason of a line, for the batch tool
    QMap<int, QStringList> refused;  // the reasons other than unknown and duplicate
    QHash<int, int> goodIndex;       // key -> index in out.rows
    QHash<int, int> dupIndex;        // key -> index in out.duplicates
    QHash<int, QList<int>> named;    // key -> every line naming it
    bool first = true;
    for (const Row &row : rows) {
        if (AllBlank(row.fields))
            continue;
        const int at = row.line;
        const QString name = row.fields.value(0).trimmed();
        const QString qtyText = row.fields.value(1);
        const CountsMaterials::Match m = name.isEmpty() ? CountsMaterials::Match{} : materials.match(name);
        const bool isFirst = first;
        first = false;
        // A first line of captions is passed over.
        if (isFirst && m.kind == CountsMaterials::Match::None && !qtyText.trimmed().isEmpty() && !IsNumeric(qtyText))
            continue;
        ++out.materialLines;

        QStringList why;     // for the batch, in its order
        QStringList other;   // refusals other than the unknown material
        if (name.isEmpty()) {
            other << QStringLiteral("沒有物料名稱");
        } else if (m.kind == CountsMaterials::Match::None) {
            why << QStringLiteral("不在本次盤點中的物料: ") + Shortened(name);
            out.unknown.append({at, Shortened(name)});
        } else if (m.kind == CountsMaterials::Match::Ambiguous) {
            other << (m.byNumber ? QStringLiteral("料號 %1 對應多個物料: ").arg(name)
                                 : QStringLiteral("物料名稱 %1 在盤點表中有多列: ").arg(name))
                    + m.names.join(QStringLiteral(", "));
        }
        std::optional<double> sc, so;
        if (const QString r = QtyReason(qtyText, QStringLiteral("盤點數量"), sc); !r.isEmpty())
            other << r;
        if (!row.fields.value(2).trimmed().isEmpty()) {
            if (const QString r = QtyReason(row.fields.value(2), QStringLiteral("訂貨數量"), so); !r.isEmpty())
                other << r;
        }
        QString remark = row.fields.value(3);
        if (remark.trimmed().isEmpty())
            remark.clear();
        if (const int n = ColumnChars(remark); n > kCountRemarkWidth)
            other << QStringLiteral("備註超過 %1 個字 (%2 個字)").arg(kCountRemarkWidth).arg(n);
        for (qsizetype f = 4; f < row.fields.size(); ++f) {
            if (!row.fields.at(f).trimmed().isEmpty()) {
                other << QStringLiteral("欄位太多: 只有物料名稱, 盤點數量, 訂貨數量, 備註四欄");
                break;
            }
        }
        why << other;
        if (!other.isEmpty())
            refused[at] << other;
        if (m.kind == CountsMaterials::Match::Found) {
            QList<int> &lines = named[m.key];
            lines << at;
            if (lines.size() == 2) {
                dupIndex.insert(m.key, int(out.duplicates.size()));
                out.duplicates.append({m.key, m.name, lines});
            } else if (lines.size() > 2) {
                out.duplicates[dupIndex.value(m.key)].lines = lines;
            }
            if (lines.size() > 1 && !sum)
                why << QStringLiteral("重複的物料: ") + m.name + QStringLiteral(" (") + LineList(lines) + u')';
        }
        if (!why.isEmpty()) {
            reasons[at] << why;
            continue;
        }

        const auto it = goodIndex.constFind(m.key);
        if (it == goodIndex.constEnd()) {
            goodIndex.insert(m.key, int(out.rows.size()));
            out.rows.append(CountsLine{{at}, m.name, *sc, so, remark});
            out.rowKeys.append(m.key);
            continue;
        }
        // The same material again, summed.
        CountsLine &total = out.rows[*it];
        total.lines << at;
        total.scQty += *sc;
        if (so)
            total.soQty = total.soQty.value_or(0.0) + *so;
        if (!remark.isEmpty() && remark != total.remark
            && !total.remark.split(QStringLiteral("; ")).contains(remark))
            total.remark = total.remark.isEmpty() ? remark : total.remark + QStringLiteral("; ") + remark;
    }

    // Sums that no longer fit.
    QSet<int> overflow;
    for (qsizetype i = 0; i < out.rows.size(); ++i) {
        const CountsLine &row = out.rows.at(i);
        if (row.lines.size() < 2)
            continue;
        const QString lines = QStringLiteral(" (") + LineList(row.lines) + u')';
        QStringList why;
        if (std::fabs(row.scQty) > kCountQtyLimit)
            why << QStringLiteral("重複物料的盤點數量合計超出範圍: ") + row.matName + lines;
        if (row.soQty && std::fabs(*row.soQty) > kCountQtyLimit)
            why << QStringLiteral("重複物料的訂貨數量合計超出範圍: ") + row.matName + lines;
        if (const int n = ColumnChars(row.remark); n > kCountRemarkWidth)
            why << QStringLiteral("重複物料合併後的備註超過 %1 個字 (%2 個字): ").arg(kCountRemarkWidth).arg(n)
                    + row.matName + lines;
        if (!why.isEmpty()) {
            reasons[row.lines.last()] << why;
            refused[row.lines.last()] << why;
            overflow.insert(int(i));
        }
    }

    // A quoted field that never closes runs to the end of the file.
    if (openLine > 0) {
        reasons[openLine] << QStringLiteral("引號沒有結束");
        refused[openLine] << QStringLiteral("引號沒有結束");
    }

    if (out.materialLines == 0) {
        out.fault = QStringLiteral("盤點數量檔沒有任何物料");
        out.problems.append({0, out.fault});
        out.unknown.clear();
        out.refused.clear();
        out.duplicates.clear();
        out.rows.clear();
        out.rowKeys.clear();
        return out;
    }
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        out.problems.append({it.key(), it.value().join(QStringLiteral("; "))});
    for (auto it = refused.cbegin(); it != refused.cend(); ++it)
        out.refused.append({it.key(), it.value().join(QStringLiteral("; "))});

    // What is not taken: a material under refused duplicates, a sum that no
    // longer fits, the line a quote never closed on.
    QList<CountsLine> kept;
    QList<int> keptKeys;
    for (qsizetype i = 0; i < out.rows.size(); ++i) {
        const int key = out.rowKeys.at(i);
        if ((!sum && dupIndex.contains(key)) || overflow.contains(int(i))
            || (openLine > 0 && out.rows.at(i).lines.contains(openLine)))
            continue;
        kept << out.rows.at(i);
        keptKeys << key;
    }
    out.rows = kept;
    out.rowKeys = keptKeys;
    return out;
}

// --- The grid ----------------------------------------------------------------

CountsImportPreview PreviewCountsImport(const QByteArray &bytes, const FlexGridModel &grid,
                                        const CountsImportOptions &options)
{
    CountsImportPreview out;
    out.duplicates = options.duplicates;
    const CountsRead read = ReadCounts(bytes, CountsMaterials::FromGrid(grid), options);
    out.problems = read.problems;
    if (!read.ok()) {
        out.fault = read.fault;
        return out;
    }
    out.encoding = read.encoding;
    out.separator = read.separator;
    out.materialLines = read.materialLines;
    out.unknown = read.unknown;
    out.refused = read.refused;
    out.duplicateLines = read.duplicates;

    QMap<int, ImportChange> byRow;
    for (qsizetype i = 0; i < read.rows.size(); ++i) {
        const CountsLine &line = read.rows.at(i);
        const int r = read.rowKeys.at(i);
        ImportChange c;
        c.row = r;
        c.matNo = grid.textMatrix(r, CountCol::MatNo);
        c.matName = grid.textMatrix(r, CountCol::MatName);
        c.lines = line.lines;
        c.oldCount = c.newCount = grid.textMatrix(r, CountCol::SCQty);
        c.oldOrder = c.newOrder = grid.textMatrix(r, CountCol::SOQty);
        c.oldRemark = c.newRemark = grid.textMatrix(r, CountCol::Remark);
        c.newCount = PlainNum(line.scQty);
        if (line.soQty)
            c.newOrder = PlainNum(*line.soQty);
        if (!line.remark.isEmpty())
            c.newRemark = line.remark;
        if (c.newCount == c.oldCount && c.newOrder == c.oldOrder && c.newRemark == c.oldRemark) {
            ++out.unchanged;
            continue;
        }
        byRow.insert(r, c);
    }
    out.changes = byRow.values();
    return out;
}

namespace {

// The cells of the rows a preview changes, to put back after a failure.
QList<QStringList> RowsOf(const FlexGridModel &grid, const QList<ImportChange> &changes)
{
    QList<QStringList> rows;
    rows.reserve(changes.size());
    for (const ImportChange &c : changes) {
        QStringList cells;
        for (int col = 0; col < grid.cols(); ++col)
            cells << grid.textMatrix(c.row, col);
        rows << cells;
    }
    return rows;
}

void RestoreRows(FlexGridModel &grid, const QList<ImportChange> &changes, const QList<QStringList> &rows)
{
    for (qsizetype i = 0; i < changes.size(); ++i) {
        for (int col = 0; col < rows.at(i).size(); ++col)
            grid.setTextMatrix(changes.at(i).row, col, rows.at(i).at(col));
    }
}

} // namespace

CountsImportApplied ApplyCountsImport(FlexGridModel &grid, const CountsImportPreview &preview)
{
    CountsImportApplied out;
    if (!preview.ok()) {
        out.reason = preview.fault;
        return out;
    }
    // Every change is checked against the grid before the first is written.
    for (const ImportChange &c : preview.changes) {
        if (c.row < grid.fixedRows() || c.row >= grid.rows() || grid.cols() <= CountCol::SOQty
            || grid.textMatrix(c.row, CountCol::MatName) != c.matName
            || grid.textMatrix(c.row, CountCol::SCQty) != c.oldCount
            || grid.textMatrix(c.row, CountCol::SOQty) != c.oldOrder
            || grid.textMatrix(c.row, CountCol::Remark) != c.oldRemark) {
            out.reason = QStringLiteral("盤點表在預覽之後已經變動 (%1), 沒有匯入任何資料: 請重新匯入")
                             .arg(c.matName);
            return out;
        }
    }
    CellChanges cells;
    const auto put = [&](int row, int col, const QString &before, const QString &after) {
        if (before != after)
            cells.append({row, col, before, after});
    };
    for (const ImportChange &c : preview.changes) {
        put(c.row, CountCol::SCQty, c.oldCount, c.newCount);
        put(c.row, CountCol::SOQty, c.oldOrder, c.newOrder);
        put(c.row, CountCol::Remark, c.oldRemark, c.newRemark);
    }
    const QList<QStringList> before = RowsOf(grid, preview.changes);
    try {
        ApplyCellChanges(grid, cells);
    } catch (...) {
        // ApplyCellChanges checks every cell before the first changes; a
        // failure later puts back what the changed rows held.
        RestoreRows(grid, preview.changes, before);
        out.reason = QStringLiteral("匯入盤點失敗, 沒有匯入任何資料");
        return out;
    }
    out.cells = cells;
    out.ok = true;
    return out;
}

} // namespace trv
