#include "platform/files/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace velkora {

bool disableCoreDumps()
{
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    // A core handler run through a pipe (systemd-coredump, apport) ignores the size limit; a
    // process that is not dumpable is never handed to it.
    const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return limited && undumpable;
}

} // namespace velkora
