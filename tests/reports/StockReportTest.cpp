/*
 * Shared helpers for the stock report tests: fixture data, page-layout readers and set-up and
 * tear-down of a report test. InsertFixtureCount writes a small materials master and one count
 * with awkward rows; InsertLongCount writes a long count for paging, LongCountListed and
 * LongCountPrice predict its master rows and prices, and DeleteCount removes that count again.
 * TablesOn rebuilds the tables of a laid page from its ruling lines and places each text and shade
 * into a cell; TextsOutside returns what no table holds. PdfText and CompareGolden check a saved
 * PDF against a golden text file. BeginReportTest sets globals and installs the seam;
 * EndReportTest undoes it and must follow it.
 */
#include "StockReportTest.h"

#include "support/ScriptedSeam.h"
#include "support/TestEnv.h"

#include "config/Globals.h"
#include "previews/PreviewWindow.h"
#include "reports/PrintDoc.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <climits>
#include <set>

namespace trv::test {
namespace {

// Master rows first, then the 2024/05/31 count. Edge cases include a very long name, a name
// containing the table separators # and ;, zero, fractional and NULL prices, negative quantities,
// and two count names with no master row.
const char *const kFixture[] = {
    "INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('原料', 'A001', '砂糖', 10)",
    "INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('原料', 'A002', '麵粉', 20)",
    "INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('包材', 'B001', '紙杯', 7)",
    "INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('原料', 'A003',"
    " '特級初榨橄欖油（西班牙進口一公升玻璃瓶裝）', 0.1)",
    "INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('包材', 'B002', '紙袋#大;號', 0)",
    "INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('原料', 'A004', '咖啡豆', 800)",
    "INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('原料', 'A005', '鹽', 3)",
    "INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('包材', 'B003', '吸管', 2)",

    // The count of 2024/05/31, in row-number order (rows 1 to 9).
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty, SOutQty, ScrapQty,"
    " SaleQty, SCQty, AdjustQty, SOQty, Remark, Price) VALUES ('TRV', '2024/05/31 00:00:00', 'D',"
    " '2024/05/01 00:00:00', '砂糖', 10, 5, 1, 2, 0.5, 3, 12, 1.5, 0, NULL, 0)",
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty, SOutQty, ScrapQty,"
    " SaleQty, SCQty, AdjustQty, SOQty, Remark, Price) VALUES ('TRV', '2024/05/31 00:00:00', 'D',"
    " '2024/05/01 00:00:00', '麵粉', 20, 0, 0, 0, 0, 5, 12, -3, 10, '請補貨(15)', 2.5)",
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty, SOutQty, ScrapQty,"
    " SaleQty, SCQty, AdjustQty, SOQty, Remark, Price) VALUES ('TRV', '2024/05/31 00:00:00', 'D',"
    " '2024/05/01 00:00:00', '紙杯', 0, 0, 0, 0, 0, 0, 0, 0, 0, NULL, 7)",
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty, SOutQty, ScrapQty,"
    " SaleQty, SCQty, AdjustQty, SOQty, Remark, Price) VALUES ('TRV', '2024/05/31 00:00:00', 'D',"
    " '2024/05/01 00:00:00', '冷凍蝦仁', 4, 0, 0, 0, 0, 0, 4, 0, 2, NULL, 0)",
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty, SOutQty, ScrapQty,"
    " SaleQty, SCQty, AdjustQty, SOQty, Remark, Price) VALUES ('TRV', '2024/05/31 00:00:00', 'D',"
    " '2024/05/01 00:00:00', '紙杯蓋', 5, 0, 0, 0, 0, 5, 0, 0, 0, NULL, 0)",
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty, SOutQty, ScrapQty,"
    " SaleQty, SCQty, AdjustQty, SOQty, Remark, Price) VALUES ('TRV', '2024/05/31 00:00:00', 'D',"
    " '2024/05/01 00:00:00', '特級初榨橄欖油（西班牙進口一公升玻璃瓶裝）', 4, 0, 0, 0, 0, 1, 3, 0, 0,"
    " '開封後冷藏並於三十日內用完', NULL)",
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty, SOutQty, ScrapQty,"
    " SaleQty, SCQty, AdjustQty, SOQty, Remark, Price) VALUES ('TRV', '2024/05/31 00:00:00', 'D',"
    " '2024/05/01 00:00:00', '咖啡豆', 40, 0, 0, 0, 0, 0, 40, 0, 0, NULL, 999.99)",
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty, SOutQty, ScrapQty,"
    " SaleQty, SCQty, AdjustQty, SOQty, Remark, Price) VALUES ('TRV', '2024/05/31 00:00:00', 'D',"
    " '2024/05/01 00:00:00', '紙袋#大;號', 2, 0, 0, 0, 0, 0, 2, 0, 3, NULL, 0)",
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty, SOutQty, ScrapQty,"
    " SaleQty, SCQty, AdjustQty, SOQty, Remark, Price) VALUES ('TRV', '2024/05/31 00:00:00', 'D',"
    " '2024/05/01 00:00:00', '吸管', 0, 0, 0, 0, 0, 5, -5, 0, 20, NULL, 0)",
    // Same date, another flag: only the category form lists it.
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, SaleQty, SCQty, Price) VALUES"
    " ('TRV', '2024/05/31 00:00:00', 'X', '2024/05/01 00:00:00', '鹽', 1, 0, 1, 0)",
    // Another date and another store: never listed.
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, SaleQty, SCQty, Price) VALUES"
    " ('TRV', '2024/04/30 00:00:00', 'D', '2024/04/01 00:00:00', '砂糖', 1, 0, 10, 0)",
    "INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, SaleQty, SCQty, Price) VALUES"
    " ('A01', '2024/05/31 00:00:00', 'D', '2024/05/01 00:00:00', '砂糖', 1, 0, 10, 0)",
};

