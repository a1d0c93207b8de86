// What --show says of the file, beside what a save says of the same one.
#include "CliFixture.h"
#include "ProcessHelpers.h"

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {
namespace {

using namespace testing::clifixture;
using testing::WriteBytes;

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

} // namespace
} // namespace quenz
