/*
 * Lays out a print document as pages of positioned items (text, lines, fills, pictures) in twips,
 * for RenderPage to draw later. A flow position (page, text column, x, y) moves as paragraph, text
 * and addTable add content, breaking to the next column or page when the body is full; startDoc
 * clears the pages and ensureDoc starts a document on first use. An open table carries its
 * columns, heading and border-join state across addTable calls so rows continue under one heading.
 * An overlay writes on an earlier page at fixed spots and afterwards puts the flow back. Fonts are
 * kept in a cache that survives startDoc, and a shared printer catalog supplies paper sizes.
 */
#include "reports/PrintDoc.h"

#include "base/AppError.h"

#include <QFontMetricsF>
#include <QPageSize>

#include <algorithm>
#include <cmath>

namespace trv {
namespace {

// Space between a cell's border and its text.
constexpr int kCellPadX = 60;
// With kCellPadX, sets a row's height to its lines plus 2 × 30 twips and a cell's text width to
// its column minus 2 × 60.
constexpr int kCellPadY = 30;

// Any value not named here, including every Left alignment, comes out as left.
Qt::AlignmentFlag Horizontal(TextAlign a)
{
    switch (a) {
    case TextAlign::CenterTop:
    case TextAlign::CenterMiddle:
    case TextAlign::CenterBottom: return Qt::AlignHCenter;
    case TextAlign::RightTop:
    case TextAlign::RightMiddle:
    case TextAlign::RightBottom: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

// Any value not named here, including every Bottom alignment, comes out as bottom.
Qt::Alignment Vertical(TextAlign a)
{
    switch (a) {
    case TextAlign::LeftTop:
    case TextAlign::CenterTop:
    case TextAlign::RightTop: return Qt::AlignTop;
    case TextAlign::LeftMiddle:
    case TextAlign::CenterMiddle:
    case TextAlign::RightMiddle: return Qt::AlignVCenter;
    default: return Qt::AlignBottom;
    }
}

// With left 0, right 1000 and width 400, right gives 600 and centre 300; a width larger than the
// span gives a centred start left of left.
int PlaceIn(int left, int right, int width, Qt::AlignmentFlag align)
{
    if (align == Qt::AlignRight)
        return right - width;
    if (align == Qt::AlignHCenter)
        return left + (right - left - width) / 2;
    return left;
}

// CRLF, a lone CR and a lone LF each end a line: "a\r\nb\rc" gives a, b, c.
QStringList SplitLines(const QString &text)
{
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return {text};
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}

} // namespace

// The low byte is red: 0x0000FF gives red and 0xFF0000 blue.
QColor WinColor(quint32 bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// A font with its measures in twips; advances of single characters are
// kept, so that measuring tens of thousands of cells stays cheap.
struct PrintDoc::FontEntry {
    PrintFont spec;
    QFont font;
    QFontMetricsF metrics;
    int lineHeight;
    std::vector<float> advances;

    // The cache has one slot per UTF-16 code unit; -1 marks one not yet measured.
    explicit FontEntry(const PrintFont &f)
        : spec(f), font(MakeFont(f)), metrics(font),
          lineHeight(static_cast<int>(std::ceil(metrics.lineSpacing()))),
          advances(0x10000, -1.0f)
    {
    }

    static QFont MakeFont(const PrintFont &f)
    {
        QFont font(f.name);
        // A pixel size of points × 20 makes one font pixel one twip, so every measure is in twips:
        // 10 points gives 200.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.size * 20))));
        font.setBold(f.bold);
        // Unhinted, so advances are not snapped to screen pixels.
        font.setHintingPreference(QFont::PreferNoHinting);
        return font;
    }

    qreal width(QStringView s)
    {
        qreal w = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            // A surrogate pair is measured as a whole each time and never cached.
            if (c.isHighSurrogate() && i + 1 < s.size()) {
                w += metrics.horizontalAdvance(s.mid(i, 2).toString());
                ++i;
                continue;
            }
            float &a = advances[c.unicode()];
            if (a < 0)
                a = static_cast<float>(metrics.horizontalAdvance(c));
            w += a;
        }
        return w;
    }

    int widthTwips(QStringView s) { return static_cast<int>(std::ceil(width(s))); }
};

namespace {
// Its functions may be empty; every caller checks one before calling it.
PrinterCatalog gPrinters;
}

void SetPrinterCatalog(PrinterCatalog catalog)
{
    gPrinters = std::move(catalog);
}

PrintDoc::PrintDoc(QObject *parent) : QObject(parent)
{
    // The catalog gives points; × 20 turns them into twips, so 595 × 842 becomes 11900 × 16840.
    const QSizeF pt = gPrinters.paperPoints ? gPrinters.paperPoints(QString()) : QSizeF();
    if (pt.width() > 0 && pt.height() > 0)
        setPaperSize(qRound(pt.width() * 20), qRound(pt.height() * 20));
}

PrintDoc::~PrintDoc() = default;

// Pages, pictures and the table are dropped, but the font cache and the current font index stay
// valid. m_page = -1 is set right before addPage, which makes the new page index 0.
void PrintDoc::startDoc()
{
    if (inOverlay())
        endOverlay();
    m_pages.clear();
    m_pictures.clear();
    m_pictureIndex.clear();
    m_table = Table();
    m_docOpen = true;
    m_page = -1;
    addPage();
    emit pagesChanged();
}

// Closing the table means the next addTable starts a new table, not a continued one.
void PrintDoc::endDoc()
{
    if (inOverlay())
        endOverlay();
    if (!m_docOpen)
        return;
    m_docOpen = false;
    m_table.open = false;
    emit endDocument();
    emit pagesChanged();
}

void PrintDoc::newPage()
{
    if (inOverlay())
        throw AppError(ErrNo::InvalidCall, QStringLiteral("頁面加註時不能換頁"));
    ensureDoc();
    addPage();
}

// Pages are numbered from 1; p - 1 indexes the vector.
const PrintPage &PrintDoc::page(int p) const
{
    if (p < 1 || p > pageCount())
        throw AppError(ErrNo::InvalidCall, QStringLiteral("頁次超出範圍: %1").arg(p));
    return m_pages[static_cast<size_t>(p - 1)];
}

QStringList PrintDoc::installedPrinters()
{
    return gPrinters.names ? gPrinters.names() : QStringList();
}

// An unlisted name changes nothing; the paper follows the printer only when the catalog gives a
// positive size.
bool PrintDoc::setPrinterName(const QString &name)
{
    if (!PrinterListed(installedPrinters(), name))
        return false;
    m_printerName = name;
    const QSizeF pt = gPrinters.paperPoints ? gPrinters.paperPoints(name) : QSizeF();
    if (pt.width() > 0 && pt.height() > 0)
        setPaperSize(qRound(pt.width() * 20), qRound(pt.height() * 20));
    return true;
}

// The short side is always kept as the width, so only the orientation decides which side runs
// across: (16840, 11900) is stored as 11900 × 16840.
void PrintDoc::setPaperSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        throw AppError(ErrNo::InvalidCall, QStringLiteral("紙張大小不正確: %1 x %2").arg(width).arg(height));
    m_paperWidth = std::min(width, height);
    m_paperHeight = std::max(width, height);
}

int PrintDoc::pageWidth() const
{
    return m_orientation == PageOrientation::Portrait ? m_paperWidth : m_paperHeight;
}

int PrintDoc::pageHeight() const
{
    return m_orientation == PageOrientation::Portrait ? m_paperHeight : m_paperWidth;
}

// Inside an open document the new columns start below the lowest point any column has reached, and
// the table closes so it restarts at the new column width. In an overlay only the count changes.
void PrintDoc::setColumns(int n)
{
    if (n < 1 || n > 2)
        throw AppError(ErrNo::InvalidCall, QStringLiteral("文字欄數只能是 1 或 2: %1").arg(n));
    if (n == m_columns)
        return;
    m_columns = n;
    if (m_docOpen && !inOverlay()) {
        const int bottom = std::max(m_y, m_columnsBottom);
        m_column = 0;
        m_columnTop = bottom;
        m_columnsBottom = bottom;
        m_y = bottom;
        m_x = textLeft();
        m_table.open = false;
    }
}

void PrintDoc::setFontName(const QString &name)
{
    // Resetting m_currentFont makes the next fontIndex find or create the entry; the same holds
    // for size and bold below.
    m_font.name = name;
    m_currentFont = -1;
}

void PrintDoc::setFontSize(double points)
{
    if (!(points > 0) || points > 1000)
        throw AppError(ErrNo::InvalidCall, QStringLiteral("字型大小不正確: %1").arg(points));
    m_font.size = points;
    m_currentFont = -1;
}

void PrintDoc::setFontBold(bool bold)
{
    m_font.bold = bold;
    m_currentFont = -1;
}

void PrintDoc::setTableSep(const QString &separators)
{
    // The first character separates cells, the second rows.
    if (separators.size() != 2 || separators[0] == separators[1])
        throw AppError(ErrNo::InvalidCall, QStringLiteral("表格分隔字元要兩個不同的字: ") + separators);
    m_tableSep = separators;
}

void PrintDoc::ensureDoc()
{
    // During an overlay no new document is started.
    if (!m_docOpen && !inOverlay())
        startDoc();
}

PrintPage &PrintDoc::target()
{
    return m_pages[static_cast<size_t>(inOverlay() ? m_overlayPage : m_page)];
}

// The 0x1f separator keeps name and size from running together in the key. Entries are never
// removed, so an index stays valid for every item that holds it.
int PrintDoc::fontIndex()
{
    if (m_currentFont >= 0)
        return m_currentFont;
    const QString key = m_font.name + u'\x1f' + QString::number(m_font.size) + (m_font.bold ? u'B' : u'N');
    auto it = m_fontIndex.constFind(key);
    if (it != m_fontIndex.constEnd()) {
        m_currentFont = *it;
    } else {
        m_fonts.push_back(std::make_unique<FontEntry>(m_font));
        m_currentFont = static_cast<int>(m_fonts.size()) - 1;
        m_fontIndex.insert(key, m_currentFont);
    }
    return m_currentFont;
}

PrintDoc::FontEntry &PrintDoc::entry(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_fonts.size()))
        throw AppError(ErrNo::InvalidCall, QStringLiteral("字型索引超出範圍: %1").arg(index));
    return *m_fonts[static_cast<size_t>(index)];
}

