#pragma once

#include "config/Globals.h"

#include <QString>

namespace trv {

// The user's rights for this program, as the flags of the rights row read.
struct UserRights {
    bool add = true, del = true, update = true, query = true, print = true;
};
inline UserRights gRights;

class Connection;

// Looks the user and the group's rights for a program up in the menu
// database. False, with the reason in `msg`, when the user is unknown, the
// group has no rights row for the program or may not run it. Throws
// AppError when the menu database fails.
bool ReadRights(Connection &menu, const QString &userID, const QString &grpID, const QString &apid,
                const QString &progID, UserRights &rights, QString &msg);

// Takes over the user, group and menu database from the settings store
// (clearing them there) and reads the user's rights for this program into
// gRights. False, with the reason in `msg`, when the user may not run the
// program. The window hides the buttons the rights forbid
// (HideForbiddenButtons).
bool SetRight(const QString &progID, QString &msg);

} // namespace trv
