#pragma once

#include "previews/PreviewWindow.h"

namespace trv {

// The preview window for documents without page head or foot (the receipt
// count sheet): the pages show exactly what the report wrote. It offers no
// saving of a table source.
class frmVSPBlank final : public PreviewWindow {
    Q_OBJECT
public:
    explicit frmVSPBlank(QWidget *parent = nullptr);

    // True when a printer known to the system has exactly this name.
    bool IsPrinterInstalled(const QString &pvPrinter);
};

} // namespace trv