const PrintFont &PrintDoc::font(int index) const
{
    return entry(index).spec;
}

QFont PrintDoc::drawFont(int index) const
{
    return entry(index).font;
}

const QImage &PrintDoc::picture(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_pictures.size()))
        throw AppError(ErrNo::InvalidCall, QStringLiteral("圖片索引超出範圍: %1").arg(index));
    return m_pictures[static_cast<size_t>(index)];
}

int PrintDoc::textLeft() const
{
    if (inOverlay() || m_columns == 1)
        return m_marginLeft;
    // With a page width of 11900, margins of 1440 and spacing of 360, each column is 4330 wide and
    // the second starts at 6130.
    const int width = (pageWidth() - m_marginLeft - m_marginRight - m_columnSpacing) / 2;
    return m_marginLeft + m_column * (width + m_columnSpacing);
}

int PrintDoc::textRight() const
{
    if (inOverlay() || m_columns == 1)
        return pageWidth() - m_marginRight;
    const int width = (pageWidth() - m_marginLeft - m_marginRight - m_columnSpacing) / 2;
    return textLeft() + width;
}

int PrintDoc::bodyBottom() const
{
    return pageHeight() - m_marginBottom;
}

// A page keeps the size in force when it is added, so an orientation change affects only pages
// added later.
void PrintDoc::addPage()
{
    PrintPage p;
    p.width = pageWidth();
    p.height = pageHeight();
    m_pages.push_back(std::move(p));
    m_page = static_cast<int>(m_pages.size()) - 1;
    m_column = 0;
    m_columnTop = m_marginTop;
    m_columnsBottom = m_marginTop;
    m_y = m_marginTop;
    m_x = textLeft();
}

