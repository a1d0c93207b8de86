// What --show says of the file, beside what a save says of the same one.
#include "CliFixture.h"
#include "Patience.h"
#include "ProcessHelpers.h"
#include "RecordingSink.h"
#include "config/ConfigFile.h"
#include "config/UpdateOptions.h"

#include <QDeadlineTimer>
#include <QStringConverter>
#include <QThread>
#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quenz {
namespace {

using namespace testing::clifixture;
using testing::RecordingSink;
using testing::WriteBytes;
using testing::WriteConfigFile;

// Another account, for what root may always do.
Outcome RunAs(uid_t uid, gid_t gid, const QString& program, const QStringList& args)
{
    return RunProgram(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=%1").arg(uid),
                                  QStringLiteral("--regid=%1").arg(gid),
                                  QStringLiteral("--clear-groups"), program} +
                          args);
}

struct KindCase {
    const char* name;
    // Puts the thing at a path in folder, which the other account may reach; its path.
    std::function<QString(const QString& folder)> make;
    bool asNobody;
    QString showReason;
    QString saveReason;
};

const QString kNotRegular = QStringLiteral("这不是普通文件\n");
const QString kLinkRefused = QStringLiteral("链接指向别处，未跟随\n");

const KindCase kKindCases[] = {
    {"Missing", [](const QString& folder) { return folder + "/none.ini"; }, false, MissingReason,
     MissingReason},
    {"Folder",
     [](const QString& folder) {
         QDir(folder).mkdir(QStringLiteral("config.ini"));
         return folder + "/config.ini";
     },
     false, kNotRegular, kNotRegular},
    {"Fifo",
     [](const QString& folder) {
         const QString path = folder + "/config.ini";
         ::mkfifo(QFile::encodeName(path).constData(), 0666);
         return path;
     },
     false, kNotRegular, kNotRegular},
    {"DevNull", [](const QString&) { return QStringLiteral("/dev/null"); }, false, kNotRegular,
     kNotRegular},
    // Another account's file that it keeps to itself: a save is refused it too.
    {"Unreadable",
     [](const QString& folder) {
         const QString path = WriteBytes(folder + "/config.ini", Original);
         ::chmod(QFile::encodeName(path).constData(), 0600);
         return path;
     },
     true, QStringLiteral("没有读取文件的权限\n"), QStringLiteral("文件只读：没有写入它的权限\n")},
    // Planted by another account in a folder everyone may write.
    {"PlantedLink",
     [](const QString& folder) {
         const QString target = WriteBytes(folder + "/secret.ini", Original);
         const QString link = folder + "/config.ini";
         ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData());
         ::lchown(QFile::encodeName(link).constData(), testing::NobodyUid(), testing::NobodyGid());
         return link;
     },
     false, kLinkRefused, kLinkRefused},
};

class FileKind : public CommandLineTest, public ::testing::WithParamInterface<KindCase> {};

// The same status and reason as a save for each kind of file, so a script
// need not tell the two apart; the file is left as it was.
TEST_P(FileKind, ShowIsRefusedAsASaveIs)
{
    const KindCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for another account's files";
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    // Reachable by the other account, with the program.
    ASSERT_EQ(::chmod(QFile::encodeName(place.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder_->path()).constData(), 0755), 0);
    const QString path = c.make(place.path());
    const QFileInfo before(path);
    const QByteArray bytes = before.isFile() ? ReadBytes(path) : QByteArray();

    const auto run = [&](const QStringList& args) {
        const QStringList all = QStringList{QStringLiteral("--config"), path} + args;
        return c.asNobody ? RunAs(testing::NobodyUid(), testing::NobodyGid(), Executable(), all)
                          : RunCli(all);
    };
    const Outcome show = run({QStringLiteral("--show")});
    const Outcome json = run({QStringLiteral("--show"), QStringLiteral("--json")});
    const Outcome save = run({QStringLiteral("--center"), QStringLiteral("412,288")});

    for (const Outcome* shown : {&show, &json}) {
        EXPECT_EQ(shown->status, 1);
        EXPECT_EQ(QString::fromUtf8(shown->err), Unavailable + c.showReason);
        EXPECT_EQ(shown->out, QByteArray());
    }
    EXPECT_EQ(save.status, 1);
    EXPECT_EQ(QString::fromUtf8(save.err), Unavailable + c.saveReason);
    if (before.isFile()) {
        EXPECT_EQ(ReadBytes(path), bytes);
    }
    EXPECT_EQ(QFileInfo(path).exists(), before.exists());
}

