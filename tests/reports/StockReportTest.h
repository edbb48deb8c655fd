#pragma once

#include "db/Connection.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

namespace trv {
class PrintDoc;
namespace test {
class ProgramRoot;
class ScriptedSeam;
} // namespace test
struct PrintPage;
}

namespace trv::test {

// The fixture count: store TRV, count date 2024/05/31, opening date
// 2024/05/01, with rows of another flag, date and store that the sheets
// must tell apart, and a material master with prices and categories.
inline const QString kCountDate = QStringLiteral("2024/05/31");
inline const QString kOpenDate = QStringLiteral("2024/05/01");
// A count date with no rows.
inline const QString kEmptyDate = QStringLiteral("2024/06/15");

// Fills a store with the fixture count and its material master.
void InsertFixtureCount(Connection &conn);

// The state every report test starts from: a fresh program root, the page
// head's globals, the scripted seam installed. EndReportTest deletes the
// report windows left open and drops the seam and the shared connection.
std::unique_ptr<ProgramRoot> BeginReportTest(ScriptedSeam &seam, const QString &customer);
void EndReportTest();

// Adds `rows` rows of count `date` (store TRV, flag D) for the materials
// "料<n>" (n from 1): counted n, order n % 3, row price n % 2; all but every
// tenth listed in the master as "L<n>" at 2 (the 98th twice, the later row
// at 500). Answers the material names in order.
QStringList InsertLongCount(Connection &conn, const QString &date, int rows);
bool LongCountListed(int n);
// The price that values row n: its own, else the list price.
double LongCountPrice(int n);
// Removes a count's rows and the long counts' master rows.
void DeleteCount(Connection &conn, const QString &date);

// One table as laid out on a page: its cells by row, the lines of a
// wrapped cell joined; and whether each row is shaded.
struct LaidTable {
    QRect box;
    QList<int> widths;  // between the column lines, left to right
    QList<QStringList> rows;
    QList<bool> shaded;
    // Texts that cross their cell's border or are cut off.
    QStringList strays;
};

// The tables of a page, read back from its border lines: every vertical
// line group of `columns` + 1 lines is one table, left to right.
QList<LaidTable> TablesOn(const PrintPage &page, int columns);
// The page's texts that lie outside every table, in layout order.
QStringList TextsOutside(const PrintPage &page, const QList<LaidTable> &tables);

// pdftotext -layout of a PDF file; empty when it fails.
QString PdfText(const QString &pdf);
// Compares a text with a golden file under tests/reports/golden, after
// masking the print time; TRV518_UPDATE_GOLDEN=1 writes the file instead.
void CompareGolden(const QString &text, const QString &goldenName);

} // namespace trv::test
