// The real command line, killed at each step of rewriting a file in place on
// a file system whose times move once a second, right after an earlier save:
// the file's size and time then say nothing about what the killed save did,
// and the next start must still put back the old bytes or keep the new ones,
// never a mix of both, and say it rolled back only when it did.
#include "CoreFiles.h"
#include "platform/SaveTexts.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quenz {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Path = std::filesystem::path;
using Names = std::vector<std::string>;

const std::string kFirst = "x0=40\r\ny0=30\r\naivalue=0.95\r\nlast=1\r\n";
// What the earlier save leaves: the old bytes of the killed one.
const std::string kOld = "x0=400\r\ny0=300\r\naivalue=0.95\r\nlast=1\r\n";
// Shorter, so that a kill before the cut leaves the old tail behind it.
const std::string kNew = "x0=1\r\ny0=2\r\naivalue=0.95\r\nlast=1\r\n";
const std::string kNewWithOldTail = kNew + kOld.substr(kNew.size());
const std::string kSaved = "中心点已保存!\n";
const std::string kRolledBack = std::string(kRolledBackNotice) + "\n";

struct Outcome {
    int status = -1; // the exit status, or -1 when a signal ended it
    int signal = 0;  // the signal that ended it
    std::string out; // standard output
    std::string err; // standard error
};

// Runs args with standard output and error into files in folder, with the
// environment given before the inherited one, and waits for it to end.
Outcome RunProgram(const std::vector<std::string>& args, const Path& folder,
                   const std::vector<std::string>& environment = {})
{
    const Path out = folder / "run.out";
    const Path err = folder / "run.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        const auto given = [&](const std::string& set) {
            return set.substr(0, set.find('=') + 1) == text.substr(0, text.find('=') + 1);
        };
        if (std::none_of(variables.begin(), variables.end(), given))
            variables.emplace_back(text);
    }
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) {
        outcome.err = args[0] + ": " + std::strerror(spawned);
        return outcome;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    outcome.out = ReadFileBytes(out);
    outcome.err = ReadFileBytes(err);
    return outcome;
}

// Bytes as a reader can tell them apart: which of the two, or escaped.
std::string Shown(const std::string& bytes)
{
    if (bytes == kOld)
        return "the old bytes";
    if (bytes == kNew)
        return "the new bytes";
    std::string text = "neither old nor new bytes: \"";
    for (const unsigned char c : bytes) {
        char escaped[8];
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c < 0x20 || c >= 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        } else {
            text += char(c);
        }
    }
    return text + "\"";
}

// An image of an ext4 file system with 128-byte inodes, which have no room
// for fractions of a second, loop-mounted for one test.
class CoarseMount {
public:
    explicit CoarseMount(const Path& folder) : folder_(folder), point_(folder / "mnt") {}
    ~CoarseMount()
    {
        if (!mounted_)
            return;
        try {
            if (RunProgram({"umount", point_.string()}, folder_).status == 0)
                return;
        } catch (const std::exception&) {
        }
        // Still busy: detached now, gone once the last user lets go.
        try {
            RunProgram({"umount", "-l", point_.string()}, folder_);
        } catch (const std::exception&) {
        }
    }
    CoarseMount(const CoarseMount&) = delete;
    CoarseMount& operator=(const CoarseMount&) = delete;

    // Why it could not be mounted here; nothing when it is.
    std::string mount()
    {
        const Path image = folder_ / "coarse.img";
        WriteFileBytes(image, "");
        std::filesystem::resize_file(image, 32 << 20);
        const Outcome made =
            RunProgram({"mkfs.ext4", "-q", "-I", "128", "-F", image.string()}, folder_);
        if (made.status != 0)
            throw std::runtime_error("mkfs.ext4 failed: " + made.err);
        std::filesystem::create_directory(point_);
        const Outcome mounted =
            RunProgram({"mount", "-o", "loop", image.string(), point_.string()}, folder_);
        mounted_ = mounted.status == 0;
        return mounted_ ? std::string() : "mount -o loop failed: " + mounted.err;
    }
    const Path& point() const { return point_; }

private:
    Path folder_;
    Path point_;
    bool mounted_ = false;
};

// The calls of an in-place save that a kill can fall between.
constexpr std::string_view kTraced = "trace=pwrite64,fsync,ftruncate,unlinkat";

// What the traced calls' first argument is.
enum class On { File, Copy, Folder, Other };