// The lowest point reached is kept before leaving, so setColumns can start below all columns; the
// next column starts at this page's column top, not at the top margin.
void PrintDoc::nextColumnOrPage()
{
    m_columnsBottom = std::max(m_columnsBottom, m_y);
    if (m_column + 1 < m_columns) {
        ++m_column;
        m_y = m_columnTop;
        m_x = textLeft();
    } else {
        addPage();
    }
}

namespace {

// The characters of a number as the reports print them: digits, the point,
// thousands commas, a sign, and a closing parenthesis of "(−2)".
bool IsNumberChar(QChar c)
{
    return c.isDigit() || c == u'.' || c == u',' || c == u'-' || c == u'+' || c == u')';
}

// True when a break before position i would fall inside a number.
bool InNumber(const QString &line, qsizetype i)
{
    // A break before i lies in a number when the characters on both sides are number characters
    // and a digit follows in the run: "1,2|34" does, while "--" never does.
    if (i <= 0 || i >= line.size() || !IsNumberChar(line[i]) || !IsNumberChar(line[i - 1]))
        return false;
    for (qsizetype k = i; k < line.size() && IsNumberChar(line[k]); ++k)
        if (line[k].isDigit())
            return true;
    return false;
}

} // namespace

// An empty input line stays as one empty line. Each line that is broken keeps at least one
// character, so a character wider than the width still advances.
QStringList PrintDoc::wrap(const QString &text, int width, FontEntry &f) const
{
    QStringList out;
    for (const QString &line : SplitLines(text)) {
        if (f.width(line) <= width) {
            out << line;
            continue;
        }
        // Greedy: break after the last blank that fits, else between
        // characters (Chinese text has no blanks).
        qsizetype start = 0;
        while (start < line.size()) {
            qreal w = 0;
            qsizetype i = start;
            qsizetype lastBlank = -1;
            while (i < line.size()) {
                const qsizetype n = (line[i].isHighSurrogate() && i + 1 < line.size()) ? 2 : 1;
                const qreal cw = f.width(QStringView(line).mid(i, n));
                if (w + cw > width && i > start)
                    break;
                if (line[i].isSpace())
                    lastBlank = i;
                w += cw;
                i += n;
            }
            qsizetype end = i;
            qsizetype next = i;
            // A blank at the very start of the piece does not count as a break point.
            if (i < line.size() && lastBlank > start) {
                end = lastBlank;
                next = lastBlank + 1;
            } else if (i < line.size() && InNumber(line, i)) {
                // A number is not broken over two lines: it goes to the next
                // line whole when it fits a line (a longer one breaks as
                // text does).
                qsizetype head = i;
                while (head > start && IsNumberChar(line[head - 1]))
                    --head;
                qsizetype tail = i;
                while (tail < line.size() && IsNumberChar(line[tail]))
                    ++tail;
                // Moved only when the number does not already begin the piece and fits a line: for
                // 合計12,345 the line ends before 12 when 12,345 fits.
                if (head > start && f.width(QStringView(line).mid(head, tail - head)) <= width)
                    end = next = head;
            }
            out << line.mid(start, end - start);
            // Only ordinary spaces are skipped at the start of the next line.
            while (next < line.size() && line[next] == u' ')
                ++next;
            start = next;
        }
    }
    return out;
}

