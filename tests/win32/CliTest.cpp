#include "ChildProcess.h"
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

const std::string NoFile = "<no file>";
const std::string Unchanged = "<unchanged>";
const std::string Original = "x0=400\r\ny0=300\r\naivalue=0.95\r\n";

const std::string CenterSaved = "中心点已保存!\n";
const std::string CenterFormat = "当前中心点数据格式错误!\n";
const std::string ThresholdSaved = "返回阈值已保存!\n";
const std::string ThresholdRange = "无法保存，返回阈值必须是大于0且小于1，最多两位小数，请检查!\n";
const std::string Unavailable = "配置文件config.ini不存在或者正在被使用\n";
const std::string NoMapping =
    "No mapping for the Unicode character exists in the target multi-byte code page.\n";
const std::vector<std::string> Center412 = {"--center", "412,288"};

std::string Usage(const std::string& error)
{
    return "quenzcalib-cli: " + error + "\nTry 'quenzcalib-cli --help'.\n";
}

std::string Utf16LE(std::string_view ascii)
{
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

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
        ASSERT_TRUE(std::filesystem::exists(built)) << ShownPath(built);
        std::filesystem::copy_file(built, Executable());
        std::filesystem::create_directory(folder_.path() / "data");
    }

    std::filesystem::path Executable() const { return folder_.path() / "quenzcalib-cli.exe"; }
    std::filesystem::path ConfigPath() const { return folder_.path() / "data" / "config.ini"; }
    std::string ConfigBytes() const
    {
        return std::filesystem::exists(ConfigPath()) ? ReadFileBytes(ConfigPath()) : NoFile;
    }
    void WriteConfig(const std::string& bytes) const
    {
        if (bytes != NoFile)
            WriteFileBytes(ConfigPath(), bytes);
    }
    ChildOutcome RunCli(const std::vector<std::string>& args) const
    {
        return RunChild(Executable(), args);
    }

    TemporaryFolder folder_;
};

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::string before; // data\config.ini beside the executable, or NoFile
    int status;
    std::string err;
    std::string out = {};
    std::string after = Unchanged;
};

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
    EXPECT_EQ(ConfigBytes(), c.after == Unchanged ? c.before : c.after);
    // Nothing left beside it: no temporary file, no copy.
    if (c.before != NoFile) {
        EXPECT_EQ(FolderNames(folder_.path() / "data"), std::vector<std::string>{"config.ini"});
    }
}

