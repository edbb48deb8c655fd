/*
 * Qt Test cases that check PrintDoc's page layout: a table split across pages with its yellow
 * heading row repeated, the nine text alignments for paragraphs, single texts and table cells,
 * wrapping of long cell text, a table flowing through two columns, centring of a table wider than
 * the margins, and refusal of bad arguments. Each test applies ReportSetup, calls startDoc, adds
 * content, calls endDoc, and only then reads the resulting page items (kind, box, area, color,
 * clipped). Anonymous-namespace helpers filter one page's items in layout order, so indexing such
 * as fills[0] means the first item laid out.
 */
#include "base/AppError.h"
#include "reports/PrintDoc.h"

#include "ReportTestMain.h"

#include <QRegularExpression>

using namespace trv;

// Registers TextAlign with the meta-type system so it can be a QTest data column read by QFETCH.
Q_DECLARE_METATYPE(trv::TextAlign)

namespace {

// Shared page settings; every test writes cells separated by '#' and rows ended by ';', which
// match the separators set here.
void ReportSetup(PrintDoc &doc)
{
    doc.setPaperSize(11906, 16838);
    doc.setMarginTop(1200);
    doc.setMarginBottom(1000);
    doc.setFontName(QStringLiteral("標楷體"));
    doc.setFontSize(10);
    doc.setTableSep(QStringLiteral("#;"));
}

// Keeps the page's item order, so callers can index fills by column and by row.
QList<PageItem> Items(const PrintDoc &doc, int page, PageItemKind kind)
{
    QList<PageItem> out;
    for (const PageItem &i : doc.page(page).items)
        if (i.kind == kind)
            out << i;
    return out;
}

// Returns a pointer into the page's item list, valid only while the document lives unchanged;
// nullptr when no text matches exactly, which is why callers QVERIFY it before use.
const PageItem *Text(const PrintDoc &doc, int page, const QString &text)
{
    for (const PageItem &i : doc.page(page).items)
        if (i.kind == PageItemKind::Text && i.text == text)
            return &i;
    return nullptr;
}

// Computes the edge as x + width, not QRect::right() (x + width - 1), so edges meet exactly and
// adjacent cells compare equal.
int Right(const QRect &r)
{
    return r.x() + r.width();
}

int Bottom(const QRect &r)
{
    return r.y() + r.height();
}

// Edges may touch; inner counts as inside when it lies entirely within outer.
bool Within(const QRect &inner, const QRect &outer)
{
    return inner.x() >= outer.x() && Right(inner) <= Right(outer) && inner.y() >= outer.y()
        && Bottom(inner) <= Bottom(outer);
}

// Row numbers of the body texts "M001"... in the order they were laid out.
QList<int> RowNumbers(const PrintDoc &doc, int page, QList<PageItem> *items = nullptr)
{
    // Anchored so only whole texts like "M012" match, never heading texts or cell numbers such as
    // "121"; static so the pattern is compiled once.
    static const QRegularExpression re(QStringLiteral("^M(\\d+)$"));
    QList<int> out;
    for (const PageItem &i : doc.page(page).items) {
        const auto m = re.match(i.text);
        // Items are appended only alongside their numbers, so both lists share indices.
        if (i.kind == PageItemKind::Text && m.hasMatch()) {
            out << m.captured(1).toInt();
            if (items)
                *items << i;
        }
    }
    return out;
}

// The first call adds the heading row, and each later call adds one body row with the heading
// passed along, which the tests expect to reappear at every page or column break. Row 12 with
// three columns gives "M012#121#122;".
void AddRowsTable(PrintDoc &doc, const QString &format, const QString &heading, int rows, int cols)
{
    doc.addTable(format, QString(), heading, QColor(), kShadeYellow);
    for (int r = 1; r <= rows; ++r) {
        QStringList cells{QStringLiteral("M%1").arg(r, 3, 10, QLatin1Char('0'))};
        for (int c = 1; c < cols; ++c)
            cells << QString::number(r * 10 + c);
        doc.addTable(format, heading, cells.join(u'#') + u';', kShadeYellow, QColor(), true);
    }
}

} // namespace

// Each _data slot supplies rows to the test slot of the same name through QFETCH.
class tst_printdoc : public QObject {
    Q_OBJECT
private slots:
    void tableAcrossPages();
    void alignments_data();
    void alignments();
    void longCellText_data();
    void longCellText();
    void twoColumns();
    void wideTable_data();
    void wideTable();
    void badArguments();
};

