#include "pictures/Confinement.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quenz {

bool ConfineDecodingChild(pid_t parent, const DecodeLimits& limits)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Asked for after the death signal, so that no end of the parent slips
    // between the two.
    if (::getppid() != parent)
        ::_exit(127);
    const auto bytes = static_cast<rlim_t>(limits.addressSpaceBytes);
    const rlimit addressSpace{bytes, bytes};
    const auto seconds = static_cast<rlim_t>(limits.cpuSeconds);
    const rlimit cpu{seconds, seconds + 1};
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_AS, &addressSpace) == 0;
    const bool timed = ::setrlimit(RLIMIT_CPU, &cpu) == 0;
    const bool coreless = ::setrlimit(RLIMIT_CORE, &none) == 0;
    return limited && timed && coreless;
}

} // namespace quenz