struct Call {
    std::string name;
    On on = On::File;
    bool operator==(const Call&) const = default;
};

// The traced calls in order, each as the file it went to.
std::vector<Call> TracedCalls(const Path& trace, const Path& folder)
{
    const std::string text = ReadFileBytes(trace);
    const Path real = std::filesystem::canonical(folder); // as the tracer names it
    std::vector<Call> calls;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // "PID name(FD<path>, ...": the call's name and the path of its descriptor.
        const std::size_t name = line.find_first_not_of(' ', line.find(' '));
        const std::size_t open = line.find('(', name);
        const std::size_t from = line.find('<', open);
        const std::size_t to = line.find('>', from);
        if (name == std::string::npos || open == std::string::npos || from == std::string::npos ||
            to == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[0])))
            continue;
        const std::string path = line.substr(from + 1, to - from - 1);
        // The copy: unnamed while it is filled, then .config.ini.quenz-backup.
        const On on = path == (real / "config.ini").string() ? On::File
                      : path == real.string()                ? On::Folder
                      : Path(path).parent_path() == real     ? On::Copy
                                                             : On::Other;
        calls.push_back({line.substr(name, open - name), on});
    }
    return calls;
}

// Where the kill goes: the nth of the calls to one file by one name.
struct KillPoint {
    const char* name;
    Call call;
    int nth;
    const std::string* left; // what the file holds after the kill
    bool copyLeft;           // whether the copy has its name then
};

void PrintTo(const KillPoint& point, std::ostream* out)
{
    *out << point.name;
}

class CoarseTime : public ::testing::TestWithParam<KillPoint> {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "loop-mounting a file system image needs root";
        if (::access("/dev/loop-control", F_OK) != 0)
            GTEST_SKIP() << "no /dev/loop-control: this kernel gives no loop devices here";
        if (const std::string refused = mount_.mount(); !refused.empty())
            GTEST_SKIP() << "the kernel refuses a loop device here: " << refused;
        data_ = mount_.point() / "data";
        config_ = data_ / "config.ini";
        std::filesystem::create_directory(data_);
        std::filesystem::create_directory(dir_.path() / "state");
        // Proof that the times here are whole seconds, or this tests nothing.
        const struct stat written = Status(WriteFileBytes(mount_.point() / "probe", "x"));
        ASSERT_EQ(written.st_mtim.tv_nsec, 0) << "the file system keeps fractions of a second";
        std::filesystem::remove(mount_.point() / "probe");
        WriteFileBytes(config_, kFirst);
        // A second name: the file can only be rewritten in place.
        std::filesystem::create_hard_link(config_, mount_.point() / "other.ini");
    }

    static struct stat Status(const Path& path)
    {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            throw std::runtime_error("cannot stat " + path.string());
        return status;
    }

    // The tool's state folder is the test's own: no copy of another run in it.
    std::vector<std::string> Environment(bool traced) const
    {
        std::vector<std::string> environment = {
            "LC_ALL=C.UTF-8", "XDG_STATE_HOME=" + (dir_.path() / "state").string()};
        if (traced) {
            // The leak checker cannot work under a tracer; it would end the run.
            const char* asan = std::getenv("ASAN_OPTIONS");
            environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                  ":detect_leaks=0");
        }
        return environment;
    }

    Outcome Cli(const std::vector<std::string>& args, const std::vector<std::string>& tracer = {})
    {
        std::vector<std::string> command = tracer;
        command.push_back(QUENZ_CLI_EXECUTABLE);
        command.push_back("--config");
        command.push_back(config_.string());
        command.insert(command.end(), args.begin(), args.end());
        return RunProgram(command, dir_.path(), Environment(!tracer.empty()));
    }

    // The killed save's start: the earlier save leaves the old bytes.
    void SaveOld()
    {
        WriteFileBytes(config_, kFirst);
        const Outcome earlier = Cli({"--center", "400,300"});
        ASSERT_EQ(earlier.status, 0) << earlier.err;
        ASSERT_EQ(earlier.err, kSaved);
        ASSERT_EQ(ReadFileBytes(config_), kOld);
        ASSERT_EQ(FolderNames(data_), Names{"config.ini"});
    }

    // The save of the new bytes under strace, its calls traced to trace, the
    // kill injected at the given one.
    Outcome SaveNew(const Path& trace, const std::string& inject = {})
    {
        std::vector<std::string> strace = {
            "strace", "-f", "-y", "-o", trace.string(), "-e", std::string(kTraced)};
        if (!inject.empty())
            strace.insert(strace.end(), {"-e", inject});
        return Cli({"--center", "1,2"}, strace);
    }

    TemporaryFolder dir_;
    CoarseMount mount_{dir_.path()};
    Path data_;
    Path config_;
};

