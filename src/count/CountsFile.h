#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace trv {

// The counts file that scanners write for a count: lines of material
// (name or number), counted quantity, optional order quantity and optional
// remark, separated by commas, tabs or semicolons, in UTF-8 (with or
// without a byte-order mark) or code page 950. A wrong line
// writes stock off, so the file is read strictly: every line is checked
// before anything is taken from it.

// The quantity columns of MATRPT are double precision: fifteen significant
// digits that hold every whole number up to 999,999,999,999,999 exactly and
// that the commit writes back as read (PlainNum). A counted or order
// quantity must lie within that range.
inline constexpr double kCountQtyLimit = 999999999999999.0;

// MATRPT.Remark is varchar(100): a hundred characters, counted as the
// column counts them (one for each Unicode character, a character outside
// the Basic Multilingual Plane included).
inline constexpr int kCountRemarkWidth = 100;

// What is wrong with a quantity's text.
enum class CountQtyFault {
    None,   // a quantity
    Empty,  // blank
    Form,   // not of the grammar below
    Range,  // beyond kCountQtyLimit either way
};

// Reads a quantity of the counts file. The grammar, surrounding blanks
// (spaces and tabs) aside: an optional sign "+" or "-"; the whole part as
// plain digits ("1234") or in groups of three ("1,234,567", the first
// group one to three digits not beginning with 0); an optional point with
// decimals; at least one digit in all (".5" and "5." are numbers). Only
// ASCII digits; no exponent, no "inf" or "NaN". `value` is set only when
// the answer is None.
CountQtyFault ReadCountQty(const QString &text, double &value);

// The characters of a text as the Remark column counts them.
int ColumnChars(const QString &text);

// One material's line of the counts file, ready for the count grid.
struct CountsLine {
    QList<int> lines;            // the file's line numbers (more than one when summed)
    QString matName;             // trimmed
    double scQty = 0;            // counted quantity
    std::optional<double> soQty; // order quantity, when the file gives one
    QString remark;              // empty when the file gives none
};

// A refused line: its number (0 for the file as a whole) and why.
struct CountsProblem {
    int line = 0;
    QString reason;
};

struct CountsFileOptions {
    // A material named on more than one line (counts of several zones):
    // the counted quantities are added, so are the order quantities given,
    // and the different remarks are joined with "; " in line order. Without
    // it such lines are refused.
    bool sumDuplicates = false;
};

// What the counts file holds: its material lines in the file's order, or,
// when any line is refused, every refused line in line order (and no rows).
struct CountsFileOutcome {
    QList<CountsLine> rows;
    QList<CountsProblem> problems;
    bool ok() const { return problems.isEmpty(); }
};

// Checks and reads the bytes of a counts file against the names of the
// materials of the count: ReadCounts (count/CountsImport.h) with names
// alone, the same grammar, separators and encodings as the window's import.
// Blank lines (every field blank) are passed over; so is a first line of
// captions. Refused: a file that is no text of counts (then its one
// problem), a file naming no material; a line without a name, of a material
// not in `materials`, without a counted quantity, with a quantity that
// ReadCountQty refuses, with a remark wider than kCountRemarkWidth, with
// text beyond the fourth field, or whose quoted field never closes; a
// material named again (unless summed, when the sums and the joined remark
// must still fit). Line numbers are the file's physical lines, a line break
// inside a quoted field counting.
CountsFileOutcome ReadCountsFile(const QByteArray &bytes, const QSet<QString> &materials,
                                 const CountsFileOptions &options = {});

// The refused lines as text, one line each ("第 3 行: ..."), at most `max`
// of them and then "…另有 N 行".
QStringList CountsProblemLines(const QList<CountsProblem> &problems, int max = 50);

} // namespace trv