// Edges count as inside; right and bottom are taken as left plus width and top plus height, so a
// text touching a cell's border line still counts.
bool Inside(const QRect &outer, const QRect &inner)
{
    return inner.left() >= outer.left() && inner.top() >= outer.top()
        && inner.left() + inner.width() <= outer.left() + outer.width()
        && inner.top() + inner.height() <= outer.top() + outer.height();
}

} // namespace

void InsertFixtureCount(Connection &conn)
{
    for (const char *sql : kFixture)
        conn.execute(QString::fromUtf8(sql));
}

// All rows go in one transaction. Names are zero-padded (料0001, 料0002, …) so text order matches
// row order. For row n the count has opening n+1, sale 1, count n, order quantity n % 3 and price
// n % 2; n = 4 gives 5, 1, 4, 1 and 0.
QStringList InsertLongCount(Connection &conn, const QString &date, int rows)
{
    QStringList names;
    conn.beginTrans();
    for (int n = 1; n <= rows; ++n) {
        const QString name = QStringLiteral("料%1").arg(n, 4, 10, QLatin1Char('0'));
        names << name;
        conn.execute(QStringLiteral("INSERT INTO MATRPT (StoreID, SCDate, SCFlag, BBDate, MatName, BBQty, InQty, SInQty,"
                                    " SOutQty, ScrapQty, SaleQty, SCQty, AdjustQty, SOQty, Price) VALUES ('TRV', '%1"
                                    " 00:00:00', 'D', '2024/06/01 00:00:00', '%2', %3, 0, 0, 0, 0, 1, %4, 0, %5, %6)")
                         .arg(date, name)
                         .arg(n + 1)
                         .arg(n)
                         .arg(n % 3)
                         .arg(n % 2));
        if (LongCountListed(n))
            conn.execute(QStringLiteral("INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('長', 'L%1', '%2', 2)")
                             .arg(n)
                             .arg(name));
    }
    // A second master row of a name: the first one counts.
    conn.execute(QStringLiteral("INSERT INTO MATLIST (MatType, MatNo, MatName, MatPrice) VALUES ('長', 'X99', '%1', 500)")
                     .arg(names.value(97)));
    conn.commitTrans();
    return names;
}