void tst_printdoc::tableAcrossPages()
{
    PrintDoc doc;
    ReportSetup(doc);
    doc.startDoc();
    doc.paragraph(QStringLiteral("  盤點期間: 2024/05/01 - 2024/05/31"));
    doc.setFontSize(8);
    doc.setTextAlign(TextAlign::CenterBottom);
    const QString heading = QStringLiteral("料號#物料名稱#數量;");
    // At font size 8, 150 rows are expected to spill onto at least three pages.
    const int rows = 150;
    AddRowsTable(doc, QStringLiteral("<900#<2100#>900;"), heading, rows, 3);
    doc.endDoc();

    QVERIFY(doc.pageCount() >= 3);
    const int bodyBottom = doc.pageHeight() - doc.marginBottom();
    // The 3900-wide table (900 + 2100 + 900) is centred between the margins under CenterBottom, so
    // its left edge is the left margin plus half the spare width.
    const int tableLeft = doc.marginLeft() + (doc.pageWidth() - doc.marginLeft() - doc.marginRight() - 3900) / 2;
    int next = 1;
    for (int p = 1; p <= doc.pageCount(); ++p) {
        // One heading row per page, yellow, at the top of the table.
        QCOMPARE(doc.findText(QStringLiteral("料號")).size(), doc.pageCount());
        const PageItem *head = Text(doc, p, QStringLiteral("料號"));
        QVERIFY(head);
        const QList<PageItem> fills = Items(doc, p, PageItemKind::Fill);
        // Only heading cells are filled, so each page holds exactly three fills, in column order.
        QCOMPARE(fills.size(), 3);
        const int widths[3] = {900, 2100, 900};
        int x = tableLeft;
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(fills[c].color, kShadeYellow.rgb());
            QCOMPARE(fills[c].box.x(), x);
            QCOMPARE(fills[c].box.width(), widths[c]);
            QCOMPARE(fills[c].box.y(), fills[0].box.y());
            x += widths[c];
        }
        QVERIFY(Within(head->box, fills[0].box));
        const QRect headRow = fills[0].box;
        // Continuation pages start the heading at the top margin; on page 1 the period paragraph
        // lies above it.
        if (p > 1)
            QCOMPARE(headRow.y(), doc.marginTop());
        else
            QVERIFY(Text(doc, 1, QStringLiteral("  盤點期間: 2024/05/01 - 2024/05/31"))->box.y() < headRow.y());

        // The body rows continue in order below the heading.
        QList<PageItem> bodyItems;
        const QList<int> numbers = RowNumbers(doc, p, &bodyItems);
        QVERIFY(!numbers.isEmpty());
        for (int i = 0; i < numbers.size(); ++i) {
            QCOMPARE(numbers[i], next++);
            // Greater than Bottom - 1 means at or below the heading row's bottom edge.
            QVERIFY(bodyItems[i].box.y() > Bottom(headRow) - 1);
        }
        // No text on any page may cross the bottom margin.
        for (const PageItem &t : Items(doc, p, PageItemKind::Text))
            QVERIFY2(Bottom(t.box) <= bodyBottom, qPrintable(t.text));

        // Cell borders: the column lines span the table; the page is full
        // (another row would not have fitted) unless it is the last.
        int lowest = 0;
        QList<int> columnXs;
        for (const PageItem &l : Items(doc, p, PageItemKind::Line)) {
            // Zero-height lines are horizontal row borders, and the lowest marks the last row's
            // bottom; the others are the vertical column lines, expected at the four column edges.
            if (l.box.height() == 0)
                lowest = std::max(lowest, l.box.y());
            else
                columnXs << l.box.x();
        }
        QCOMPARE(columnXs, QList<int>({tableLeft, tableLeft + 900, tableLeft + 3000, tableLeft + 3900}));
        QVERIFY(lowest <= bodyBottom);
        if (p < doc.pageCount())
            QVERIFY(lowest + headRow.height() > bodyBottom);
    }
    // Ending at 151 shows every row appeared exactly once and in order across the pages.
    QCOMPARE(next, rows + 1);
}

