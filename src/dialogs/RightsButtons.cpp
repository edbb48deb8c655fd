/*
 * Hides a window's child buttons for each right the user lacks, finding each one by object name;
 * names with no match are skipped.
 */
#include "dialogs/RightsButtons.h"

#include "suite/Rights.h"

#include <QWidget>

namespace trv {
namespace {

void Hide(QWidget *window, const char *name)
{
    // findChild searches nested children too and acts only on the first widget with that name.
    if (QWidget *w = window->findChild<QWidget *>(QString::fromLatin1(name)))
        w->setVisible(false);
}

} // namespace

void HideForbiddenButtons(QWidget *window, const UserRights &rights)
{
    // A null window does nothing.
    if (!window)
        return;
    if (!rights.add) {
        Hide(window, "cmdAddNew");
        Hide(window, "cmdImport");
    }
    if (!rights.query) {
        Hide(window, "cmdQuery");
        Hide(window, "cmdBrowse");
    }
    if (!rights.update)
        Hide(window, "cmdUpdate");
    if (!rights.del)
        Hide(window, "cmdDelete");
    if (!rights.print) {
        Hide(window, "cmdPrint");
        Hide(window, "cmdBlindSheet");
    }
}

} // namespace trv
