#include "count/CountsFile.h"

#include "base/Cp950.h"
#include "base/Csv.h"
#include "base/NumberForm.h"

#include <QHash>
#include <QMap>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace trv {
namespace {

bool Digit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool Blank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The line breaks inside a parsed row's fields (CR LF, CR or LF each one).
int BreaksIn(const QStringList &row)
{
    int n = 0;
    for (const QString &field : row) {
        for (qsizetype i = 0; i < field.size(); ++i) {
            if (field.at(i) == u'\r') {
                ++n;
                if (i + 1 < field.size() && field.at(i + 1) == u'\n')
                    ++i;
            } else if (field.at(i) == u'\n') {
                ++n;
            }
        }
    }
    return n;
}

bool AllBlank(const QStringList &row)
{
    for (const QString &field : row) {
        if (!field.trimmed().isEmpty())
            return false;
    }
    return true;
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

} // namespace

CountQtyFault ReadCountQty(const QString &text, double &value)
{
    qsizetype i = 0, end = text.size();
    while (i < end && Blank(text.at(i)))
        ++i;
    while (end > i && Blank(text.at(end - 1)))
        --end;
    if (i == end)
        return CountQtyFault::Empty;

    std::string digits;  // sign, digits and point, without group separators
    if (text.at(i) == u'+' || text.at(i) == u'-') {
        if (text.at(i) == u'-')
            digits += '-';
        ++i;
    }
    int wholeDigits = 0;
    const qsizetype wholeFrom = i;
    while (i < end && Digit(text.at(i))) {
        digits += char(text.at(i).unicode());
        ++i;
        ++wholeDigits;
    }
    if (i < end && text.at(i) == u',') {
        // Groups of three after a first group of one to three digits.
        if (wholeDigits < 1 || wholeDigits > 3 || text.at(wholeFrom) == u'0')
            return CountQtyFault::Form;
        while (i < end && text.at(i) == u',') {
            ++i;
            for (int k = 0; k < 3; ++k, ++i) {
                if (i >= end || !Digit(text.at(i)))
                    return CountQtyFault::Form;
                digits += char(text.at(i).unicode());
                ++wholeDigits;
            }
        }
        if (i < end && Digit(text.at(i)))
            return CountQtyFault::Form;
    }
    int fracDigits = 0;
    if (i < end && text.at(i) == u'.') {
        digits += '.';
        ++i;
        while (i < end && Digit(text.at(i))) {
            digits += char(text.at(i).unicode());
            ++i;
            ++fracDigits;
        }
    }
    if (i != end || wholeDigits + fracDigits == 0)
        return CountQtyFault::Form;
    if (wholeDigits == 0)
        digits.insert(digits.size() - std::size_t(fracDigits) - 1, 1, '0');  // ".5" as "0.5"

    double v = 0;
    const char *first = digits.data();
    const char *last = digits.data() + digits.size();
    const auto r = std::from_chars(first, last, v);
    if (r.ec == std::errc::result_out_of_range)
        return CountQtyFault::Range;
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
        return CountQtyFault::Form;
    if (std::fabs(v) > kCountQtyLimit)
        return CountQtyFault::Range;
    value = v;
    return CountQtyFault::None;
}

int ColumnChars(const QString &text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

CountsFileOutcome ReadCountsFile(const QByteArray &bytes, const QSet<QString> &materials,
                                 const CountsFileOptions &options)
{
    const QString text = DecodeUtf8OrCp950(bytes);
    const QList<QStringList> rows = ParseCsv(text);

    QMap<int, QStringList> reasons;  // by line
    QList<CountsLine> good;
    QHash<QString, int> goodIndex;     // material name -> index in good
    QHash<QString, QList<int>> named;  // material name -> every line naming it
    int materialLines = 0;
    bool first = true;
    int line = 1;
    for (qsizetype k = 0; k < rows.size(); ++k) {
        const QStringList &row = rows.at(k);
        const int at = line;
        line += 1 + BreaksIn(row);
        if (AllBlank(row))
            continue;
        const QString name = row.value(0).trimmed();
        const QString qtyText = row.value(1);
        const bool isFirst = first;
        first = false;
        // A first line of captions is passed over.
        if (isFirst && !materials.contains(name) && !qtyText.trimmed().isEmpty() && !IsNumeric(qtyText))
            continue;
        ++materialLines;

        QStringList why;
        if (name.isEmpty())
            why << QStringLiteral("沒有物料名稱");
        else if (!materials.contains(name))
            why << QStringLiteral("不在本次盤點中的物料: ") + name;
        std::optional<double> sc, so;
        if (const QString r = QtyReason(qtyText, QStringLiteral("盤點數量"), sc); !r.isEmpty())
            why << r;
        if (!row.value(2).trimmed().isEmpty()) {
            if (const QString r = QtyReason(row.value(2), QStringLiteral("訂貨數量"), so); !r.isEmpty())
                why << r;
        }
        QString remark = row.value(3);
        if (remark.trimmed().isEmpty())
            remark.clear();
        if (const int n = ColumnChars(remark); n > kCountRemarkWidth)
            why << QStringLiteral("備註超過 %1 個字 (%2 個字)").arg(kCountRemarkWidth).arg(n);
        for (qsizetype f = 4; f < row.size(); ++f) {
            if (!row.at(f).trimmed().isEmpty()) {
                why << QStringLiteral("欄位太多: 只有物料名稱, 盤點數量, 訂貨數量, 備註四欄");
                break;
            }
        }
        if (!name.isEmpty() && materials.contains(name)) {
            QList<int> &lines = named[name];
            lines << at;
            if (lines.size() > 1 && !options.sumDuplicates)
                why << QStringLiteral("重複的物料: ") + name + QStringLiteral(" (") + LineList(lines) + u')';
        }
        if (!why.isEmpty()) {
            reasons[at] << why;
            continue;
        }

        const auto it = goodIndex.constFind(name);
        if (it == goodIndex.constEnd()) {
            goodIndex.insert(name, int(good.size()));
            good.append(CountsLine{{at}, name, *sc, so, remark});
            continue;
        }
        // The same material again, summed.
        CountsLine &sum = good[*it];
        sum.lines << at;
        sum.scQty += *sc;
        if (so)
            sum.soQty = sum.soQty.value_or(0.0) + *so;
        if (!remark.isEmpty() && remark != sum.remark && !sum.remark.split(QStringLiteral("; ")).contains(remark))
            sum.remark = sum.remark.isEmpty() ? remark : sum.remark + QStringLiteral("; ") + remark;
    }

    // Sums that no longer fit.
    for (const CountsLine &row : std::as_const(good)) {
        if (row.lines.size() < 2)
            continue;
        const QString lines = QStringLiteral(" (") + LineList(row.lines) + u')';
        if (std::fabs(row.scQty) > kCountQtyLimit)
            reasons[row.lines.last()] << QStringLiteral("重複物料的盤點數量合計超出範圍: ") + row.matName + lines;
        if (row.soQty && std::fabs(*row.soQty) > kCountQtyLimit)
            reasons[row.lines.last()] << QStringLiteral("重複物料的訂貨數量合計超出範圍: ") + row.matName + lines;
        if (const int n = ColumnChars(row.remark); n > kCountRemarkWidth)
            reasons[row.lines.last()] << QStringLiteral("重複物料合併後的備註超過 %1 個字 (%2 個字): ")
                                                 .arg(kCountRemarkWidth)
                                                 .arg(n)
                    + row.matName + lines;
    }

    // A quoted field that never closes runs to the end of the file: an odd
    // number of double quotes in all.
    if (text.count(u'"') % 2 != 0) {
        int start = 1;
        for (qsizetype k = 0; k + 1 < rows.size(); ++k)
            start += 1 + BreaksIn(rows.at(k));
        reasons[start] << QStringLiteral("引號沒有結束");
    }

    CountsFileOutcome out;
    if (materialLines == 0)
        out.problems.append({0, QStringLiteral("盤點數量檔沒有任何物料")});
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        out.problems.append({it.key(), it.value().join(QStringLiteral("; "))});
    if (out.problems.isEmpty())
        out.rows = good;
    return out;
}

QStringList CountsProblemLines(const QList<CountsProblem> &problems, int max)
{
    QStringList lines;
    for (qsizetype i = 0; i < problems.size() && i < max; ++i) {
        const CountsProblem &p = problems.at(i);
        lines << (p.line > 0 ? QStringLiteral("第 %1 行: ").arg(p.line) + p.reason : p.reason);
    }
    if (problems.size() > max)
        lines << QStringLiteral("…另有 %1 行").arg(problems.size() - max);
    return lines;
}

} // namespace trv
