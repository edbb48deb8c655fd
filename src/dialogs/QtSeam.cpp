/*
 * Connects the program's user seam to real Qt dialogs. One class serves both UserSeam and
 * WindowSeam: message requests go to QMessageBox, file and folder requests to QFileDialog,
 * printing to QPrintDialog, and ending to an immediate process exit. A single function-static
 * instance is shared. InstallQtSeam registers it with SetSeam, and WinSeam returns the installed
 * seam when that seam also derives from WindowSeam, falling back to this Qt one otherwise.
 */
#include "dialogs/WindowSeam.h"

#include "dialogs/frmSure.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>

#include <cstdlib>

namespace trv {
namespace {

class QtUserSeam final : public UserSeam, public WindowSeam {
public:
    MsgAnswer msgBox(const QString &text, MsgButtons buttons, MsgIcon icon,
                     const QString &caption) override
    {
        // The box is parented to the active window, which may be null when no window has focus.
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(caption);
        box.setText(text);
        switch (icon) {
        case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        }
        switch (buttons) {
        case MsgButtons::OK: box.setStandardButtons(QMessageBox::Ok); break;
        case MsgButtons::OKCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
        case MsgButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case MsgButtons::RetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
        }
        // Any result not listed, Ok included, falls to the default, which answers from the button
        // set alone: OK for MsgButtons::OK, No for YesNo, and Cancel for every other set.
        switch (box.exec()) {
        case QMessageBox::Yes: return MsgAnswer::Yes;
        case QMessageBox::No: return MsgAnswer::No;
        case QMessageBox::Cancel: return MsgAnswer::Cancel;
        case QMessageBox::Retry: return MsgAnswer::Retry;
        default: return buttons == MsgButtons::OK ? MsgAnswer::OK
               : buttons == MsgButtons::YesNo     ? MsgAnswer::No
                                                  : MsgAnswer::Cancel;
        }
    }

    void beep() override { QApplication::beep(); }

    void notice(const QString &text, const QString &title) override { ShowSureNotice(text, title); }

    QString pickFolder(const QString &title, const QString &startFolder) override
    {
        return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, startFolder);
    }

    QString saveFileName(const QString &title, const QString &startPath, const QString &filter) override
    {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, startPath, filter);
    }

    QString openFileName(const QString &title, const QString &startPath, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, startPath, filter);
    }

    bool printDialog(QPrinter &printer, QWidget *parent) override
    {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }

    void runModal(QDialog &dialog) override { dialog.exec(); }

    void endProgram(int exitCode) override
    {
        // Settings are written as they change; nothing else is tidied up.
        std::_Exit(exitCode);
    }
};

// Built on first use and shared, so both seam roles and InstallQtSeam refer to the same object.
QtUserSeam &QtSeam()
{
    static QtUserSeam seam;
    return seam;
}

} // namespace

WindowSeam &WinSeam()
{
    // Cross-cast from the installed UserSeam. It succeeds for the Qt seam and for any test seam
    // that also derives from WindowSeam. A seam that derives only from UserSeam still gets the Qt
    // file, print and modal dialogs.
    if (auto *both = dynamic_cast<WindowSeam *>(&Seam()))
        return *both;
    return QtSeam();
}

void InstallQtSeam()
{
    SetSeam(&QtSeam());
}

void ShowSureNotice(const QString &text, const QString &title)
{
    // A local frmSure, so the notice window is destroyed as soon as SHOWMSG returns.
    frmSure sure;
    sure.SHOWMSG(text, title, QStringLiteral("N"), nullptr, QStringLiteral("確定"), QStringLiteral("取消"), false);
}

} // namespace trv
