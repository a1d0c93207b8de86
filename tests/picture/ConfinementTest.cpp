// What a decoding child holds itself to, seen from inside a real forked child:
// its own group, the death signal, the limits, and the end of a child whose
// parent is gone.
#include "pictures/Confinement.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quenz {
namespace {

// What the child saw of itself once confined.
struct Seen {
    bool confined = false;
    bool ownGroup = false;
    int deathSignal = 0;
    rlimit addressSpace{};
    rlimit cpu{};
    rlimit core{};
};

struct Outcome {
    int exitStatus = -1;
    std::optional<Seen> seen;
};

constexpr rlim_t kMiB = 1024 * 1024;

struct ConfinementCase {
    const char* name;
    DecodeLimits limits;
    bool parentGone;       // the child is told of a parent other than its own
    rlim_t inheritedSpace; // 0: none set before; else a hard limit inherited
    Outcome expected;
};

Outcome RunConfinedChild(const ConfinementCase& c)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (c.inheritedSpace != 0) {
            const rlimit inherited{c.inheritedSpace, c.inheritedSpace};
            ::setrlimit(RLIMIT_AS, &inherited);
        }
        Seen seen;
        seen.confined = ConfineDecodingChild(c.parentGone ? parent + 1 : parent, c.limits);
        seen.ownGroup = ::getpgid(0) == ::getpid();
        ::prctl(PR_GET_PDEATHSIG, &seen.deathSignal);
        ::getrlimit(RLIMIT_AS, &seen.addressSpace);
        ::getrlimit(RLIMIT_CPU, &seen.cpu);
        ::getrlimit(RLIMIT_CORE, &seen.core);
        const bool wrote = ::write(pipeFds[1], &seen, sizeof seen) == ssize_t(sizeof seen);
        ::_exit(wrote ? 0 : 1);
    }
    ::close(pipeFds[1]);
    Outcome outcome;
    Seen seen;
    if (::read(pipeFds[0], &seen, sizeof seen) == ssize_t(sizeof seen))
        outcome.seen = seen;
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// Whether this process may raise a hard limit (CAP_SYS_RESOURCE), asked of a
// child that lowers its own and tries.
bool CanRaiseHardLimits()
{
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit lowered{64 * kMiB, 64 * kMiB};
        const rlimit raised{128 * kMiB, 128 * kMiB};
        ::_exit(::setrlimit(RLIMIT_AS, &lowered) == 0 && ::setrlimit(RLIMIT_AS, &raised) == 0 ? 0
                                                                                              : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Seen Confined(rlim_t space, rlim_t softSpace, rlim_t seconds, bool confined = true)
{
    Seen seen;
    seen.confined = confined;
    seen.ownGroup = true;
    seen.deathSignal = SIGKILL;
    seen.addressSpace = {softSpace, space};
    seen.cpu = {seconds, seconds + 1};
    seen.core = {0, 0};
    return seen;
}

class ConfinementTest : public ::testing::TestWithParam<ConfinementCase> {};

TEST_P(ConfinementTest, HoldsTheChildToItsGroupDeathAndLimits)
{
    const ConfinementCase& c = GetParam();
    if (c.inheritedSpace != 0 && CanRaiseHardLimits())
        GTEST_SKIP() << "this process may raise a hard limit, so none stays stricter";
    const Outcome outcome = RunConfinedChild(c);
    EXPECT_EQ(outcome.exitStatus, c.expected.exitStatus);
    ASSERT_EQ(outcome.seen.has_value(), c.expected.seen.has_value());
    if (!outcome.seen)
        return;
    const Seen& seen = *outcome.seen;
    const Seen& expected = *c.expected.seen;
    EXPECT_EQ(seen.confined, expected.confined);
    EXPECT_EQ(seen.ownGroup, expected.ownGroup);
    EXPECT_EQ(seen.deathSignal, expected.deathSignal);
    EXPECT_EQ(seen.addressSpace.rlim_cur, expected.addressSpace.rlim_cur);
    EXPECT_EQ(seen.addressSpace.rlim_max, expected.addressSpace.rlim_max);
    EXPECT_EQ(seen.cpu.rlim_cur, expected.cpu.rlim_cur);
    EXPECT_EQ(seen.cpu.rlim_max, expected.cpu.rlim_max);
    EXPECT_EQ(seen.core.rlim_cur, expected.core.rlim_cur);
    EXPECT_EQ(seen.core.rlim_max, expected.core.rlim_max);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfinementTest,
    ::testing::Values(ConfinementCase{"TheWindowsLimits",
                                      DecodeLimits{},
                                      false,
                                      0,
                                      {0, Confined(1024 * kMiB, 1024 * kMiB, 10)}},
                      ConfinementCase{"OtherLimits",
                                      DecodeLimits{256 * 1024 * 1024, 3},
                                      false,
                                      0,
                                      {0, Confined(256 * kMiB, 256 * kMiB, 3)}},
                      // A stricter limit stays, and is told; the others are set all the same.
                      ConfinementCase{"AStricterInheritedLimitStays",
                                      DecodeLimits{},
                                      false,
                                      512 * kMiB,
                                      {0, Confined(512 * kMiB, 512 * kMiB, 10, false)}},
                      // Its parent ended before the death signal was asked for: nothing
                      // of the decode may run.
                      ConfinementCase{
                          "ParentGoneEndsIt", DecodeLimits{}, true, 0, {127, std::nullopt}}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace quenz
