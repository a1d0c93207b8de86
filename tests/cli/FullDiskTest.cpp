// A save that finds no room on the disk says so under the error's own line,
// and leaves the file as it was.
#include "CliFixture.h"

#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {
namespace {

using namespace testing::clifixture;
using testing::WriteBytes;

class FullDisk : public CommandLineTest {
protected:
    void SetUp() override
    {
        CommandLineTest::SetUp();
        ASSERT_TRUE(disk_.isValid());
        mount_ = QFile::encodeName(disk_.path()).toStdString();
        if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=256k") != 0) {
            mount_.clear();
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root outside a restricted container)";
        }
    }
    void TearDown() override
    {
        if (!mount_.empty())
            ::umount2(mount_.c_str(), MNT_DETACH);
    }

    // Fills the disk until not a page more fits.
    void Fill()
    {
        const int fd = ::open((mount_ + "/filler").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        const std::string page(4096, 'f');
        while (::write(fd, page.data(), page.size()) == ssize_t(page.size())) {
        }
        ::close(fd);
    }

    QTemporaryDir disk_;
    std::string mount_;
};

// By rename: the new content does not fit beside the old.
TEST_F(FullDisk, SecondLineSaysTheDiskIsFull)
{
    const QString config = disk_.filePath(QStringLiteral("config.ini"));
    WriteBytes(config, Original);
    Fill();

    const Outcome outcome = RunCli({"--config", config, "--center", "412,288"});

    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(QString::fromUtf8(outcome.err), QStringLiteral("Stream write error.\n磁盘已满\n"));
    EXPECT_EQ(ReadBytes(config), Original);
    EXPECT_EQ(QDir(disk_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("config.ini"), QStringLiteral("filler")}));
}

} // namespace
} // namespace quenz
