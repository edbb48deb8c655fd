#pragma once

class QWidget;

namespace trv {

struct UserRights;

// Hides the window's buttons the rights forbid: cmdAddNew without the add
// flag, cmdQuery and cmdBrowse without query, cmdUpdate without update,
// cmdDelete without delete, cmdPrint without print.
void HideForbiddenButtons(QWidget *window, const UserRights &rights);

} // namespace trv
