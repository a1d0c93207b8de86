#include "ChildProcess.h"
#include "CliRows.h"
#include "CoreFiles.h"
#include "platform/NativePath.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace quenz {
namespace {

using testing::ChildOutcome;
using testing::FolderNames;
using testing::ReadFileBytes;
using testing::RunChild;
using testing::TemporaryFolder;
using testing::Wide;
using testing::WriteFileBytes;
using namespace testing::cli;

// Code page 936: "; 中心点" and "; 阈值 相机".
const std::string Gbk936Comment = "; \xD6\xD0\xD0\xC4\xB5\xE3";
const std::string Gbk936Comment2 = "; \xE3\xD0\xD6\xB5 \xCF\xE0\xBB\xFA";

// The executable copied into a fresh folder beside data\config.ini, as the
// consuming program's installation has it.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto built = ExecutableFolder() / QUENZ_CLI_FROM_TESTS;
        // A failed ASSERT in SetUp keeps the test body from running, so a missing build shows its
        // path here and not as a failed start later.
        ASSERT_TRUE(std::filesystem::exists(built)) << ShownPath(built);
        std::filesystem::copy_file(built, Executable());
        // The folder is there from the start but config.ini is not, so a test that writes none
        // runs the program without the file.
        std::filesystem::create_directory(folder_.path() / "data");
    }

    std::filesystem::path Executable() const { return folder_.path() / "quenzcalib-cli.exe"; }
    std::filesystem::path ConfigPath() const { return folder_.path() / "data" / "config.ini"; }
    // A missing file reads as the NoFile marker, so its absence can be compared like any other
    // content.
    std::string ConfigBytes() const
    {
        return std::filesystem::exists(ConfigPath()) ? ReadFileBytes(ConfigPath()) : NoFile;
    }
    void WriteConfig(const std::string& bytes) const
    {
        // The marker itself must not be written: such a row needs the file to be absent.
        if (bytes != NoFile)
            WriteFileBytes(ConfigPath(), bytes);
    }
    ChildOutcome RunCli(const std::vector<std::string>& args) const
    {
        return RunChild(Executable(), args);
    }

    // Made anew for each test and removed with the executable and the configuration when the
    // fixture is destroyed.
    TemporaryFolder folder_;
};

// One run of the program per row: the row holds the arguments, the file before, and the status,
// streams and file expected after.
class CliTableTest : public CliTest, public ::testing::WithParamInterface<CliCase> {};

// Every message, exit status and byte written as on Linux.
TEST_P(CliTableTest, StatusMessagesAndFileBytes)
{
    const CliCase& c = GetParam();
    WriteConfig(c.before);
    const ChildOutcome outcome = RunCli(c.args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, c.out);
    // For a row that starts without a file and expects no change, both sides are NoFile, so this
    // also shows that the run created none.
    EXPECT_EQ(ConfigBytes(), c.after == Unchanged ? c.before : c.after);
    // Nothing left beside it: no temporary file, no copy.
    if (c.before != NoFile) {
        EXPECT_EQ(FolderNames(folder_.path() / "data"), std::vector<std::string>{"config.ini"});
    }
}

// Names each test after its row, so a failure shows which row it was; gtest needs the names within
// one suite to be unique.
auto CaseName = [](const auto& info) { return std::string(info.param.name); };

