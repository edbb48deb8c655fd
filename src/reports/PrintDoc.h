#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QStringList>

#include <functional>
#include <QRect>
#include <QStringList>

#include <memory>
#include <vector>

namespace trv {

// Where a paragraph, a single text or a table goes: the horizontal part
// places it between the margins (a left single text starts at the current
// position instead); the vertical part places text inside a table cell that
// is taller than its text.
enum class TextAlign {
    LeftTop, CenterTop, RightTop,
    LeftMiddle, CenterMiddle, RightMiddle,
    LeftBottom, CenterBottom, RightBottom
};

enum class PageOrientation { Portrait, Landscape };

// All means every cell's box: the table's outline, the rows and the columns.
enum class TableBorder { None, All };

// The one shade the reports use (&H00FFFF&).
inline const QColor kShadeYellow = QColor(255, 255, 0);
// A colour given as the Windows number &H00BBGGRR&.
QColor WinColor(quint32 bgr);

struct PrintFont {
    QString name;
    double size = 10;  // points
    bool bold = false;
};

enum class PageItemKind : quint8 { Text, Fill, Line, Picture };

// One thing drawn on a laid-out page. Positions are twips from the paper's
// top-left corner.
struct PageItem {
    PageItemKind kind = PageItemKind::Text;
    // Text: how it sits between area.left and area.right.
    Qt::AlignmentFlag align = Qt::AlignLeft;
    // Text: wider than its area, so it is drawn clipped to the area.
    bool clipped = false;
    int font = -1;      // Text: index into the document's fonts
    int picture = -1;   // Picture: index into the document's pictures
    QRgb color = 0;     // Fill: the shade
    // Text: the text's own line box (its measured width, one line high).
    // Fill, Picture: the rectangle. Line: from (x, y) to (x + w, y + h).
    QRect box;
    // Text: the space the text must stay inside (a cell's inner box, the
    // paragraph's line); the same as box for a single text.
    QRect area;
    QString text;

    QLine line() const { return QLine(box.x(), box.y(), box.x() + box.width(), box.y() + box.height()); }
};

struct PrintPage {
    int width = 0;   // twips
    int height = 0;
    std::vector<PageItem> items;
};

// A text found on a laid-out page (pages counted from 1).
struct FoundText {
    int page = 0;
    PageItem item;
};

// The system's printers as documents see them: their names, and the
// default paper of one in points (an empty name asks for the default
// printer's; an invalid size when there is none). The window program
// installs the print system's; without it there are no printers.
struct PrinterCatalog {
    std::function<QStringList()> names;
    std::function<QSizeF(const QString &)> paperPoints;
};
void SetPrinterCatalog(PrinterCatalog catalog);

// The program's print engine: a document built by a report's operations
// (paragraphs, single texts, tables in the table text format, pictures),
// laid out at once into pages of items in twips. Windows show, print and
// save those pages (PageRender.h); tests read them. Settings (font,
// alignment, margins, separators, columns) apply to what is written next.
// Bad arguments raise AppError.
class PrintDoc final : public QObject {
    Q_OBJECT
public:
    explicit PrintDoc(QObject *parent = nullptr);
    ~PrintDoc() override;

    // Starts an empty document of one page at the top-left of the text area.
    // Writing while no document is open starts one.
    void startDoc();
    // Closes the document and tells the window (endDoc signal), which may
    // then draw on the finished pages.
    void endDoc();
    bool docOpen() const { return m_docOpen; }
    void newPage();

    int pageCount() const { return static_cast<int>(m_pages.size()); }
    // Page p, counted from 1.
    const PrintPage &page(int p) const;

    // Printers known to the system, and the printer this document goes to
    // (empty: the system's default). Naming a printer takes its paper.
    static QStringList installedPrinters();
    QString printerName() const { return m_printerName; }
    // False (nothing changed) when no installed printer has exactly this name.
    bool setPrinterName(const QString &name);

    // Paper in twips as it stands in portrait; new pages take it.
    void setPaperSize(int width, int height);
    PageOrientation orientation() const { return m_orientation; }
    void setOrientation(PageOrientation o) { m_orientation = o; }
    int pageWidth() const;
    int pageHeight() const;
    int marginLeft() const { return m_marginLeft; }
    int marginTop() const { return m_marginTop; }
    int marginRight() const { return m_marginRight; }
    int marginBottom() const { return m_marginBottom; }
    void setMarginLeft(int twips) { m_marginLeft = twips; }
    void setMarginTop(int twips) { m_marginTop = twips; }
    void setMarginRight(int twips) { m_marginRight = twips; }
    void setMarginBottom(int twips) { m_marginBottom = twips; }

    // One or two text columns; the text flows down the left column, then the
    // right one, then onto the next page. Changing the count starts the new
    // columns below everything written on the page so far.
    int columns() const { return m_columns; }
    void setColumns(int n);
    int columnSpacing() const { return m_columnSpacing; }
    void setColumnSpacing(int twips) { m_columnSpacing = twips; }

    QString fontName() const { return m_font.name; }
    void setFontName(const QString &name);
    double fontSize() const { return m_font.size; }
    void setFontSize(double points);
    bool fontBold() const { return m_font.bold; }
    void setFontBold(bool bold);
    TextAlign textAlign() const { return m_align; }
    void setTextAlign(TextAlign a) { m_align = a; }