// Every tenth row (10, 20, …) gets no master row.
bool LongCountListed(int n)
{
    return n % 10 != 0;
}

double LongCountPrice(int n)
{
    // The expected price of row n: odd rows carry 1 in the count itself, even listed rows have 0
    // there and a master price of 2, even unlisted rows have neither. So n = 3 gives 1, n = 4
    // gives 2 and n = 10 gives 0.
    return n % 2 ? 1 : (LongCountListed(n) ? 2 : 0);
}

void DeleteCount(Connection &conn, const QString &date)
{
    // Removes the count for the date and every master row of type '長', including the extra X99
    // row.
    conn.execute(QStringLiteral("DELETE FROM MATRPT WHERE SCDate = '%1 00:00:00'").arg(date));
    conn.execute(QStringLiteral("DELETE FROM MATLIST WHERE MatType = '長'"));
}

QList<LaidTable> TablesOn(const PrintPage &page, int columns)
{
    // Vertical rules have zero width and horizontal rules zero height; any other line is ignored.
    std::vector<QRect> verticals;
    std::vector<QRect> horizontals;
    for (const PageItem &item : page.items) {
        if (item.kind != PageItemKind::Line)
            continue;
        if (item.box.width() == 0 && item.box.height() > 0)
            verticals.push_back(item.box);
        else if (item.box.height() == 0 && item.box.width() > 0)
            horizontals.push_back(item.box);
    }
    // Sorted by x, then y, so the loop below takes each run of columns+1 verticals, in that order,
    // as one table. Any leftover run too short for a table is dropped.
    std::sort(verticals.begin(), verticals.end(),
              [](const QRect &a, const QRect &b) { return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y(); });

    QList<LaidTable> tables;
    QList<std::vector<int>> xs;
    QList<std::vector<int>> ys;
    for (size_t at = 0; at + columns + 1 <= verticals.size(); at += columns + 1) {
        std::vector<int> colX;
        int top = INT_MAX, bottom = INT_MIN;
        for (size_t i = at; i < at + columns + 1; ++i) {
            colX.push_back(verticals[i].x());
            top = std::min(top, verticals[i].y());
            bottom = std::max(bottom, verticals[i].y() + verticals[i].height());
        }
        // Only horizontals starting at the table's left edge and inside its vertical span mark row
        // borders; the set removes duplicate y values, and n borders give n-1 rows.
        std::set<int> rowY;
        for (const QRect &h : horizontals)
            if (h.x() == colX.front() && h.y() >= top && h.y() <= bottom)
                rowY.insert(h.y());
        LaidTable t;
        t.box = QRect(colX.front(), top, colX.back() - colX.front(), bottom - top);
        for (size_t i = 0; i + 1 < colX.size(); ++i)
            t.widths << colX[i + 1] - colX[i];
        std::vector<int> rowVec(rowY.begin(), rowY.end());
        for (size_t r = 0; r + 1 < rowVec.size(); ++r) {
            t.rows.append(QStringList(columns));
            t.shaded.append(false);
        }
        tables.append(t);
        xs.append(colX);
        ys.append(rowVec);
    }

    // Each non-line item goes to the first table whose box contains its centre. upper_bound minus
    // one finds the border to its left: with borders {0, 900, 3000, 3900}, x 1500 falls in column
    // 1.
    for (const PageItem &item : page.items) {
        if (item.kind == PageItemKind::Line)
            continue;
        const QPoint c = item.box.center();
        for (qsizetype ti = 0; ti < tables.size(); ++ti) {
            LaidTable &t = tables[ti];
            if (!t.box.contains(c))
                continue;
            const auto &colX = xs[ti];
            const auto &rowY = ys[ti];
            const auto col = std::upper_bound(colX.begin(), colX.end(), c.x()) - colX.begin() - 1;
            const auto row = std::upper_bound(rowY.begin(), rowY.end(), c.y()) - rowY.begin() - 1;
            // A centre on or beyond the last border, or before the first, belongs to no cell; the
            // item is skipped, not offered to the other tables.
            if (col < 0 || row < 0 || col >= columns || row >= static_cast<qsizetype>(rowY.size()) - 1)
                break;
            const QRect cell(colX[col], rowY[row], colX[col + 1] - colX[col], rowY[row + 1] - rowY[row]);
            // Only a fill in the shade colour marks its row as shaded; fills of any other colour
            // are ignored.
            if (item.kind == PageItemKind::Fill) {
                if (QColor::fromRgb(item.color) == kShadeYellow)
                    t.shaded[row] = true;
            } else if (item.kind == PageItemKind::Text) {
                // A text that overflows its cell or was clipped is still added to the cell but is
                // also listed in strays, so tests can spot text that did not fit.
                if (!Inside(cell, item.box) || item.clipped)
                    t.strays << item.text;
                t.rows[row][col] += item.text;
            }
            break;
        }
    }
    return tables;
}