// In the first row the line y0=300 ends in a bare line feed while others end in CR LF: the save
// writes CR LF throughout, turns 0.5 into 0.50 and leaves the code page 936 bytes alone. The
// message of a successful save is expected on standard error, with standard output empty. In the
// last row the byte order mark stays in front of the rewritten text.
INSTANTIATE_TEST_SUITE_P(
    Saves, CliTableTest,
    ::testing::ValuesIn(Joined(
        SaveRows(), {CliCase{"CodePage936Comments",
                             {"--threshold", "0.5"},
                             "[\xCF\xE0\xBB\xFA]\r\n" + Gbk936Comment + "\r\nx0=400\r\ny0=300\n" +
                                 Gbk936Comment2 + "\r\naivalue=0.95\r\n",
                             0,
                             ThresholdSaved,
                             {},
                             "[\xCF\xE0\xBB\xFA]\r\n" + Gbk936Comment + "\r\nx0=400\r\ny0=300\r\n" +
                                 Gbk936Comment2 + "\r\naivalue=0.50\r\n"},
                     // Bytes that mean nothing in code page 936 are the user's: kept.
                     CliCase{"CodePage936InvalidBytesKept",
                             Center412,
                             "; \xFF\x80\xFE\r\nx0=400\r\ny0=300\r\n",
                             0,
                             CenterSaved,
                             {},
                             "; \xFF\x80\xFE\r\nx0=412\r\ny0=288\r\n"},
                     CliCase{"Utf8MarkWithChineseComment",
                             Center412,
                             "\xEF\xBB\xBF; 中心点\nx0=400\ny0=300\naivalue=0.95\n",
                             0,
                             CenterSaved,
                             {},
                             "\xEF\xBB\xBF; 中心点\r\nx0=412\r\ny0=288\r\naivalue=0.95\r\n"}})),
    CaseName);

INSTANTIATE_TEST_SUITE_P(Refusals, CliTableTest, ::testing::ValuesIn(RefusalRows()), CaseName);

INSTANTIATE_TEST_SUITE_P(FileProblems, CliTableTest, ::testing::ValuesIn(FileProblemRows()),
                         CaseName);

// The values go to standard output even when they are refused; the complaint goes to standard
// error and the status is 1. Lines of output end in a bare line feed although the file has CR LF.
// In the JSON row the keys come sorted by name, aivalue before x0, not in the order of the file.
INSTANTIATE_TEST_SUITE_P(
    Show, CliTableTest,
    ::testing::ValuesIn(
        Joined(ShowRows(),
               {// Values in code page 936 reach standard output as UTF-8 text; being
                // no center, they are said to be refused too.
                CliCase{"CodePage936Value",
                        {"--show"},
                        Gbk936Comment + "\r\nx0=\xD6\xD0\xD0\xC4\r\ny0=288\r\naivalue=0.90\r\n",
                        1,
                        "配置文件config.ini中的x0,y0项无效：当前中心点数据格式错误!\n",
                        "x0=中心\ny0=288\naivalue=0.90\n"},
                CliCase{"JsonCodePage936Value",
                        {"--show", "--json"},
                        "x0=\xD6\xD0\r\ny0=288\r\naivalue=0.90\r\n",
                        1,
                        "配置文件config.ini中的x0,y0项无效：当前中心点数据格式错误!\n",
                        R"({"aivalue":"0.90","x0":"中","y0":"288"})"
                        "\n"}})),
    CaseName);

// The argument goes from UTF-8 through Wide into CreateProcessW and has to come back unchanged in
// the message. Status 2 marks a usage error, apart from the 1 of a refused value or file.
INSTANTIATE_TEST_SUITE_P(
    UsageErrors, CliTableTest,
    ::testing::ValuesIn(Joined(
        UsageErrorRows(),
        {// A Chinese argument arrives whole, through the wide command line.
         CliCase{"ChineseArgument", {"中心"}, Original, 2, Usage("Unexpected argument '中心'.")}})),
    CaseName);

// A file another Windows program holds open: with no sharing, or sharing
// only reading, the file is in use.
class HeldFileTest : public CliTest, public ::testing::WithParamInterface<DWORD> {};

// The parameter is the share mode of the handle the test holds. Mode 0 shuts out readers and
// writers alike, FILE_SHARE_READ only writers; the program has to give the same message for both.
TEST_P(HeldFileTest, FileHeldByAnotherProgramIsInUse)
{
    WriteConfig(Original);
    // Held by the test's own process. With null security attributes the handle is not inherited,
    // so the child meets it as another program's and closing it here really lets the file go.
    const HANDLE held = ::CreateFileW(ConfigPath().c_str(), GENERIC_READ, GetParam(), nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ChildOutcome outcome = RunCli({"--center", "412,288", "--threshold", "0.5"});
    ::CloseHandle(held);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, Unavailable + "文件正被其他程序使用\n");
    EXPECT_EQ(ConfigBytes(), Original);
    EXPECT_EQ(FolderNames(folder_.path() / "data"), std::vector<std::string>{"config.ini"});

    // Let go, the same save goes through.
    const ChildOutcome after = RunCli({"--center", "412,288"});
    // Without --threshold this save changes the center alone, and aivalue stays 0.95.
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(ConfigBytes(), "x0=412\r\ny0=288\r\naivalue=0.95\r\n");
}

