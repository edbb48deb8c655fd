/*
 * Tells whether the build was made with the development macro, and whether any network interface
 * other than loopback is both up and running.
 */
#include "db/RunEnvironment.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace trv {

bool IsDevRun()
{
#ifdef TRV518_DEVELOPMENT
    return true;
#else
    return false;
#endif
}

bool IsNetworkAlive()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool alive = false;
    for (const ifaddrs *i = list; i && !alive; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        alive = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return alive;
}

} // namespace trv