QStringList TextsOutside(const PrintPage &page, const QList<LaidTable> &tables)
{
    QStringList out;
    for (const PageItem &item : page.items) {
        if (item.kind != PageItemKind::Text)
            continue;
        const QPoint c = item.box.center();
        // A text belongs outside when its centre is in no table box, e.g. the page head and foot
        // lines.
        if (std::none_of(tables.begin(), tables.end(), [&](const LaidTable &t) { return t.box.contains(c); }))
            out << item.text;
    }
    return out;
}

QString PdfText(const QString &pdf)
{
    QProcess p;
    // Same as the previews' helper: layout text on standard output, an empty string on timeout,
    // start failure or a nonzero exit.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

void CompareGolden(const QString &text, const QString &goldenName)
{
    QString masked = text;
    // The print time changes each run, so everything after its label up to the line end is
    // replaced before comparing.
    masked.replace(QRegularExpression(QStringLiteral("列印時間: [^\\n]*")), QStringLiteral("列印時間: <time>"));
    const QString path = qEnvironmentVariable("TRV518_SOURCE_DIR") + QStringLiteral("/tests/reports/golden/") + goldenName;
    // With TRV518_UPDATE_GOLDEN set to 1 the masked text replaces the golden file and nothing is
    // compared; the path comes from TRV518_SOURCE_DIR.
    if (qEnvironmentVariable("TRV518_UPDATE_GOLDEN") == QLatin1String("1")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(masked.toUtf8());
        return;
    }
    const QString golden = QString::fromUtf8(ReadBytes(path));
    QVERIFY2(!golden.isEmpty(), qPrintable(QStringLiteral("no golden file ") + path));
    // The texts of each line in order; pdftotext's spacing between them
    // shifts with the width of any text on the page, so it is not compared.
    const auto lines = [](const QString &t) {
        QStringList out;
        for (const QString &line : t.split(u'\n'))
            out << line.simplified();
        return out;
    };
    const QStringList want = lines(golden);
    const QStringList got = lines(masked);
    // Lines are compared pairwise first so a failure shows the first differing line; the line
    // counts are compared only after that.
    for (qsizetype i = 0; i < std::min(want.size(), got.size()); ++i)
        QCOMPARE(got.at(i), want.at(i));
    QCOMPARE(got.size(), want.size());
}

// Sets the globals a report reads to fixed values and installs the seam. The returned root holds
// the test's folders and must be kept alive until EndReportTest.
std::unique_ptr<ProgramRoot> BeginReportTest(ScriptedSeam &seam, const QString &customer)
{
    auto root = std::make_unique<ProgramRoot>();
    gErrFile = root->log() + QStringLiteral("/TRV518.ERR");
    gCustName = customer;
    gLogoFile.clear();
    gCalendar = QStringLiteral("YYYY/MM/DD");
    gDateSep = QStringLiteral("/");
    seam.clear();
    SetSeam(&seam);
    return root;
}

void EndReportTest()
{
    // Only preview windows are deleted; other top-level widgets stay. The seam is removed and the
    // shared connection dropped, so the next test starts without either.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<PreviewWindow *>(w))
            delete w;
    SetSeam(nullptr);
    gConn.reset();
}

} // namespace trv::test