    // The current position in twips from the paper's top-left corner.
    int currentX() const { return m_x; }
    int currentY() const { return m_y; }
    void setCurrentX(int twips) { m_x = twips; }
    void setCurrentY(int twips) { m_y = twips; }

    // Lines of text at the current height across the text column, aligned
    // horizontally, wrapped to the column; the position moves below them.
    // An empty paragraph is one empty line.
    void paragraph(const QString &text);
    // One line at the current position without a line break (left: from
    // currentX, which moves past it; centre and right: between the margins).
    void text(const QString &text);

    // Two characters: the column separator, then the row separator.
    QString tableSep() const { return m_tableSep; }
    void setTableSep(const QString &separators);
    TableBorder tableBorder() const { return m_tableBorder; }
    void setTableBorder(TableBorder b) { m_tableBorder = b; }

    // A table in the table text format. format: per column "<", ">" or "^"
    // and a width in twips, e.g. "<2100#>900;". heading: cells printed where
    // the table starts and again wherever it continues on a new page or
    // column. body: rows of cells. A shade that is not valid means none.
    // continueTable: the rows join the table that the previous call added
    // (nothing else written in between); its heading becomes this call's.
    // The table is placed by the horizontal alignment; one wider than the
    // text column is centred on it and may reach into the margins. Cell
    // text wraps inside its cell; a row never splits across pages.
    void addTable(const QString &format, const QString &heading, const QString &body,
                  const QColor &headingShade = QColor(), const QColor &bodyShade = QColor(),
                  bool continueTable = false);

    // The picture scaled into the rectangle (twips).
    void drawPicture(const QImage &picture, int x, int y, int width, int height);

    // Writes between these land on finished page p (from 1) without page
    // breaks; position and flow are restored afterwards.
    void startOverlay(int page);
    void endOverlay();
    bool inOverlay() const { return m_overlayPage >= 0; }

    // Every text item equal to text, in page order.
    QList<FoundText> findText(const QString &text) const;
    // The texts of page p in the order they were laid out.
    QStringList pageTexts(int page) const;

    const PrintFont &font(int index) const;
    // The font to draw item text with: sized so one pixel is one twip.
    QFont drawFont(int index) const;
    const QImage &picture(int index) const;

signals:
    void endDocument();
    // Pages were added, removed or drawn on.
    void pagesChanged();

private:
    struct FontEntry;
    struct Column {
        int width = 0;
        Qt::AlignmentFlag align = Qt::AlignLeft;
    };
    struct Table {
        bool open = false;
        std::vector<Column> cols;
        QStringList heading;
        QColor headingShade;
        int offset = 0;     // from the text column's left edge
        Qt::Alignment vertical = Qt::AlignBottom;
        // The last row, to share its bottom border with the next one.
        int lastPage = -1;
        int lastColumn = -1;
        int lastBottom = -1;
        size_t firstColumnLine = 0;  // page item of the first column line
    };

    void ensureDoc();
    PrintPage &target();
    int fontIndex();
    FontEntry &entry(int index) const;
    int textLeft() const;
    int textRight() const;
    int bodyBottom() const;
    void nextColumnOrPage();
    void addPage();
    QStringList wrap(const QString &text, int width, FontEntry &f) const;
    std::vector<Column> parseFormat(const QString &format) const;
    QStringList splitCells(const QString &row) const;
    void placeRow(const QStringList &cells, const QColor &shade, bool isHeading);
    void emitText(const QString &text, int font, int width, Qt::AlignmentFlag align, const QRect &area);

    std::vector<PrintPage> m_pages;
    std::vector<std::unique_ptr<FontEntry>> m_fonts;
    QHash<QString, int> m_fontIndex;
    int m_currentFont = -1;
    std::vector<QImage> m_pictures;
    QHash<qint64, int> m_pictureIndex;

    QString m_printerName;
    int m_paperWidth = 11906;   // A4
    int m_paperHeight = 16838;
    PageOrientation m_orientation = PageOrientation::Portrait;
    int m_marginLeft = 1440;
    int m_marginTop = 1440;
    int m_marginRight = 1440;
    int m_marginBottom = 1440;
    int m_columns = 1;
    int m_columnSpacing = 360;

    PrintFont m_font{QStringLiteral("新細明體"), 10, false};
    TextAlign m_align = TextAlign::LeftTop;
    QString m_tableSep = QStringLiteral("|;");
    TableBorder m_tableBorder = TableBorder::All;

    bool m_docOpen = false;
    int m_page = -1;         // index of the page being written
    int m_x = 0;
    int m_y = 0;
    int m_column = 0;        // text column in use
    int m_columnTop = 0;     // where the columns of this page start
    int m_columnsBottom = 0; // lowest point the columns reached
    Table m_table;

    int m_overlayPage = -1;
    struct Saved {
        int x, y, page;
        bool tableOpen;
    } m_saved{};
};

// True when printers holds exactly name (letter case counts); an empty
// name is never there.
bool PrinterListed(const QStringList &printers, const QString &name);

} // namespace trv