INSTANTIATE_TEST_SUITE_P(ShareModes, HeldFileTest,
                         ::testing::Values(DWORD(0), DWORD(FILE_SHARE_READ)), [](const auto& info) {
                             return info.param == 0 ? std::string("ShareNone")
                                                    : std::string("ShareReadOnly");
                         });

// The file can be read but not written, which must be told apart from one in use. A read-only mark
// can hinder deletion, so it is taken off before the fixture clears its folder.
TEST_F(CliTest, ReadOnlyFileIsUnavailable)
{
    WriteConfig(Original);
    ASSERT_TRUE(::SetFileAttributesW(ConfigPath().c_str(), FILE_ATTRIBUTE_READONLY));
    const ChildOutcome outcome = RunCli(Center412);
    ::SetFileAttributesW(ConfigPath().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, Unavailable + "文件只读：没有写入它的权限\n");
    EXPECT_EQ(ConfigBytes(), Original);
}

TEST_F(CliTest, FolderInPlaceOfTheFileIsUnavailable)
{
    // A folder cannot be read back through ConfigBytes, so the checks below ask the file system
    // instead: it must still be a folder, with no temporary file left inside.
    std::filesystem::create_directory(ConfigPath());
    const ChildOutcome outcome = RunCli(Center412);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, Unavailable + "这不是普通文件\n");
    EXPECT_TRUE(std::filesystem::is_directory(ConfigPath()));
    EXPECT_TRUE(std::filesystem::is_empty(ConfigPath()));
}