void tst_printdoc::alignments_data()
{
    QTest::addColumn<TextAlign>("align");
    QTest::newRow("left top") << TextAlign::LeftTop;
    QTest::newRow("centre top") << TextAlign::CenterTop;
    QTest::newRow("right top") << TextAlign::RightTop;
    QTest::newRow("left middle") << TextAlign::LeftMiddle;
    QTest::newRow("centre middle") << TextAlign::CenterMiddle;
    QTest::newRow("right middle") << TextAlign::RightMiddle;
    QTest::newRow("left bottom") << TextAlign::LeftBottom;
    QTest::newRow("centre bottom") << TextAlign::CenterBottom;
    QTest::newRow("right bottom") << TextAlign::RightBottom;
}

void tst_printdoc::alignments()
{
    QFETCH(TextAlign, align);
    // Depends on TextAlign being ordered row by row as listed in alignments_data: CenterBottom is
    // 7, giving h = 1 and v = 2.
    const int h = static_cast<int>(align) % 3;  // 0 left, 1 centre, 2 right
    const int v = static_cast<int>(align) / 3;  // 0 top, 1 middle, 2 bottom

    PrintDoc doc;
    ReportSetup(doc);
    doc.startDoc();
    doc.setTextAlign(align);
    doc.paragraph(QStringLiteral("段落對齊"));
    doc.setCurrentX(3000);
    doc.setCurrentY(5000);
    doc.text(QStringLiteral("單一文字"));
    doc.setCurrentY(7000);
    doc.addTable(QStringLiteral("<1500#>1500#^1500#<700;"), QString(),
                 QStringLiteral("左#右#中#這一格的字比較多會換成好幾行;"), QColor(), kShadeYellow);
    doc.endDoc();

    const int left = doc.marginLeft();
    const int right = doc.pageWidth() - doc.marginRight();
    // The centre case compares edge sums, so the midpoints may differ by at most 1.
    auto checkPlace = [&](const QRect &box, int from, int to) {
        if (h == 0)
            QCOMPARE(box.x(), from);
        else if (h == 1)
            QVERIFY(qAbs((box.x() + Right(box)) - (from + to)) <= 2);
        else
            QCOMPARE(Right(box), to);
    };

    const PageItem *para = Text(doc, 1, QStringLiteral("段落對齊"));
    QVERIFY(para);
    QCOMPARE(para->box.y(), doc.marginTop());
    checkPlace(para->box, left, right);

    const PageItem *single = Text(doc, 1, QStringLiteral("單一文字"));
    QVERIFY(single);
    QCOMPARE(single->box.y(), 5000);
    // A left-aligned text starts at the current x of 3000, while centred and right-aligned texts
    // are placed across the full width between the margins.
    checkPlace(single->box, h == 0 ? 3000 : left, right);

    // The table as a whole follows the horizontal part.
    const QList<PageItem> fills = Items(doc, 1, PageItemKind::Fill);
    QCOMPARE(fills.size(), 4);
    QCOMPARE(fills[0].box.y(), 7000);
    // A thin rectangle with the table's full width (3 × 1500 + 700 = 5200) tests where the whole
    // table sits.
    checkPlace(QRect(fills[0].box.x(), 7000, 5200, 10), left, right);

    // Each cell follows its column's mark and stays inside its cell.
    const PageItem *l = Text(doc, 1, QStringLiteral("左"));
    const PageItem *r = Text(doc, 1, QStringLiteral("右"));
    const PageItem *c = Text(doc, 1, QStringLiteral("中"));
    QVERIFY(l && r && c);
    // box is the drawn text and area is the cell's text area; the marks '<', '>' and '^' select
    // left, right and centre.
    QCOMPARE(l->box.x(), l->area.x());
    QCOMPARE(Right(r->box), Right(r->area));
    QVERIFY(qAbs((c->box.x() + Right(c->box)) - (c->area.x() + Right(c->area))) <= 1);
    QVERIFY(Within(l->area, fills[0].box));
    QVERIFY(Within(r->area, fills[1].box));
    QVERIFY(Within(c->area, fills[2].box));

    // The row is as tall as the wrapped cell; the short cells sit by the
    // vertical part.
    const int above = l->box.y() - fills[0].box.y();
    const int below = Bottom(fills[0].box) - Bottom(l->box);
    if (v == 0)
        QVERIFY(above < below);
    else if (v == 1)
        QVERIFY(qAbs(above - below) <= 1);
    else
        QVERIFY(above > below);
}