// The box is the text's own width set in the area by the alignment and capped at the area's width;
// text wider than its area is marked to be clipped, and RenderPage draws it in the area.
void PrintDoc::emitText(const QString &text, int font, int width, Qt::AlignmentFlag align, const QRect &area)
{
    PageItem item;
    item.kind = PageItemKind::Text;
    item.align = align;
    item.font = font;
    item.text = text;
    item.area = area;
    item.clipped = width > area.width();
    const int w = std::min(width, area.width());
    item.box = QRect(PlaceIn(area.left(), area.left() + area.width(), w, align), area.top(), w, area.height());
    target().items.push_back(std::move(item));
}

void PrintDoc::paragraph(const QString &text)
{
    ensureDoc();
    m_table.open = false;
    const int fi = fontIndex();
    FontEntry &f = entry(fi);
    const Qt::AlignmentFlag align = Horizontal(m_align);
    const int lh = f.lineHeight;
    // A line breaks to the next column or page only when it would pass the body's bottom and the
    // column already holds something, so a line taller than the body still goes somewhere. Empty
    // lines move down without an item.
    for (const QString &line : wrap(text, std::max(1, textRight() - textLeft()), f)) {
        if (!inOverlay() && m_y + lh > bodyBottom() && m_y > m_columnTop)
            nextColumnOrPage();
        const int left = textLeft();
        const int right = textRight();
        if (!line.isEmpty())
            emitText(line, fi, f.widthTwips(line), align, QRect(left, m_y, right - left, lh));
        m_y += lh;
    }
    m_x = textLeft();
    emit pagesChanged();
}

