#pragma once

#include "base/UserSeam.h"

#include <QString>

namespace trv {

// The serial and parallel device of a Windows port name ("COM1" is
// /dev/ttyS0, "LPT1" /dev/lp0); empty when the name is not such a port.
QString PortDevice(const QString &port);

// False when a port name beginning with "COM" or "LPT" cannot be opened as a
// device; true when it can, or when the name is of another kind.
bool CanOpenPort(const QString &port);

// Sets a serial port to `rate` (9600 when empty or not numeric), no parity,
// 8 data bits, 1 stop bit. True when that worked.
bool ResetComPort(const QString &port, const QString &rate = QString());

// Starts a command and waits for it, calling whileWaiting (when given) every
// 100 ms so that a window can handle its events; gives the command's exit
// code, or a non-zero code when it cannot be started. The command line is
// split into a program and its arguments and run without a shell. `style`
// (the window style) has no meaning here.
int ShellWait(const QString &command, int style = 6, const Progress &whileWaiting = {});

} // namespace trv