void tst_printdoc::longCellText_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("joiner");
    QTest::addColumn<bool>("clipped");

    // joiner is what rebuilds the text from its pieces: nothing for Chinese and digits, a space
    // for the words row, where line breaks fall at spaces.
    QTest::newRow("Chinese") << 900 << QStringLiteral("這是一段很長很長的備註說明文字超過欄寬就要換行") << QString() << false;
    QTest::newRow("words") << 1200 << QStringLiteral("alpha beta gamma delta epsilon zeta eta theta") << QStringLiteral(" ")
                           << false;
    QTest::newRow("long number") << 700 << QStringLiteral("123456789012345678901234567890") << QString() << false;
    // A quantity goes to the next line whole instead of "1344." and "5".
    QTest::newRow("number kept whole") << 760 << QStringLiteral("庫存1344.5") << QString() << false;
    // A 100-wide cell cannot hold one character, so the text is expected to be clipped instead of
    // wrapped.
    QTest::newRow("cell narrower than a character") << 100 << QStringLiteral("寬字") << QString() << true;
}

void tst_printdoc::longCellText()
{
    QFETCH(int, width);
    QFETCH(QString, text);
    QFETCH(QString, joiner);
    QFETCH(bool, clipped);

    PrintDoc doc;
    ReportSetup(doc);
    doc.startDoc();
    doc.setFontSize(8);
    const QString format = QStringLiteral("<%1#>700;").arg(width);
    // Two rows are given with the heading shading, so all four cells are filled: fills[0] and
    // fills[1] are the first row's cells.
    doc.addTable(format, QString(), text + QStringLiteral("#987;短#1;"), QColor(), kShadeYellow);
    doc.endDoc();

    const QList<PageItem> fills = Items(doc, 1, PageItemKind::Fill);
    QCOMPARE(fills.size(), 4);
    const QRect cell = fills[0].box;
    const QRect next = fills[1].box;
    QStringList pieces;
    int lastBottom = 0;
    for (const PageItem &i : Items(doc, 1, PageItemKind::Text)) {
        // Skipping the neighbour and second-row texts leaves the long cell's pieces in layout
        // order.
        if (QStringList({"987", "短", "1"}).contains(i.text))
            continue;
        pieces << i.text;
        QVERIFY(Within(i.box, i.area));
        QVERIFY(Within(i.area, cell));
        QVERIFY(Right(i.box) <= next.x());
        QCOMPARE(i.clipped, clipped);
        // Each piece must start at or below the bottom of the previous one.
        QVERIFY(i.box.y() >= lastBottom);
        lastBottom = Bottom(i.box);
    }
    QCOMPARE(pieces.join(joiner), text);
    if (!clipped)
        QVERIFY(pieces.size() >= 2);
    if (QTest::currentDataTag() == QLatin1String("number kept whole"))
        QCOMPARE(pieces, QStringList({"庫存", "1344.5"}));

    // The neighbour cell keeps its own box; the next row starts below.
    const PageItem *number = Text(doc, 1, QStringLiteral("987"));
    QVERIFY(number && Within(number->area, next));
    const PageItem *shortText = Text(doc, 1, QStringLiteral("短"));
    QVERIFY(shortText);
    // The second row begins below the first row's cell, and that cell encloses all the pieces.
    QVERIFY(shortText->box.y() >= Bottom(cell));
    QVERIFY(Bottom(cell) >= lastBottom);
}