// No wrapping and no page break. Left-aligned text carries on from x and moves it; centred or
// right text is placed in the column and leaves x alone, so it is emitted left-aligned at its
// place.
void PrintDoc::text(const QString &text)
{
    ensureDoc();
    m_table.open = false;
    const int fi = fontIndex();
    FontEntry &f = entry(fi);
    const Qt::AlignmentFlag align = Horizontal(m_align);
    const int w = f.widthTwips(text);
    const int x = align == Qt::AlignLeft ? m_x : PlaceIn(textLeft(), textRight(), w, align);
    if (!text.isEmpty())
        emitText(text, fi, w, Qt::AlignLeft, QRect(x, m_y, w, f.lineHeight));
    if (align == Qt::AlignLeft)
        m_x += w;
    emit pagesChanged();
}

// "<900" is left, ">700" right, "^1000" centred and a bare number left; a trailing row separator
// is dropped. A width of 0 is allowed; a negative or unreadable one throws.
std::vector<PrintDoc::Column> PrintDoc::parseFormat(const QString &format) const
{
    QString f = format;
    if (f.endsWith(m_tableSep[1]))
        f.chop(1);
    std::vector<Column> cols;
    if (f.trimmed().isEmpty())
        throw AppError(ErrNo::InvalidCall, QStringLiteral("表格格式是空的"));
    for (const QString &raw : f.split(m_tableSep[0])) {
        QString item = raw.trimmed();
        Column c;
        if (item.startsWith(u'<')) {
            item.remove(0, 1);
        } else if (item.startsWith(u'>')) {
            c.align = Qt::AlignRight;
            item.remove(0, 1);
        } else if (item.startsWith(u'^')) {
            c.align = Qt::AlignHCenter;
            item.remove(0, 1);
        }
        bool ok = false;
        c.width = item.toInt(&ok);
        if (!ok || c.width < 0)
            throw AppError(ErrNo::InvalidCall, QStringLiteral("表格格式不正確: ") + format);
        cols.push_back(c);
    }
    return cols;
}

QStringList PrintDoc::splitCells(const QString &row) const
{
    QString r = row;
    if (r.endsWith(m_tableSep[1]))
        r.chop(1);
    return r.split(m_tableSep[0]);
}

void PrintDoc::addTable(const QString &format, const QString &heading, const QString &body,
                        const QColor &headingShade, const QColor &bodyShade, bool continueTable)
{
    ensureDoc();
    std::vector<Column> cols = parseFormat(format);
    const QChar rowSep = m_tableSep[1];
    // Only the heading's first row is used.
    const QStringList headingCells = heading.isEmpty() ? QStringList() : splitCells(heading.section(rowSep, 0, 0));

    // A continued table keeps its offset and vertical alignment; when the column widths differ,
    // lastBottom is cleared so the next row draws its own top line and its own column lines.
    if (continueTable && m_table.open) {
        const bool sameColumns = cols.size() == m_table.cols.size()
            && std::equal(cols.begin(), cols.end(), m_table.cols.begin(),
                          [](const Column &a, const Column &b) { return a.width == b.width; });
        if (!sameColumns)
            m_table.lastBottom = -1;
        m_table.cols = std::move(cols);
        m_table.heading = headingCells;
        m_table.headingShade = headingShade;
    } else {
        m_table = Table();
        m_table.open = true;
        m_table.cols = std::move(cols);
        m_table.heading = headingCells;
        m_table.headingShade = headingShade;
        m_table.vertical = Vertical(m_align);
        int width = 0;
        for (const Column &c : m_table.cols)
            width += c.width;
        const int left = textLeft();
        const int right = textRight();
        int x = PlaceIn(left, right, width, Horizontal(m_align));
        if (width > right - left) {
            // Too wide for the text column: centred on it, spreading into
            // the margins but kept on the paper where it fits.
            x = PlaceIn(left, right, width, Qt::AlignHCenter);
            // With x kept between 0 and pageWidth − width, a table wider than the paper starts at
            // 0.
            x = std::max(0, std::min(x, pageWidth() - width));
        }
        // Kept relative to the column's left, so the table follows its column in two-column
        // layout.
        m_table.offset = x - left;
        if (!headingCells.isEmpty())
            placeRow(headingCells, headingShade, true);
    }

    if (!body.isEmpty()) {
        QString b = body;
        if (b.endsWith(rowSep))
            b.chop(1);
        for (const QString &row : b.split(rowSep))
            placeRow(row.split(m_tableSep[0]), bodyShade, false);
    }
    m_x = textLeft();
    emit pagesChanged();
}

