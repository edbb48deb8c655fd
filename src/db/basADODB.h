#pragma once

#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace trv {

class Connection;

// Opens the shared connection from the settings the menu program left (or,
// in a development run, from the settings file), with retries, and sets the
// dialect of its kind. Ends the program itself when there is no connection
// string or the database cannot be reached.
bool InitGCNT(const QString &apid = QString(), int timeout = 0);

// Opens a new connection into `connection`: four attempts in all, one second
// apart, each failure before the last written to the activity log.
bool ConnectADO(const QString &connectionString, std::shared_ptr<Connection> &connection, int timeout = 0);

// The wait between connection attempts, one second unless a test shortens
// it; returns the wait in force before.
double SetConnectRetryWait(double seconds);

// Sets gDBType, gDBNow, gDateQuot and gNewRNoSQL from a connection (gConn
// when none is given), or from `kind` when given.
void SetDBType(Connection *connection = nullptr, const QString &kind = QString());

// The symmetric scrambler of stored passwords; the empty text on an error.
QString Encrypt(const QString &text, const QString &key);

// The key with which the suite stores database passwords: the settings
// file's PARAM/PwdKey.
QString PasswordKey();

// True in a build made for development runs.
bool IsDevRun();

// True when some network interface other than loopback is up.
bool IsNetworkAlive();

// Writes one row of the database activity log; failures go to the error log.
// Without a remark the Remark column is left out of the statement.
void WriteAPLog(const QString &progID, const QString &actionID, const QString &logMsg,
                const std::optional<QString> &remark = std::nullopt);

} // namespace trv
