#pragma once

#include <fstream>
#include <string>

namespace quenz::testing {

// A kB figure of /proc/<pid>/status (VmRSS, VmHWM, ...); -1 when absent.
inline long ProcStatusKilobytes(const char* key, const std::string& pid = "self")
{
    std::ifstream status("/proc/" + pid + "/status");
    const std::string prefix = std::string(key) + ":";
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    }
    return -1;
}

// Lets VmHWM start again from the current resident size.
inline void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace quenz::testing