auto CaseName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(
    Saves, CliTableTest,
    ::testing::Values(
        CliCase{"Center",
                Center412,
                Original,
                0,
                CenterSaved,
                {},
                "x0=412\r\ny0=288\r\naivalue=0.95\r\n"},
        CliCase{"CenterWithEquals",
                {"--center=10,20"},
                Original,
                0,
                CenterSaved,
                {},
                "x0=10\r\ny0=20\r\naivalue=0.95\r\n"},
        CliCase{"ThresholdRounded",
                {"--threshold", "0.876"},
                Original,
                0,
                ThresholdSaved,
                {},
                "x0=400\r\ny0=300\r\naivalue=0.88\r\n"},
        CliCase{"BothInTheOrderGiven",
                {"--threshold", "0.9", "--center", "412,288"},
                Original,
                0,
                ThresholdSaved + CenterSaved,
                {},
                "x0=412\r\ny0=288\r\naivalue=0.90\r\n"},
        // Lone LF, lone CR and a last line without an end: only the key lines
        // change, and every line ends in CR LF.
        CliCase{"OnlyKeyLinesChange",
                Center412,
                "[cam]\nmaxx0=9\n  x0 = 400\r;see y0\ny0=300\r\naivalue=0.95",
                0,
                CenterSaved,
                {},
                "[cam]\r\nmaxx0=9\r\nx0=412\r\n;see y0\r\ny0=288\r\naivalue=0.95\r\n"},
        CliCase{"CodePage936Comments",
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
                "\xEF\xBB\xBF; 中心点\r\nx0=412\r\ny0=288\r\naivalue=0.95\r\n"},
        CliCase{"Utf16File",
                Center412,
                Utf16LE("x0=400\r\ny0=300\naivalue=0.95\r\n"),
                0,
                CenterSaved,
                {},
                Utf16LE("x0=412\r\ny0=288\r\naivalue=0.95\r\n")}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Refusals, CliTableTest,
    ::testing::Values(CliCase{"CenterOnePiece", {"--center", "400"}, Original, 1, CenterFormat},
                      CliCase{"CenterOutsideThePicture",
                              {"--center", "800,0"},
                              Original,
                              1,
                              "当前中心点超出图片范围!\n"},
                      CliCase{"ThresholdOne", {"--threshold", "1"}, Original, 1, ThresholdRange},
                      // A text that is no number is refused like any other value.
                      CliCase{"ThresholdNotANumber",
                              {"--threshold", "abc"},
                              Original,
                              1,
                              "'abc' is not a valid floating point value.\n"},
                      CliCase{"ThresholdOtherDecimalSymbol",
                              {"--threshold", "0,9"},
                              Original,
                              1,
                              "'0,9' is not a valid floating point value.\n"},
                      CliCase{"RefusedThresholdKeepsCenter",
                              {"--center", "412,288", "--threshold", "1"},
                              Original,
                              1,
                              ThresholdRange}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    FileProblems, CliTableTest,
    ::testing::Values(CliCase{"MissingFile", Center412, NoFile, 1, Unavailable + "文件不存在\n"},
                      CliCase{"MissingKey",
                              {"--threshold", "0.5"},
                              "x0=400\r\ny0=300\r\n",
                              1,
                              "配置文件config.ini中没有找到aivalue项，未保存!\n"},
                      CliCase{"MissingCenterKeys", Center412, "aivalue=0.95\r\n", 1,
                              "配置文件config.ini中没有找到x0,y0项，未保存!\n"},
                      // Partly applied: said by the status and the last line.
                      CliCase{"MissingKeyOfSecondSave",
                              {"--center", "1,2", "--threshold", "0.5"},
                              "x0=400\r\ny0=300\r\n",
                              4,
                              CenterSaved + "配置文件config.ini中没有找到aivalue项，未保存!\n" +
                                  "quenzcalib-cli: partly applied: --center was saved, "
                                  "--threshold was not.\n",
                              {},
                              "x0=1\r\ny0=2\r\n"},
                      CliCase{"InvalidUtf8AfterMark", Center412,
                              "\xEF\xBB\xBFx0=400\r\ny0=\xFF\r\n", 3, NoMapping}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Show, CliTableTest,
    ::testing::Values(
        CliCase{"Lines", {"--show"}, Original, 0, "", "x0=400\ny0=300\naivalue=0.95\n"},
        CliCase{"WithoutAivalue",
                {"--show"},
                "x0=400\r\ny0=300\r\n",
                1,
                "配置文件config.ini中没有找到aivalue项\n",
                "x0=400\ny0=300\n"},
        CliCase{"Json",
                {"--show", "--json"},
                Original,
                0,
                "",
                R"({"aivalue":"0.95","x0":"400","y0":"300"})"
                "\n"},
        CliCase{"JsonWithoutX0",
                {"--json", "--show"},
                "y0=300\r\naivalue=0.95\r\n",
                1,
                "配置文件config.ini中没有找到x0项\n",
                R"({"aivalue":"0.95","x0":null,"y0":"300"})"
                "\n"},
        // Values in code page 936 reach standard output as UTF-8 text; being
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
                "\n"},
        CliCase{"Utf16File",
                {"--show"},
                Utf16LE("x0=412\r\ny0=288\r\naivalue=0.90\r\n"),
                0,
                "",
                "x0=412\ny0=288\naivalue=0.90\n"},
        CliCase{"MissingFile", {"--show"}, NoFile, 1, Unavailable, ""},
        CliCase{"JsonMissingFile", {"--show", "--json"}, NoFile, 1, Unavailable, ""},
        CliCase{"AfterSave",
                {"--center", "1,2", "--show"},
                Original,
                0,
                CenterSaved,
                "x0=1\ny0=2\naivalue=0.95\n",
                "x0=1\r\ny0=2\r\naivalue=0.95\r\n"}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    UsageErrors, CliTableTest,
    ::testing::Values(
        CliCase{"NoArguments",
                {},
                Original,
                2,
                Usage("Nothing to do: give --center, --threshold or --show.")},
        CliCase{"UnknownOption",
                {"--centre", "412,288"},
                Original,
                2,
                Usage("Unknown option 'centre'.")},
        CliCase{"CenterTwice",
                {"--center", "1,2", "--center=3,4"},
                Original,
                2,
                Usage("Option '--center' given more than once.")},
        CliCase{"JsonWithoutShow",
                {"--json", "--center", "1,2"},
                Original,
                2,
                Usage("Option '--json' needs '--show'.")},
        // A Chinese argument arrives whole, through the wide command line.
        CliCase{"ChineseArgument", {"中心"}, Original, 2, Usage("Unexpected argument '中心'.")},
        CliCase{"Version", {"--version"}, Original, 0, "", "quenzcalib-cli 1.0\n"}),
    CaseName);

// A file another Windows program holds open: with no sharing, or sharing
// only reading, the file is in use.
class HeldFileTest : public CliTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(HeldFileTest, FileHeldByAnotherProgramIsInUse)
{
    WriteConfig(Original);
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
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(ConfigBytes(), "x0=412\r\ny0=288\r\naivalue=0.95\r\n");
}

INSTANTIATE_TEST_SUITE_P(ShareModes, HeldFileTest,
                         ::testing::Values(DWORD(0), DWORD(FILE_SHARE_READ)), [](const auto& info) {
                             return info.param == 0 ? std::string("ShareNone")
                                                    : std::string("ShareReadOnly");
                         });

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
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    ::SetFileAttributesW(ConfigPath().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A second name for the file sees the new content: it is rewritten in
// place, and no copy is left once the save is done.
TEST_F(CliTest, HardLinkedFileIsRewrittenInPlace)
{
    WriteConfig(Original);
    const auto other = folder_.path() / "other.ini";
    ASSERT_TRUE(::CreateHardLinkW(other.c_str(), ConfigPath().c_str(), nullptr));
    const ChildOutcome outcome = RunCli(Center412);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ConfigBytes(), "x0=412\r\ny0=288\r\naivalue=0.95\r\n");
    EXPECT_EQ(ReadFileBytes(other), ConfigBytes());
    EXPECT_EQ(FolderNames(folder_.path() / "data"), std::vector<std::string>{"config.ini"});
}

TEST_F(CliTest, LeftoverTemporaryFilesAreRemovedBySave)
{
    WriteConfig(Original);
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
    const std::string told =
        ShownPath(copy) + " 里是一次中断的保存之前的内容，未动它；不再需要时请删除\n";
    const auto other = folder_.path() / "other.ini";
    ASSERT_TRUE(::CreateHardLinkW(other.c_str(), ConfigPath().c_str(), nullptr));

    const ChildOutcome inPlace = RunCli(Center412);
    EXPECT_EQ(inPlace.status, 1);
    EXPECT_EQ(inPlace.err, told + Unavailable + "上次中断的保存留下的副本还在：" + ShownPath(copy) +
                               "，处理它之后才能保存\n");
    EXPECT_EQ(ConfigBytes(), Original);
    std::filesystem::remove(other);
    const ChildOutcome byMove = RunCli(Center412);
    EXPECT_EQ(byMove.status, 0);
    EXPECT_EQ(byMove.err, told + CenterSaved);
    EXPECT_EQ(ConfigBytes(), "x0=412\r\ny0=288\r\naivalue=0.95\r\n");
    EXPECT_EQ(ReadFileBytes(copy), "x0=1\r\n");
}

// The user's decimal symbol from the regional settings, as the
// International key of the user's registry holds a change of it.
class DecimalSymbolTest : public CliTest {
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\International", 0,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, &key_),
                  ERROR_SUCCESS);
        wchar_t value[16] = {};
        DWORD size = sizeof value;
        hadValue_ = ::RegQueryValueExW(key_, L"sDecimal", nullptr, nullptr,
                                       reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
        if (hadValue_)
            old_ = value;
        SetDecimal(L",");
    }
    void TearDown() override
    {
        if (hadValue_)
            SetDecimal(old_);
        else
            ::RegDeleteValueW(key_, L"sDecimal");
        ::RegCloseKey(key_);
    }
    void SetDecimal(const std::wstring& symbol)
    {
        ::RegSetValueExW(key_, L"sDecimal", 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(symbol.c_str()),
                         DWORD((symbol.size() + 1) * sizeof(wchar_t)));
    }

    HKEY key_ = nullptr;
    bool hadValue_ = false;
    std::wstring old_;
};

TEST_F(DecimalSymbolTest, ThresholdReadAndWrittenWithTheUsersSymbol)
{
    WriteConfig(Original);
    const ChildOutcome comma = RunCli({"--threshold", "0,876"});
    EXPECT_EQ(comma.status, 0) << comma.err;
    EXPECT_EQ(comma.err, ThresholdSaved);
    EXPECT_EQ(ConfigBytes(), "x0=400\r\ny0=300\r\naivalue=0,88\r\n");

    const ChildOutcome point = RunCli({"--threshold", "0.9"});
    EXPECT_EQ(point.status, 1);
    EXPECT_EQ(point.err, "'0.9' is not a valid floating point value.\n");
}

} // namespace
} // namespace quenz
