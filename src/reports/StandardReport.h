#pragma once

#include "gridmodel/FlexGridModel.h"
#include "reports/PrintDoc.h"

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace trv {

// The frame of the program's standard reports: the page setup, the head and
// foot every page carries (customer, title, print time, program id, page
// number, logo) and the table source that collects a report's rows for
// saving. The preview window frmPrint and the batch tool both write reports
// through it.

// The print time's form on the page head: 2024/5/1 下午 01:45:10.
QString GeneralDateTime(const QDateTime &t);

// The picture used when no logo file is configured (480 x 480 twips).
QImage DefaultReportLogo();

// The logo of the settings (gLogoFile) with its size in twips from its
// resolution; the default picture when none is set or it does not load.
void LoadReportLogo(QImage &logo, QSize &sizeTwips);

// Where a report is written: the document, its table source, the report's
// title and program id (which the page frame prints).
struct ReportTarget {
    PrintDoc &vsp;
    FlexGridModel &table;
    QString &header;
    QString &progID;
};

// Margins, font and table separators of a standard report.
void ApplyReportPageSetup(PrintDoc &vsp);

// Applies the page setup again and empties the table source: with a column
// count it gets that many columns, without 100. Raises AppError for a
// count below 1.
void ResetReportPage(ReportTarget &target, std::optional<int> columns);

// Appends one line in the table text format to the table source.
void AddReportLine(ReportTarget &target, const QString &line);

// Puts the head and foot on every page of the ended document. Raises
// AppError; the document's font and alignment are kept either way.
void DecorateReportPages(PrintDoc &vsp, const QString &header, const QString &progID, const QImage &logo,
                         QSize logoSize);

// A standard report made without a window: its own document (decorated
// when it ends), table source, title and program id.
class StandardReport {
public:
    StandardReport();
    StandardReport(const StandardReport &) = delete;
    StandardReport &operator=(const StandardReport &) = delete;

    ReportTarget target() { return {vsp, table, header, progID}; }

    PrintDoc vsp;
    FlexGridModel table;
    QString header;
    QString progID;
    QImage logo;
    QSize logoSize;
};

} // namespace trv