INSTANTIATE_TEST_SUITE_P(Cli, FileKind, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file without a mark is in the locale's character set, as the save reads
// and writes it: a code-page-936 file shows its values as they are under the
// Chinese locale it was written in, in that locale's set, and JSON in UTF-8.
// Under a UTF-8 locale the same bytes are no text, and each shows as U+FFFD
// rather than as bytes no UTF-8 reader could take.
TEST_F(CommandLineTest, ValuesAreReadInTheLocalesCharacterSet)
{
    QTemporaryDir locales;
    ASSERT_TRUE(locales.isValid());
    const QProcessEnvironment chinese = ChineseLocale(locales);
    ASSERT_FALSE(chinese.isEmpty());
    // 中 in code page 936, where a threshold should be.
    const QByteArray file = "x0=412\r\ny0=288\r\naivalue=\xD6\xD0\r\n";
    WriteConfigFile(folder_->path(), file);
    const QString refused =
        QStringLiteral("配置文件config.ini中的aivalue项无效：'%1' is not a valid "
                       "floating point value.\n");

    const struct {
        QProcessEnvironment env;
        QByteArray value; // as printed in lines
        QString text;     // as UTF-8 in JSON and in the message
        const char* err;  // the message's character set
    } cases[] = {
        {chinese, "\xD6\xD0", QStringLiteral("中"), "GB18030"},
        {Headless(QStringLiteral("C.UTF-8")), "\xEF\xBF\xBD\xEF\xBF\xBD",
         QStringLiteral("\uFFFD\uFFFD"), "UTF-8"},
    };
    for (const auto& c : cases) {
        const Outcome lines = RunCli({QStringLiteral("--show")}, c.env);
        const Outcome json = RunCli({QStringLiteral("--show"), QStringLiteral("--json")}, c.env);
        const QByteArray message = QStringEncoder(c.err).encode(refused.arg(c.text));
        EXPECT_EQ(lines.status, 1) << c.err;
        EXPECT_EQ(lines.out, "x0=412\ny0=288\naivalue=" + c.value + '\n') << c.err;
        EXPECT_EQ(lines.err, message) << c.err;
        EXPECT_EQ(json.out, R"({"aivalue":")" + c.text.toUtf8() +
                                R"(","x0":"412","y0":"288"})"
                                "\n")
            << c.err;
        EXPECT_EQ(json.err, message) << c.err;
    }
    EXPECT_EQ(ConfigBytes(), file);
}

// Saves center into path in place in a child killed once the first new bytes
// are in the file, as a kill would leave it.
void KillSaveHalfWay(const std::string& path, const std::string& x0, const std::string& y0)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        UpdateOptions options;
        options.seams.afterFirstWrite = [](const FileReservation&) { ::raise(SIGKILL); };
        RecordingSink sink;
        const KeyValue pairs[] = {{"x0", x0}, {"y0", y0}};
        UpdateKeys(path, pairs, sink, options);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// What keeps the rollback from running for a while.
struct KeptCase {
    const char* name;
    // Keeps the file from a save; false when that cannot be done here.
    std::function<bool(const std::string& folder, const std::string& path)> keep;
    // Lets it go again.
    std::function<void(const std::string& folder, const std::string& path)> letGo;
    // Why, as the note says it; the holder's pid for %1.
    QString reason;
};

pid_t gHolder = -1;

