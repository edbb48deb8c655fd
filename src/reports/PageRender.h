#pragma once

#include <QString>

class QPainter;
class QPagedPaintDevice;
class QPageLayout;

namespace trv {

class PrintDoc;

// Draws page p (from 1) of a laid-out document; the painter's coordinates
// must be twips from the paper's top-left corner.
void RenderPage(QPainter &painter, const PrintDoc &doc, int page);

struct PrintPage;

// The paper and orientation of a laid-out page, without margins.
QPageLayout LayoutOf(const PrintPage &p);

// Paints pages from..to (from 1) on a device already begun, its origin at
// the paper's top-left corner, a new device page before every page after
// the first (with that page's layout when changeLayout is set). Raises
// AppError when the device cannot start a new page.
void PaintPages(QPainter &painter, QPagedPaintDevice &device, const PrintDoc &doc, int from, int to,
                bool changeLayout);

// Writes every page to a PDF file with real (searchable) text; raises
// AppError when the file cannot be written.
void SavePdf(const PrintDoc &doc, const QString &path, const QString &title);

} // namespace trv