// A hidden file stays hidden: the replacement is created with its marks.
TEST_F(CliTest, SaveKeepsTheFilesAttributes)
{
    WriteConfig(Original);
    ASSERT_TRUE(
        ::SetFileAttributesW(ConfigPath().c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    const ChildOutcome outcome = RunCli(Center412);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ConfigBytes(), "x0=412\r\ny0=288\r\naivalue=0.95\r\n");
    const DWORD attributes = ::GetFileAttributesW(ConfigPath().c_str());
    // Only the hidden mark is checked, since Windows sets the archive mark by itself on a file
    // that is written.
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    ::SetFileAttributesW(ConfigPath().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A second name for the file sees the new content: it is rewritten in
// place, and no copy is left once the save is done.
TEST_F(CliTest, HardLinkedFileIsRewrittenInPlace)
{
    WriteConfig(Original);
    // The link lies outside data, so the listing of that folder below shows only what the save
    // left there.
    const auto other = folder_.path() / "other.ini";
    ASSERT_TRUE(::CreateHardLinkW(other.c_str(), ConfigPath().c_str(), nullptr));
    const ChildOutcome outcome = RunCli(Center412);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ConfigBytes(), "x0=412\r\ny0=288\r\naivalue=0.95\r\n");
    // Had a new file been moved over config.ini, this name would still lead to the old content.
    EXPECT_EQ(ReadFileBytes(other), ConfigBytes());
    EXPECT_EQ(FolderNames(folder_.path() / "data"), std::vector<std::string>{"config.ini"});
}

TEST_F(CliTest, LeftoverTemporaryFilesAreRemovedBySave)
{
    WriteConfig(Original);
    // Both names share their beginning and their ending, yet only the first may go: matching those
    // two parts alone would also delete the second file, which has to survive the save.
    WriteFileBytes(folder_.path() / "data" / ".config.ini.quenz-1x9z.tmp", "x0=1\r\n");
    WriteFileBytes(folder_.path() / "data" / ".config.ini.quenz-KEEP.tmp", "mine");
    const ChildOutcome outcome = RunCli(Center412);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(FolderNames(folder_.path() / "data"),
              (std::vector<std::string>{".config.ini.quenz-KEEP.tmp", "config.ini"}));
}

// A copy the tool cannot judge (no journal: kept for the user, or left by an
// older version) is never put back or overwritten, and every save names it:
// one in place, which needs its name, writes nothing; one that moves a new
// file over the old goes on.
TEST_F(CliTest, LeftoverCopyIsReportedAndKept)
{
    WriteConfig(Original);
    const auto copy = folder_.path() / "data" / ".config.ini.quenz-backup";
    WriteFileBytes(copy, "x0=1\r\n");
    // Expected first on standard error in both runs below, whether the save is refused or goes
    // through.
    const std::string told =
        ShownPath(copy) + " 里是一次中断的保存之前的内容，未动它；不再需要时请删除\n";
    const auto other = folder_.path() / "other.ini";
    // The second link forces the save to rewrite in place, the way that needs the name the
    // leftover copy occupies.
    ASSERT_TRUE(::CreateHardLinkW(other.c_str(), ConfigPath().c_str(), nullptr));

    const ChildOutcome inPlace = RunCli(Center412);
    EXPECT_EQ(inPlace.status, 1);
    EXPECT_EQ(inPlace.err, told + Unavailable + "上次中断的保存留下的副本还在：" + ShownPath(copy) +
                               "，处理它之后才能保存\n");
    EXPECT_EQ(ConfigBytes(), Original);
    // With one link left, the same arguments now replace the file by a move, which does not need
    // the copy's name.
    std::filesystem::remove(other);
    const ChildOutcome byMove = RunCli(Center412);
    EXPECT_EQ(byMove.status, 0);
    EXPECT_EQ(byMove.err, told + CenterSaved);
    EXPECT_EQ(ConfigBytes(), "x0=412\r\ny0=288\r\naivalue=0.95\r\n");
    // Neither the refused save nor the successful one may have touched the copy.
    EXPECT_EQ(ReadFileBytes(copy), "x0=1\r\n");
}

// The user's decimal symbol from the regional settings, as the
// International key of the user's registry holds a change of it.
class DecimalSymbolTest : public CliTest {
protected:
    // Remembers the user's symbol and sets a comma. This has to be done before RunCli, as the
    // child reads the setting for itself.
    void SetUp() override
    {
        CliTest::SetUp();
        ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\International", 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, &key_),
                  ERROR_SUCCESS);
        wchar_t value[16] = {};
        // Counted in bytes, not characters: 32 for the 16 wide characters.
        DWORD size = sizeof value;
        hadValue_ = ::RegQueryValueExW(key_, L"sDecimal", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
        if (hadValue_)
            old_ = value;
        SetDecimal(L",");
    }
    // The setting belongs to the user running the tests and outlives the process, so it is written
    // back, or deleted if there was none before.
    void TearDown() override
    {
        if (hadValue_)
            SetDecimal(old_);
        else
            ::RegDeleteValueW(key_, L"sDecimal");
        ::RegCloseKey(key_);
    }
    // The size is in bytes and includes the terminating null: a single comma gives (1 + 1) * 2 =
    // 4.
    void SetDecimal(const std::wstring& symbol)
    {
        ::RegSetValueExW(key_, L"sDecimal", 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(symbol.c_str()),
                         DWORD((symbol.size() + 1) * sizeof(wchar_t)));
    }

    HKEY key_ = nullptr;
    // Tells an absent value from one that was set, so that TearDown does not leave a value where
    // none was.
    bool hadValue_ = false;
    std::wstring old_;
};

TEST_F(DecimalSymbolTest, ThresholdReadAndWrittenWithTheUsersSymbol)
{
    WriteConfig(Original);
    const ChildOutcome comma = RunCli({"--threshold", "0,876"});
    EXPECT_EQ(comma.status, 0) << comma.err;
    // The file's value had ".": the save says it wrote the user's ",".
    EXPECT_EQ(comma.err,
              ThresholdSaved + "注意：按区域设置 zh-CN 用小数点“,”保存，文件原来用“.”\n");
    EXPECT_EQ(ConfigBytes(), "x0=400\r\ny0=300\r\naivalue=0,88\r\n");

    const ChildOutcome point = RunCli({"--threshold", "0.9"});
    EXPECT_EQ(point.status, 1);
    EXPECT_EQ(point.err, "'0.9' is not a valid floating point value.\n");
}

} // namespace
} // namespace quenz