const KeptCase kKeptCases[] = {
    {"HeldOpenByAProgram",
     [](const std::string&, const std::string& path) {
         gHolder = ::fork();
         if (gHolder == 0) {
             ::execl("/bin/sh", "sh", "-c", "exec 3<\"$0\" && exec sleep 600", path.c_str(),
                     nullptr);
             ::_exit(127);
         }
         // Held once the shell has become sleep.
         const QString comm = QStringLiteral("/proc/%1/comm").arg(gHolder);
         for (const QDeadlineTimer deadline(testing::kPatienceMs); !deadline.hasExpired();
              QThread::msleep(5)) {
             QFile file(comm);
             if (file.open(QIODevice::ReadOnly) && file.readAll() == "sleep\n")
                 return true;
         }
         return false;
     },
     [](const std::string&, const std::string&) {
         ::kill(gHolder, SIGKILL);
         ::waitpid(gHolder, nullptr, 0);
     },
     QStringLiteral("文件正被其他程序使用：sleep（进程 %1）")},
    {"ReadOnlyFile",
     [](const std::string&, const std::string& path) { return ::chmod(path.c_str(), 0444) == 0; },
     [](const std::string&, const std::string& path) { ::chmod(path.c_str(), 0644); },
     QStringLiteral("文件只读：没有写入它的权限")},
    {"ReadOnlyFileSystem",
     [](const std::string& folder, const std::string&) {
         return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m") == 0;
     },
     [](const std::string& folder, const std::string&) {
         ::mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT, "size=1m");
     },
     QStringLiteral("文件所在的文件系统只读")},
};

class KeptFromRollBack : public CommandLineTest, public ::testing::WithParamInterface<KeptCase> {
protected:
    void SetUp() override
    {
        CommandLineTest::SetUp();
        ASSERT_TRUE(disk_.isValid());
        folder_ = QFile::encodeName(disk_.path()).toStdString();
        // A file system of its own, which one case makes read-only.
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            folder_.clear();
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root outside a restricted container)";
        }
    }
    void TearDown() override
    {
        if (!folder_.empty())
            ::umount2(folder_.c_str(), MNT_DETACH);
    }

    QTemporaryDir disk_;
    std::string folder_;
};

// A save killed half-way whose rollback cannot run yet: --show prints what
// it left, says that is what it is and why, and exits 1; once the file is
// free again, the next --show rolls it back and says so.
TEST_P(KeptFromRollBack, ShowSaysTheValuesAreAKilledSavesHalf)
{
    const KeptCase& c = GetParam();
    const QByteArray before = "x0=799\r\ny0=599\r\naivalue=0.95\r\n";
    const QString config = disk_.filePath(QStringLiteral("config.ini"));
    WriteBytes(config, before);
    const std::string path = QFile::encodeName(config).toStdString();
    // A second name: the save can only go in place.
    ASSERT_EQ(::link(path.c_str(), (folder_ + "/other.ini").c_str()), 0);
    KillSaveHalfWay(path, "123", "456");
    ASSERT_NE(ReadBytes(config), before);
    ASSERT_TRUE(c.keep(folder_, path));
    const QString note =
        QStringLiteral("文件里的值是上次中断的保存留下的，尚未能恢复保存前的内容：") +
        c.reason.arg(gHolder) + u'\n';

    const Outcome lines = RunCli({QStringLiteral("--show"), QStringLiteral("--config"), config});
    const Outcome json = RunCli(
        {QStringLiteral("--show"), QStringLiteral("--json"), QStringLiteral("--config"), config});
    const QByteArray left = ReadBytes(config);
    c.letGo(folder_, path);

    EXPECT_EQ(lines.status, 1);
    EXPECT_EQ(lines.out, "x0=123\ny0=456\naivalue=0.95\n");
    EXPECT_EQ(QString::fromUtf8(lines.err), note);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.out, R"({"aivalue":"0.95","x0":"123","y0":"456"})"
                        "\n");
    EXPECT_EQ(QString::fromUtf8(json.err), note);
    EXPECT_TRUE(left.startsWith("x0=123\r\ny0=456\r\n")) << left.toStdString();

    const Outcome after = RunCli({QStringLiteral("--show"), QStringLiteral("--config"), config});
    EXPECT_EQ(after.status, 0);
    EXPECT_EQ(after.out, "x0=799\ny0=599\naivalue=0.95\n");
    EXPECT_EQ(QString::fromUtf8(after.err), QStringLiteral("上次保存被中断，已恢复保存前的内容\n"));
    EXPECT_EQ(ReadBytes(config), before);
}

INSTANTIATE_TEST_SUITE_P(Cli, KeptFromRollBack, ::testing::ValuesIn(kKeptCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz
