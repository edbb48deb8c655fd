#pragma once

#include <QString>

class QWidget;

namespace trv {

// The user handed over by the menu program.
inline QString gUserID;
inline QString gGrpID;
inline QString gIDMenuCntStr;

// The user's rights for this program, as the flags of the rights row read.
struct UserRights {
    bool add = true, del = true, update = true, query = true, print = true;
};
inline UserRights gRights;

// Takes over the user, group and menu database from the settings store
// (clearing them there), looks the user and the group's rights for this
// program up in the menu database, and hides the window's buttons the user
// may not use. False, with the reason in `msg`, when the user may not run
// the program.
bool SetRight(const QString &progID, QString &msg, QWidget *window = nullptr);

} // namespace trv