// Tries for a killed save to stay in the second of the earlier one, where the
// file's time cannot tell them apart. Two saves take a fraction of a second:
// now and then a pair spans two, fifty in a row only when something is wrong.
constexpr int kAttempts = 50;

TEST_P(CoarseTime, KilledSaveRightAfterAnotherLeavesOldOrNew)
{
    const KillPoint& point = GetParam();
    // Which call to kill at, counted in a save of the same file, untouched.
    ASSERT_NO_FATAL_FAILURE(SaveOld());
    const Path trace = dir_.path() / "save.trace";
    const Outcome whole = SaveNew(trace);
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(ReadFileBytes(config_), kNew);
    const std::vector<Call> calls = TracedCalls(trace, data_);
    int nth = 0;
    int when = 0;
    for (std::size_t i = 0; i < calls.size() && nth < point.nth; ++i) {
        when += calls[i].name == point.call.name;
        nth += calls[i] == point.call;
    }
    ASSERT_EQ(nth, point.nth) << "the save makes no such call";
    const std::string inject =
        "inject=" + point.call.name + ":signal=SIGKILL:when=" + std::to_string(when);

    bool sameSecond = false;
    for (int attempt = 0; attempt < kAttempts && !sameSecond; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(SaveOld());
        const struct stat before = Status(config_);
        ASSERT_EQ(before.st_mtim.tv_nsec, 0);
        const Outcome killed = SaveNew(trace, inject);
        ASSERT_EQ(killed.signal, SIGKILL) << killed.err;
        const std::vector<Call> done = TracedCalls(trace, data_);
        ASSERT_FALSE(done.empty());
        ASSERT_EQ(done.back(), point.call) << "killed at another call";
        const struct stat after = Status(config_);
        sameSecond = after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                     after.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
        const std::string left = ReadFileBytes(config_);
        ASSERT_EQ(left, *point.left) << Shown(left);
        const Names withCopy = {".config.ini.quenz-backup", "config.ini"};
        ASSERT_EQ(FolderNames(data_), point.copyLeft ? withCopy : Names{"config.ini"});

        const Outcome shown = Cli({"--show"});
        const std::string now = ReadFileBytes(config_);
        if (shown.err == kRolledBack) {
            ASSERT_EQ(now, kOld) << "said it rolled back, left " << Shown(now);
        }
        ASSERT_TRUE(now == kOld || now == kNew) << Shown(now);
        // A copy is there only while the old bytes may be needed: it goes back.
        EXPECT_EQ(shown.err, point.copyLeft ? kRolledBack : std::string());
        EXPECT_EQ(now, point.copyLeft ? kOld : left) << Shown(now);
        EXPECT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(ReadFileBytes(mount_.point() / "other.ini"), now);
        EXPECT_EQ(FolderNames(data_), Names{"config.ini"});
        const Outcome again = Cli({"--show"});
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(ReadFileBytes(config_), now);
        if (HasFailure())
            return;
    }
    EXPECT_TRUE(sameSecond) << "every killed save ended in a later second than the earlier one";
}

INSTANTIATE_TEST_SUITE_P(
    , CoarseTime,
    ::testing::Values(KillPoint{"CopySynced", {"fsync", On::Copy}, 1, &kOld, false},
                      KillPoint{"CopyNamed", {"fsync", On::Folder}, 1, &kOld, true},
                      KillPoint{"FirstWrite", {"pwrite64", On::File}, 1, &kOld, true},
                      // The new bytes in, the old tail still behind them, size and time as before.
                      KillPoint{"Cut", {"ftruncate", On::File}, 1, &kNewWithOldTail, true},
                      KillPoint{"FileSynced", {"fsync", On::File}, 1, &kNew, true},
                      KillPoint{"CopyRemoved", {"unlinkat", On::Folder}, 1, &kNew, true},
                      KillPoint{"CopyRemovalSynced", {"fsync", On::Folder}, 2, &kNew, false}),
    [](const ::testing::TestParamInfo<KillPoint>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz
