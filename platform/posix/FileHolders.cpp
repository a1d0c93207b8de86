/*
 * Finds who else is using a file from what /proc shows, matching device and inode numbers so that
 * the file itself is never opened. LocksOn gathers the file's lines of /proc/locks into one
 * record, which the lock queries then interpret. OtherProcessHolder instead walks the numbered
 * process folders, checking descriptors before mappings, and stops at the first match. HeldBy
 * turns a process id into words for the user. A process whose entries cannot be read counts as not
 * holding the file, so finding no holder does not prove there is none.
 */
#include "platform/posix/FileHolders.h"

#include "platform/SaveTexts.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace quenz {

namespace {

bool IsNumber(const char* name)
{
    if (*name == '\0')
        return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// Whether one of the process's descriptors, ownFd aside, is the file.
bool DescriptorsHold(int procFd, const char* pid, const struct stat& file, int ownFd, bool self)
{
    const std::string path = std::string(pid) + "/fd";
    const int fdDirFd = ::openat(procFd, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDirFd < 0)
        return false; // gone, or another user's: /proc does not show it
    // On success the stream owns fdDirFd, which stays usable for fstatat until closedir closes it;
    // only the failure path closes it by hand.
    DIR* fds = ::fdopendir(fdDirFd);
    if (fds == nullptr) {
        ::close(fdDirFd);
        return false;
    }
    bool holds = false;
    while (const dirent* entry = ::readdir(fds)) {
        if (!IsNumber(entry->d_name) || (self && std::atoi(entry->d_name) == ownFd))
            continue;
        struct stat status {};
        // With no flags, fstatat follows the descriptor's link to the open file itself, so a file
        // renamed or deleted since it was opened still matches.
        if (::fstatat(fdDirFd, entry->d_name, &status, 0) == 0 && status.st_dev == file.st_dev &&
            status.st_ino == file.st_ino) {
            holds = true;
            break;
        }
    }
    ::closedir(fds);
    return holds;
}

// Whether the process maps the file, which it may do with no descriptor left.
bool MapsHold(int procFd, const char* pid, const struct stat& file)
{
    const std::string path = std::string(pid) + "/maps";
    const int fd = ::openat(procFd, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    FILE* maps = ::fdopen(fd, "r");
    if (maps == nullptr) {
        ::close(fd);
        return false;
    }
    bool holds = false;
    char* line = nullptr;
    size_t capacity = 0;
    while (!holds && ::getline(&line, &capacity, maps) > 0) {
        // address perms offset major:minor inode [path]
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        // Skipped fields do not count towards the 3. The device numbers are hexadecimal and the
        // inode decimal: "08:11 1234" gives major 8, minor 17, inode 1234.
        if (std::sscanf(line, "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3) {
            holds = inode == file.st_ino && major == ::major(file.st_dev) &&
                    minor == ::minor(file.st_dev);
        }
    }
    std::free(line);
    std::fclose(maps);
    return holds;
}

// The program's name as /proc shows it, empty when it does not.
std::string ProcessName(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char name[64];
    const ssize_t got = ::read(fd, name, sizeof name);
    ::close(fd);
    std::string text(name, std::size_t(got > 0 ? got : 0));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    return text;
}

} // namespace

std::string HeldBy(pid_t holder)
{
    const std::string name = holder > 0 ? ProcessName(holder) : std::string();
    // A process that has ended or hides its name gets the general wording, just as an unknown
    // holder does.
    return name.empty() ? std::string(kHeldOpenReason)
                        : Format(kHeldOpenByReason, {name, std::to_string(holder)});
}

namespace {

// What /proc/locks shows on one file.
struct LocksOnFile {
    bool known = false; // it could be read
    bool saving = false;
    bool leased = false;
    pid_t leaseHolder = 0;
};

LocksOnFile LocksOn(const struct stat& file)
{
    LocksOnFile found;
    FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr)
        return found;
    found.known = true;
    const std::string saveByte = std::to_string(kSaveLockByte);
    char* line = nullptr;
    size_t capacity = 0;
    while (::getline(&line, &capacity, locks) > 0) {
        // id: type mode access pid major:minor:inode start end
        char type[16] = {};
        char start[32] = {};
        int pid = 0;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        // All six values must parse, or the line is passed over. For example "1: OFDLCK ADVISORY
        // WRITE -1 08:01:1234 500 500" gives type OFDLCK, pid -1, device 8:1, inode 1234 and start
        // "500". The start stays text because it need not be a number, and is compared with the
        // save byte in decimal.
        if (std::sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%llu %31s", type, &pid, &major, &minor,
                        &inode, start) != 6 ||
            inode != file.st_ino || major != ::major(file.st_dev) ||
            minor != ::minor(file.st_dev)) {
            continue;
        }
        found.saving = found.saving || (std::strcmp(type, "OFDLCK") == 0 && saveByte == start);
        if (std::strcmp(type, "LEASE") == 0) {
            found.leased = true;
            // A lease line without a usable pid still marks the file as leased, but keeps any
            // holder found earlier.
            found.leaseHolder = pid > 0 ? pid_t(pid) : found.leaseHolder;
        }
    }
    std::free(line);
    std::fclose(locks);
    return found;
}

} // namespace

std::string HolderFromLocks(const struct stat& file)
{
    return LeaseOrSaveHolder(file).value_or(std::string(kHeldOpenReason));
}

std::optional<std::string> LeaseOrSaveHolder(const struct stat& file)
{
    const LocksOnFile locks = LocksOn(file);
    // The save comes first because a reservation can hold both its lock byte and a lease, and
    // would otherwise be reported as an ordinary lease holder.
    if (locks.saving)
        return std::string(kBeingSavedReason);
    if (locks.leased)
        return HeldBy(locks.leaseHolder);
    return std::nullopt;
}

bool NoSaveInLocks(const struct stat& file)
{
    const LocksOnFile locks = LocksOn(file);
    // An unreadable /proc/locks gives false, so a caller never takes missing knowledge for the
    // absence of a save.
    return locks.known && !locks.saving;
}

bool OtherProcessHolds(const struct stat& file, int ownFd)
{
    return OtherProcessHolder(file, ownFd) != 0;
}

pid_t OtherProcessHolder(const struct stat& file, int ownFd)
{
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return 0;
    DIR* processes = ::fdopendir(procFd);
    if (processes == nullptr) {
        ::close(procFd);
        return 0;
    }
    const pid_t self = ::getpid();
    pid_t holder = 0;
    while (const dirent* entry = ::readdir(processes)) {
        if (!IsNumber(entry->d_name))
            continue;
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        // Our own process is searched too, with just ownFd left out: a second descriptor of ours
        // on the file counts, and the result is then our own id.
        const bool isSelf = pid == self;
        // Our own mappings of the file are none: it is read, never mapped.
        if (DescriptorsHold(procFd, entry->d_name, file, ownFd, isSelf) ||
            (!isSelf && MapsHold(procFd, entry->d_name, file))) {
            holder = pid;
            break;
        }
    }
    ::closedir(processes);
    return holder;
}

} // namespace quenz
