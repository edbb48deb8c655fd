#pragma once

#include <QDateTime>

#include "previews/PreviewWindow.h"
#include "reports/StandardReport.h"

#include <QImage>
#include <QSize>

#include <optional>

namespace trv {

// The report preview window: a report writes its document into vsp; when
// the document ends, every page gets the standard head and foot (customer,
// title, print time, program id, page number, logo). The table source
// fgList collects a report's rows for saving.
class frmPrint final : public PreviewWindow {
    Q_OBJECT
public:
    explicit frmPrint(QWidget *parent = nullptr);

    // Applies the page setup again and empties the table source: with a
    // column count the source gets that many columns and the save buttons
    // show; without, 100 columns and no save buttons.
    void ResetPage(std::optional<int> pvFGCols = std::nullopt);
    // Appends one line in the table text format to the table source.
    void AddFGLine(const QString &pvLine);

    // The window's document, title and program id with the table source's
    // model, as a report writes them (inside fgList->changeModel, which hands
    // out the model).
    ReportTarget target(FlexGridModel &table);

    // The logo printed on every page and its size in twips.
    QImage imgLogo;
    QSize logoSize;

    // The picture used when no logo file is configured (480 x 480 twips).
    static QImage DefaultLogo();

public slots:
    // Saves the table source as a CSV file chosen in the save dialog.
    void cmdSaveDoc_Click();
    // Saves the table source as an Excel 97-2003 workbook chosen in the save
    // dialog: a filled copy of the sample Report.xls when the program's
    // folder has one, else a new workbook.
    void cmdSaveXLS_Click();

private:
    void applyPageSetup();
    void decoratePages();
};

// The one preview window that the period summary shares between runs,
// created on first use.
frmPrint &SharedPrintWindow();

} // namespace trv
