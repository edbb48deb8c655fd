#pragma once

#include "base/UserSeam.h"

#include <QString>
#include <memory>

namespace trv {

class Connection;

// The shared connection's string (password part included) and the
// application id it was read for.
inline QString gCntStr;
inline QString gAPID;

// What opening the shared connection came to. When it was refused, `text`
// is what the user is told and the program ends: in a message box with
// `icon`, or, when the network is down, in the confirmation window
// (`asNotice`). A failure that was reported already (an error box) is
// Failed: start-up goes on.
struct ConnectOutcome {
    enum class Result { Connected, Refused, Failed };
    Result result = Result::Failed;
    QString text;
    MsgIcon icon = MsgIcon::None;
    bool asNotice = false;

    bool connected() const { return result == Result::Connected; }
};

// Opens the shared connection from the settings the menu program left (or,
// in a development run, from the settings file), with retries, and sets the
// dialect of its kind.
ConnectOutcome InitGCNT(const QString &apid = QString(), int timeout = 0);

// Opens a new connection into `connection`: four attempts in all, one second
// apart, each failure before the last written to the activity log and the
// last to the error log (the connection named with its passwords masked).
bool ConnectADO(const QString &connectionString, std::shared_ptr<Connection> &connection, int timeout = 0);

// The wait between connection attempts, one second unless a test shortens
// it; returns the wait in force before.
double SetConnectRetryWait(double seconds);

} // namespace trv
