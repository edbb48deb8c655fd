/*
 * Reads the quantities of a counts file under a strict grammar into doubles, counts Remark
 * characters by code point, and runs the counts reader for a plain set of material names.
 * ReadCountsFile hands back rows only when no line at all was refused, and CountsProblemLines
 * turns its problems into messages.
 */
#include "count/CountsFile.h"

#include "count/CountsImport.h"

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

} // namespace

CountQtyFault ReadCountQty(const QString &text, double &value)
{
    // Only spaces and tabs are trimmed, so any other blank around the number fails as Form.
    qsizetype i = 0, end = text.size();
    while (i < end && Blank(text.at(i)))
        ++i;
    while (end > i && Blank(text.at(end - 1)))
        --end;
    if (i == end)
        return CountQtyFault::Empty;

    // The ASCII string goes to std::from_chars, which does not depend on the locale.
    std::string digits;  // sign, digits and point, without group separators
    // A "+" is dropped and a "-" kept; a lone sign has no digits and fails as Form below.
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
    // "1,234,567" passes; "1234,567" (four digits first), "0,123", "1,23" and "1,2345" fail as
    // Form.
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
    // The index is that of the point: for "-.5" the string is "-.5", 3 - 1 - 1 = 1, giving "-0.5".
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
    // This check runs after parsing, so "1,000,000,000,000,000" parses yet is Range.
    if (std::fabs(v) > kCountQtyLimit)
        return CountQtyFault::Range;
    value = v;
    return CountQtyFault::None;
}

int ColumnChars(const QString &text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair counts as one character and a lone surrogate as one, so "a😀" (3 UTF-16
        // units) counts 2.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++n;
    }
    return n;
}

CountsFileOutcome ReadCountsFile(const QByteArray &bytes, const QSet<QString> &materials,
                                 const CountsFileOptions &options)
{
    CountsImportOptions read;
    read.duplicates = options.sumDuplicates ? DuplicateRule::Sum : DuplicateRule::Refuse;
    // Names become keys by their place in `materials.values()`; a repeated trimmed name keeps its
    // first key.
    const CountsRead found = ReadCounts(bytes, CountsMaterials::FromNames(materials.values()), read);
    CountsFileOutcome out;
    out.problems = found.problems;
    // Any problem, including an unknown or repeated material, leaves `rows` empty, so the file is
    // taken whole or not at all.
    if (out.problems.isEmpty())
        out.rows = found.rows;
    return out;
}

QStringList CountsProblemLines(const QList<CountsProblem> &problems, int max)
{
    QStringList lines;
    for (qsizetype i = 0; i < problems.size() && i < max; ++i) {
        const CountsProblem &p = problems.at(i);
        lines << (p.line > 0 ? QStringLiteral("第 %1 行: ").arg(p.line) + p.reason : p.reason);
    }
    // With 53 problems and `max` 50, 50 lines are listed and then "…另有 3 行".
    if (problems.size() > max)
        lines << QStringLiteral("…另有 %1 行").arg(problems.size() - max);
    return lines;
}

} // namespace trv