void tst_printdoc::twoColumns()
{
    PrintDoc doc;
    ReportSetup(doc);
    doc.startDoc();
    doc.setColumns(2);
    doc.setFontSize(11);
    doc.setTextAlign(TextAlign::CenterBottom);
    const int rows = 150;
    AddRowsTable(doc, QStringLiteral("<2100#>900#>1000;"), QStringLiteral("物料名稱#庫存量#訂貨量;"), rows, 3);
    doc.setColumns(1);
    doc.paragraph(QStringLiteral("合計"));
    doc.endDoc();

    QVERIFY(doc.pageCount() >= 2);
    // With a printable width of 10000 and a spacing of 400, each column would be 4800 wide and the
    // right one would start 5200 past the left margin.
    const int columnWidth = (doc.pageWidth() - doc.marginLeft() - doc.marginRight() - doc.columnSpacing()) / 2;
    const int rightColumn = doc.marginLeft() + columnWidth + doc.columnSpacing();
    int next = 1;
    for (int p = 1; p <= doc.pageCount(); ++p) {
        QList<PageItem> items;
        const QList<int> numbers = RowNumbers(doc, p, &items);
        // Down the left column, then the right one, then the next page.
        bool inRight = false;
        for (int i = 0; i < numbers.size(); ++i) {
            QCOMPARE(numbers[i], next++);
            const bool right = items[i].box.x() >= rightColumn;
            // Once a row is in the right column, no later row on that page returns to the left.
            QVERIFY(!(inRight && !right));
            inRight = right;
            if (right)
                QVERIFY(Right(items[i].area) <= doc.pageWidth() - doc.marginRight());
            else
                QVERIFY(Right(items[i].area) <= doc.marginLeft() + columnWidth);
        }
        // Each column that the table fills begins with the heading.
        const QList<FoundText> headings = doc.findText(QStringLiteral("物料名稱"));
        int here = 0;
        for (const FoundText &f : headings)
            if (f.page == p) {
                ++here;
                // Every column's heading must sit at the same height as the document's first
                // heading.
                QCOMPARE(f.item.box.y(), headings.first().item.box.y());
            }
        if (p < doc.pageCount())
            QCOMPARE(here, 2);
    }
    QCOMPARE(next, rows + 1);

    // Back to one column: the text goes below both columns.
    const PageItem *total = Text(doc, doc.pageCount(), QStringLiteral("合計"));
    QVERIFY(total);
    for (const PageItem &i : Items(doc, doc.pageCount(), PageItemKind::Line))
        QVERIFY(total->box.y() >= i.box.y() + i.box.height());
}

void tst_printdoc::wideTable_data()
{
    QTest::addColumn<TextAlign>("align");
    QTest::newRow("left") << TextAlign::LeftBottom;
    QTest::newRow("centre") << TextAlign::CenterBottom;
    QTest::newRow("right") << TextAlign::RightBottom;
}

void tst_printdoc::wideTable()
{
    QFETCH(TextAlign, align);
    // The count sheet's twelve columns are wider than A4 between its margins.
    PrintDoc doc;
    ReportSetup(doc);
    doc.startDoc();
    doc.setFontSize(8);
    doc.setTextAlign(align);
    // Widths sum to 10900: 900 + 2100 + 900 + 4 × 700 + 900 + 900 + 1000 + 700 + 700.
    doc.addTable(QStringLiteral("<900#<2100#>900#>700#>700#>700#>700#>900#>900#^1000#>700#>700;"), QString(),
                 QStringLiteral("料號#物料名稱#期初量#入庫#轉入#-轉出#-損耗#-銷售#庫存量#備註說明#盤盈虧#訂貨;"), QColor(),
                 kShadeYellow);
    doc.endDoc();
    const QList<PageItem> fills = Items(doc, 1, PageItemKind::Fill);
    QCOMPARE(fills.size(), 12);
    const int left = fills.first().box.x();
    const int right = Right(fills.last().box);
    QCOMPARE(right - left, 10900);
    // The table keeps its column widths yet stays on the paper, centred on the margin area for all
    // three alignments.
    QVERIFY(left >= 0 && right <= doc.pageWidth());
    QVERIFY(qAbs((left + right) - (doc.marginLeft() + doc.pageWidth() - doc.marginRight())) <= 1);
}

void tst_printdoc::badArguments()
{
    PrintDoc doc;
    ReportSetup(doc);
    doc.startDoc();
    // Each call here is refused with AppError: a width containing a letter, an empty format, a
    // one-character or doubled separator, overlay 2, and three columns.
    QVERIFY_THROWS_EXCEPTION(AppError, doc.addTable(QStringLiteral("<9x0#>700;"), QString(), QStringLiteral("A#B;")));
    QVERIFY_THROWS_EXCEPTION(AppError, doc.addTable(QString(), QString(), QStringLiteral("A#B;")));
    QVERIFY_THROWS_EXCEPTION(AppError, doc.setTableSep(QStringLiteral("#")));
    QVERIFY_THROWS_EXCEPTION(AppError, doc.setTableSep(QStringLiteral("##")));
    QVERIFY_THROWS_EXCEPTION(AppError, doc.startOverlay(2));
    QVERIFY_THROWS_EXCEPTION(AppError, doc.setColumns(3));
    // Nothing of the refused calls reached the page.
    QVERIFY(doc.page(1).items.empty());
}

// Supplies main for the test class; the moc include after it is needed because the Q_OBJECT class
// is declared in this .cpp file.
TRV_REPORT_TEST_MAIN(tst_printdoc)
#include "tst_printdoc.moc"
