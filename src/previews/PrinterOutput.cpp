/*
 * Sends a range of a PrintDoc's pages to a QPrinter. Also installs the printer catalogue the
 * documents use, backed by Qt's list of system printers and their default paper sizes.
 */
#include "previews/PrinterOutput.h"

#include "base/AppError.h"
#include "reports/PageRender.h"
#include "reports/PrintDoc.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace trv {
namespace {

// The run-time error number of a printer failure.
constexpr qint32 kPrinterError = 482;

} // namespace

void PrintPages(const PrintDoc &doc, QPrinter &printer, int from, int to, const QString &jobName)
{
    // The range is clipped to the document, e.g. 0 to 99 on 5 pages prints 1 to 5; an empty range
    // returns without touching the printer.
    from = std::max(1, from);
    to = std::min(doc.pageCount(), to);
    if (from > to)
        return;
    printer.setFullPage(true);
    // The whole job takes its page layout from the first page printed.
    printer.setPageLayout(LayoutOf(doc.page(from)));
    printer.setDocName(jobName);
    QPainter painter;
    if (!painter.begin(&printer))
        throw AppError(kPrinterError, QStringLiteral("印表機無法開始列印: ") + printer.printerName());
    PaintPages(painter, printer, doc, from, to, false);
    // A failed end also throws, so the caller does not take an unfinished job for a printed one.
    if (!painter.end())
        throw AppError(kPrinterError, QStringLiteral("列印沒有完成: ") + printer.printerName());
}

void InstallSystemPrinters()
{
    PrinterCatalog catalog;
    catalog.names = [] { return QPrinterInfo::availablePrinterNames(); };
    catalog.paperPoints = [](const QString &name) {
        // An empty name means the default printer; a name with no printer behind it gives an empty
        // size.
        const QPrinterInfo info = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
        return info.isNull() ? QSizeF() : info.defaultPageSize().sizePoints();
    };
    SetPrinterCatalog(std::move(catalog));
}

} // namespace trv
