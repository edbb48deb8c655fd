#pragma once

namespace trv {

// True in a build made for development runs.
bool IsDevRun();

// True when some network interface other than loopback is up and running.
bool IsNetworkAlive();

} // namespace trv
