/*
 * Forks children for tests and brings their results back through a pipe: one byte from a child
 * that then stays alive until killed, or a whole string from one that exits. The parent closes its
 * write end before reading, so a child's death ends the read instead of blocking it.
 */
#include "ProcessHelpers.h"

#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace quenz::testing {

HoldingChild::HoldingChild(const std::function<bool()>& action)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        const char result = action() ? 'y' : 'n';
        [[maybe_unused]] auto n = ::write(fds[1], &result, 1);
        ::close(fds[1]);
        // pause returns after a handled signal, so it is repeated to keep the child's files and
        // locks held.
        for (;;) {
            ::pause();
        }
    }
    ::close(fds[1]);
    char result = 'n';
    // A failed fork, a child that died early and a failed action all leave this false.
    ready_ = pid_ > 0 && ::read(fds[0], &result, 1) == 1 && result == 'y';
    ::close(fds[0]);
}

HoldingChild::~HoldingChild()
{
    stop();
}

void HoldingChild::stop()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Makes a second call, such as the destructor's, harmless: the reaped pid may already
        // belong to another process.
        pid_ = -1;
    }
}

std::string RunInChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        return "no pipe";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string text = body();
        [[maybe_unused]] auto n = ::write(fds[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char chunk[256];
    ssize_t got = 0;
    // A pipe may deliver the text in parts; 0 means the child's end is closed.
    while ((got = ::read(fds[0], chunk, sizeof chunk)) > 0) {
        text.append(chunk, std::size_t(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "child died";
    }
    return text;
}

uid_t NobodyUid()
{
    const passwd* entry = ::getpwnam("nobody");
    return entry != nullptr ? entry->pw_uid : 65534;
}

gid_t NobodyGid()
{
    const passwd* entry = ::getpwnam("nobody");
    return entry != nullptr ? entry->pw_gid : 65534;
}

} // namespace quenz::testing
