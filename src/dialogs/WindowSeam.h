#pragma once

#include "base/UserSeam.h"

#include <QString>

class QDialog;
class QPrinter;
class QWidget;

namespace trv {

// The windows' side of the seam: file and folder dialogs, the print dialog
// and the program's own modal windows. A seam installed with SetSeam that
// also derives from this one serves both; otherwise the Qt dialogs answer.
class WindowSeam {
public:
    virtual ~WindowSeam() = default;

    // Empty text when the user cancels.
    virtual QString pickFolder(const QString &title, const QString &startFolder) = 0;
    virtual QString saveFileName(const QString &title, const QString &startPath,
                                 const QString &filter) = 0;
    virtual QString openFileName(const QString &title, const QString &startPath,
                                 const QString &filter) = 0;

    // The system print dialog; true when the user confirmed.
    virtual bool printDialog(QPrinter &printer, QWidget *parent) = 0;

    // Shows one of the program's own modal windows and returns when the window
    // is hidden again. The window's own members carry the answer.
    virtual void runModal(QDialog &dialog) = 0;
};

// The window seam in force.
WindowSeam &WinSeam();

// Installs the Qt-backed seam for both sides (the window program's start).
void InstallQtSeam();

// The notice every seam of the window program shows: the confirmation
// window with the text and its first button only.
void ShowSureNotice(const QString &text, const QString &title);

} // namespace trv