// A row's height is its tallest cell: two lines at a line height of 240 give 2 × 240 + 60 = 540.
void PrintDoc::placeRow(const QStringList &cells, const QColor &shade, bool isHeading)
{
    const int fi = fontIndex();
    FontEntry &f = entry(fi);
    const int lh = f.lineHeight;
    const size_t n = m_table.cols.size();

    std::vector<QStringList> lines(n);
    int most = 1;
    for (size_t c = 0; c < n; ++c) {
        // Missing cells print blank; cells beyond the format's columns are ignored.
        const QString cell = static_cast<qsizetype>(c) < cells.size() ? cells[static_cast<qsizetype>(c)] : QString();
        const int inner = m_table.cols[c].width - 2 * kCellPadX;
        // A column no wider than its padding keeps the cell as one unwrapped line.
        lines[c] = inner > 0 ? wrap(cell, inner, f) : QStringList{cell};
        most = std::max(most, static_cast<int>(lines[c].size()));
    }
    int height = most * lh + 2 * kCellPadY;

    if (!inOverlay()) {
        // A body row moved to a new column or page first repeats the table's heading there.
        if (m_y + height > bodyBottom() && m_y > m_columnTop) {
            nextColumnOrPage();
            if (!isHeading && !m_table.heading.isEmpty())
                placeRow(m_table.heading, m_table.headingShade, true);
        }
        // A row taller than the page keeps what fits.
        if (m_y + height > bodyBottom())
            height = std::max(lh + 2 * kCellPadY, bodyBottom() - m_y);
    }
    const int fitLines = std::max(1, (height - 2 * kCellPadY) / lh);

    PrintPage &page = target();
    const int top = m_y;
    const int tableLeft = textLeft() + m_table.offset;

    if (shade.isValid()) {
        int x = tableLeft;
        for (const Column &c : m_table.cols) {
            PageItem fill;
            fill.kind = PageItemKind::Fill;
            fill.color = shade.rgb();
            fill.box = QRect(x, top, c.width, height);
            page.items.push_back(fill);
            x += c.width;
        }
    }

    int x = tableLeft;
    for (size_t c = 0; c < n; ++c) {
        const Column &col = m_table.cols[c];
        const QStringList &cellLines = lines[c];
        const int shown = std::min(static_cast<int>(cellLines.size()), fitLines);
        const int content = shown * lh;
        int y = top + kCellPadY;
        if (m_table.vertical & Qt::AlignBottom)
            y = top + height - kCellPadY - content;
        else if (m_table.vertical & Qt::AlignVCenter)
            y = top + (height - content) / 2;
        // The padding is capped at half the column, so a narrow column never gets a negative text
        // width.
        const int innerLeft = x + std::min(kCellPadX, col.width / 2);
        const int innerWidth = std::max(0, col.width - 2 * std::min(kCellPadX, col.width / 2));
        for (int i = 0; i < shown; ++i) {
            const QString &t = cellLines[i];
            if (!t.isEmpty()) {
                emitText(t, fi, f.widthTwips(t), col.align, QRect(innerLeft, y, innerWidth, lh));
                // The last line shown is marked clipped when lines are cut off below it.
                if (i == shown - 1 && shown < cellLines.size())
                    target().items.back().clipped = true;
            }
            y += lh;
        }
        x += col.width;
    }

    if (m_tableBorder == TableBorder::All) {
        auto line = [&page](int x1, int y1, int x2, int y2) {
            PageItem l;
            l.kind = PageItemKind::Line;
            l.box = QRect(x1, y1, x2 - x1, y2 - y1);
            page.items.push_back(l);
        };
        const int right = x;
        const int column = inOverlay() ? -1 : m_column;
        const int pageIndex = inOverlay() ? m_overlayPage : m_page;
        // A row joins the one above only on the same page and column and right at its bottom; then
        // no second top line is drawn, and the n + 1 column lines, found from firstColumnLine in
        // this page's items, are lengthened.
        const bool joins = m_table.lastPage == pageIndex && m_table.lastColumn == column && m_table.lastBottom == top;
        if (!joins)
            line(tableLeft, top, right, top);
        line(tableLeft, top + height, right, top + height);
        if (joins) {
            // The column lines of the rows above simply grow.
            for (size_t i = 0; i <= n; ++i) {
                QRect &b = page.items[m_table.firstColumnLine + i].box;
                b.setHeight(top + height - b.y());
            }
        } else {
            m_table.firstColumnLine = page.items.size();
            int cx = tableLeft;
            line(cx, top, cx, top + height);
            for (const Column &c : m_table.cols) {
                cx += c.width;
                line(cx, top, cx, top + height);
            }
        }
        m_table.lastPage = pageIndex;
        m_table.lastColumn = column;
        m_table.lastBottom = top + height;
    }
    m_y = top + height;
}

