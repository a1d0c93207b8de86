// Saves beside programs that open the file for a moment: a consuming program
// that polls it, the window that re-reads it after each change, one that
// holds it while the save waits. A save waits for them (--wait); one that
// must not wait is refused at once, as before.
#include "CliFixture.h"
#include "Patience.h"
#include "ProcessHelpers.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quenz {
namespace {

using namespace testing::clifixture;
using testing::WriteConfigFile;

// Generous, so that only a save that never gets the file fails.
const QString kPatientWait = QString::number(testing::kPatienceMs / 1000);

QStringList Center(int x)
{
    return {QStringLiteral("--center"), QStringLiteral("%1,300").arg(x)};
}

class PassingReader : public CommandLineTest {
protected:
    void SetUp() override
    {
        CommandLineTest::SetUp();
        WriteConfigFile(folder_->path(), Original);
        path_ = QFile::encodeName(ConfigPath()).toStdString();
    }

    std::string path_;
};

TEST_F(PassingReader, ReaderPollingEveryTenMillisecondsNeverFailsASave)
{
    const std::string path = path_;
    // The consuming program's way: open, read, close, again.
    testing::HoldingChild reader([path] {
        std::thread([path] {
            for (;;) {
                const int fd = ::open(path.c_str(), O_RDONLY);
                char bytes[256];
                [[maybe_unused]] const ssize_t got = ::read(fd, bytes, sizeof bytes);
                ::close(fd);
                ::usleep(10000);
            }
        }).detach();
        return true;
    });
    ASSERT_TRUE(reader.ready());
    for (int x = 1; x <= 40; ++x) {
        const Outcome outcome = RunCli(Center(x) << QStringLiteral("--wait") << kPatientWait);
        ASSERT_EQ(outcome.status, 0) << x << ": " << outcome.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(outcome.err), CenterSaved);
    }
    reader.stop();
    EXPECT_TRUE(ConfigBytes().startsWith("x0=40\r\ny0=300\r\n")) << ConfigBytes().toStdString();
}

// A holder that lets go while the save waits: the save goes ahead.
TEST_F(PassingReader, SaveWaitsForAHolderToLetGo)
{
    const std::string path = path_;
    testing::HoldingChild holder([path] { return ::open(path.c_str(), O_RDONLY) >= 0; });
    ASSERT_TRUE(holder.ready());
    QProcess save;
    save.setProcessEnvironment(Headless());
    save.start(Executable(), Center(7) << QStringLiteral("--wait") << kPatientWait);
    ASSERT_TRUE(save.waitForStarted());
    holder.stop();
    ASSERT_TRUE(save.waitForFinished(testing::kPatienceMs * 2));
    EXPECT_EQ(save.exitCode(), 0) << save.readAllStandardError().toStdString();
    EXPECT_TRUE(ConfigBytes().startsWith("x0=7\r\n"));
}

// --wait 0 is the refusal at once; a holder that stays is refused after any wait.
TEST_F(PassingReader, HolderThatStaysIsRefusedWithOrWithoutAWait)
{
    const std::string path = path_;
    testing::HoldingChild holder([path] { return ::open(path.c_str(), O_RDONLY) >= 0; });
    ASSERT_TRUE(holder.ready());
    for (const char* wait : {"0", "0.2"}) {
        const Outcome outcome = RunCli(Center(7) << QStringLiteral("--wait") << wait);
        EXPECT_EQ(outcome.status, 1) << wait;
        EXPECT_TRUE(QString::fromUtf8(outcome.err).startsWith(Unavailable + HeldOpen))
            << outcome.err.toStdString();
        EXPECT_EQ(ConfigBytes(), Original);
    }
}

volatile sig_atomic_t leaseBroken = 0;

// A program that holds a write lease on the file, as the consuming program
// may to learn of others' opens: a save it is refused with, at once or after
// a wait, never breaks it.
TEST_F(PassingReader, RefusedSaveLeavesAHoldersLeaseUnbroken)
{
    int ready[2];
    int ask[2];
    int answer[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(ask), 0);
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(path_.c_str(), O_RDWR);
        ::signal(SIGIO, [](int) { leaseBroken = 1; });
        char byte = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 'y' : 'n';
        [[maybe_unused]] auto n = ::write(ready[1], &byte, 1);
        // Each question: is the lease still whole and was it never broken?
        while (::read(ask[0], &byte, 1) == 1 || errno == EINTR) {
            byte = ::fcntl(fd, F_GETLEASE) == F_WRLCK && leaseBroken == 0 ? 'u' : 'b';
            n = ::write(answer[1], &byte, 1);
        }
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    const QString heldBy = HeldOpen + QStringLiteral("：cli_tests（进程 %1）\n").arg(holder);
    for (const char* wait : {"0", "0.2"}) {
        const Outcome outcome = RunCli(Center(7) << QStringLiteral("--wait") << wait);
        EXPECT_EQ(outcome.status, 1) << wait;
        EXPECT_EQ(QString::fromUtf8(outcome.err), Unavailable + heldBy) << wait;
        ASSERT_EQ(::write(ask[1], "?", 1), 1);
        ASSERT_EQ(::read(answer[0], &byte, 1), 1);
        EXPECT_EQ(byte, 'u') << wait;
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    for (const int fd : {ready[0], ready[1], ask[0], ask[1], answer[0], answer[1]})
        ::close(fd);
    EXPECT_EQ(ConfigBytes(), Original);
}

// The window re-reads the file after every change, so it meets the saves.
TEST_F(PassingReader, OpenWindowNeverFailsACommandLineSave)
{
    QProcessEnvironment offscreen = Headless();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess window;
    window.setProcessEnvironment(offscreen);
    window.start(QStringLiteral(QUENZ_WINDOW_EXECUTABLE),
                 {QStringLiteral("--config"), ConfigPath()});
    ASSERT_TRUE(window.waitForStarted());
    for (int x = 1; x <= 100; ++x) {
        const Outcome outcome = RunCli(Center(x) << QStringLiteral("--wait") << kPatientWait);
        ASSERT_EQ(outcome.status, 0) << x << ": " << outcome.err.toStdString();
    }
    EXPECT_EQ(window.state(), QProcess::Running);
    window.kill();
    window.waitForFinished();
}

TEST_F(PassingReader, WaitTakesSecondsOnly)
{
    for (const char* wait : {"x", "-1", "1e3", "", "0,5", "inf", "90000"}) {
        const Outcome outcome = RunCli(Center(7) << QStringLiteral("--wait") << wait);
        EXPECT_EQ(outcome.status, 2) << wait;
        EXPECT_EQ(QString::fromUtf8(outcome.err),
                  Usage(QStringLiteral("Option '--wait' takes seconds, such as 2 or 0.5, not '%1'.")
                            .arg(QString::fromUtf8(wait))));
        EXPECT_EQ(ConfigBytes(), Original);
    }
    EXPECT_EQ(RunCli(Center(7) << QStringLiteral("--wait=.5")).status, 0);
}

} // namespace
} // namespace quenz
