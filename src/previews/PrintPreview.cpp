/*
 * A scroll view that paints one page of a PrintDoc on an inner canvas widget. The view keeps the
 * current page, the zoom percent and the whole-page flag. Each setter clamps its input and calls
 * relayout, which sizes the canvas from the page size times scale() and repaints it. The canvas's
 * paintEvent reads the same page and scale back from its owner and hands the drawing to
 * RenderPage. The document is held by QPointer, so a deleted document reads as null and leaves an
 * empty grey canvas.
 */
#include "previews/PrintPreview.h"

#include "dialogs/Twips.h"
#include "reports/PageRender.h"
#include "reports/PrintDoc.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace trv {
namespace {

// Grey space around the page.
constexpr int kGapPx = 12;

} // namespace

class PrintPreview::Canvas final : public QWidget {
public:
    explicit Canvas(PrintPreview *owner) : QWidget(owner), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(128, 128, 128));
        PrintDoc *doc = m_owner->document();
        const int page = m_owner->previewPage();
        if (!doc || page < 1)
            return;
        const PrintPage &pg = doc->page(page);
        const double s = m_owner->scale();
        // The page is centred when the canvas is wider than it and otherwise sits kGapPx from the
        // left; e.g. a 1000-pixel canvas and a 600-pixel page give x = 200.
        const double x = std::max<double>(kGapPx, (width() - pg.width * s) / 2);
        const QRectF paper(x, kGapPx, pg.width * s, pg.height * s);
        // A dark rectangle offset by 3 pixels gives the paper a shadow; relayout adds 4 pixels to
        // the canvas size to leave room for it.
        p.fillRect(paper.translated(3, 3), QColor(64, 64, 64));
        p.fillRect(paper, Qt::white);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setClipRect(paper);
        p.translate(paper.topLeft());
        // After the translate and the scale, RenderPage draws in the page's own units with the
        // page's top-left at the origin.
        p.scale(s, s);
        RenderPage(p, *doc, page);
    }

private:
    PrintPreview *m_owner;
};

PrintPreview::PrintPreview(QWidget *parent) : QScrollArea(parent)
{
    m_canvas = new Canvas(this);
    setWidget(m_canvas);
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
}

void PrintPreview::setDocument(PrintDoc *doc)
{
    // Drops the old document's connections to this view, so its page changes no longer trigger
    // relayout here.
    if (m_doc)
        disconnect(m_doc, nullptr, this, nullptr);
    m_doc = doc;
    if (doc)
        connect(doc, &PrintDoc::pagesChanged, this, [this] { relayout(); });
    m_page = doc && doc->pageCount() > 0 ? 1 : 0;
    relayout();
}

int PrintPreview::previewPage() const
{
    if (!m_doc || m_doc->pageCount() < 1)
        return 0;
    // The stored page is clamped when read, so a document that loses pages never shows a page past
    // its end; e.g. m_page 7 with 5 pages reads as 5.
    return std::clamp(m_page, 1, m_doc->pageCount());
}

void PrintPreview::setPreviewPage(int page)
{
    const int before = previewPage();
    m_page = page;
    const int now = previewPage();
    // Storing the clamped value means a request for page 9 of 5 leaves m_page at 5, and the signal
    // fires only when the shown page really changed.
    m_page = now;
    relayout();
    if (now != before)
        emit previewPageChanged(now);
}

void PrintPreview::setZoom(int percent)
{
    m_zoom = std::clamp(percent, 10, 1000);
    relayout();
}

void PrintPreview::setWholePage(bool on)
{
    m_wholePage = on;
    const Qt::ScrollBarPolicy bars = on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    setHorizontalScrollBarPolicy(bars);
    setVerticalScrollBarPolicy(bars);
    relayout();
}

void PrintPreview::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Only the fitted mode depends on the view size; in zoom mode the canvas keeps its size when
    // the window changes.
    if (m_wholePage)
        relayout();
}

double PrintPreview::scale() const
{
    const int page = previewPage();
    if (!m_doc || page < 1)
        return Px(1440) / 1440.0 * m_zoom / 100.0;
    const PrintPage &pg = m_doc->page(page);
    if (m_wholePage) {
        const QSize view = viewport()->size();
        // The fitted scale is the smaller of the width and height fits inside the gaps. It is
        // floored at 0.01, so a tiny view never gives a zero or negative size.
        const double sx = (view.width() - 2.0 * kGapPx) / pg.width;
        const double sy = (view.height() - 2.0 * kGapPx) / pg.height;
        return std::max(0.01, std::min(sx, sy));
    }
    return Px(1440) / 1440.0 * m_zoom / 100.0;
}

void PrintPreview::relayout()
{
    const int page = previewPage();
    if (m_wholePage) {
        // In whole-page mode the canvas simply fills the viewport, and paintEvent fits the page
        // inside it.
        m_canvas->resize(viewport()->size());
    } else if (m_doc && page >= 1) {
        const PrintPage &pg = m_doc->page(page);
        const double s = scale();
        m_canvas->resize(static_cast<int>(pg.width * s) + 2 * kGapPx + 4,
                         static_cast<int>(pg.height * s) + 2 * kGapPx + 4);
    } else {
        m_canvas->resize(viewport()->size());
    }
    m_canvas->update();
}

} // namespace trv