void PrintDoc::drawPicture(const QImage &picture, int x, int y, int width, int height)
{
    ensureDoc();
    if (picture.isNull() || width <= 0 || height <= 0)
        return;
    int index;
    // Copies of one QImage share a cache key, so they are stored once.
    auto it = m_pictureIndex.constFind(picture.cacheKey());
    if (it != m_pictureIndex.constEnd()) {
        index = *it;
    } else {
        m_pictures.push_back(picture);
        index = static_cast<int>(m_pictures.size()) - 1;
        m_pictureIndex.insert(picture.cacheKey(), index);
    }
    PageItem item;
    item.kind = PageItemKind::Picture;
    item.picture = index;
    item.box = QRect(x, y, width, height);
    target().items.push_back(item);
    emit pagesChanged();
}

void PrintDoc::startOverlay(int page)
{
    if (page < 1 || page > pageCount())
        throw AppError(ErrNo::InvalidCall, QStringLiteral("頁次超出範圍: %1").arg(page));
    // The flow is saved only on the first entry, so switching page within an overlay still returns
    // to the original place.
    if (!inOverlay())
        m_saved = Saved{m_x, m_y, m_page, m_table.open};
    m_table.open = false;
    m_overlayPage = page - 1;
}

void PrintDoc::endOverlay()
{
    if (!inOverlay())
        return;
    m_overlayPage = -1;
    m_x = m_saved.x;
    m_y = m_saved.y;
    m_page = m_saved.page;
    m_table.open = m_saved.tableOpen;
}

// Only whole-item exact matches are found, with pages numbered from 1.
QList<FoundText> PrintDoc::findText(const QString &text) const
{
    QList<FoundText> out;
    for (size_t p = 0; p < m_pages.size(); ++p)
        for (const PageItem &item : m_pages[p].items)
            if (item.kind == PageItemKind::Text && item.text == text)
                out.append({static_cast<int>(p) + 1, item});
    return out;
}

QStringList PrintDoc::pageTexts(int p) const
{
    QStringList out;
    for (const PageItem &item : page(p).items)
        if (item.kind == PageItemKind::Text)
            out << item.text;
    return out;
}

// An exact, case-sensitive match; an empty name is never listed.
bool PrinterListed(const QStringList &printers, const QString &name)
{
    if (name.isEmpty())
        return false;
    for (const QString &p : printers)
        if (p == name)
            return true;
    return false;
}

} // namespace trv
