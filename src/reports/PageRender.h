#pragma once

#include <QString>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace trv {

class PrintDoc;

// Draws page p (from 1) of a laid-out document; the painter's coordinates
// must be twips from the paper's top-left corner.
void RenderPage(QPainter &painter, const PrintDoc &doc, int page);

// Prints pages from..to (from 1) on the printer as it is set up; raises
// AppError when the printer cannot start.
void PrintPages(const PrintDoc &doc, QPrinter &printer, int from, int to, const QString &jobName);

// Writes every page to a PDF file with real (searchable) text; raises
// AppError when the file cannot be written.
void SavePdf(const PrintDoc &doc, const QString &path, const QString &title);

} // namespace trv
