/*
 * Checks the platform layer against the running Windows: charset conversion, the decimal symbol,
 * path forms, arguments, error texts, console output and file reading. Where the result depends on
 * the machine, the expected value comes from a direct system call; elsewhere it is a fixed string.
 * Two tests are driven by tables: one encodes text and decodes it back, the other makes a path
 * full and passes that result on to both the system form and the shown form. The tests share no
 * changing state, and those that write files do so in a temporary folder of their own. The process
 * has to run with ANSI code page 936 and as win32_tests.exe, or some expectations fail.
 */
#include "ChildProcess.h"
#include "CoreFiles.h"
#include "platform/Arguments.h"
#include "platform/Charset.h"
#include "platform/Console.h"
#include "platform/DecimalSymbol.h"
#include "platform/ErrorReport.h"
#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/QuietRead.h"
#include "platform/win32/PathForms.h"
#include "platform/win32/Win32ErrorText.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <windows.h>

namespace quenz {
namespace {

using testing::FolderNames;
using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

// The suite runs as Chinese Windows does: code page 936.
TEST(Win32Charset, LocaleCharsetIsTheAnsiCodePage)
{
    // The first check ties the name to whatever code page the process has; the second pins that
    // page to 936, so a run under another one fails here rather than in some less obvious place.
    EXPECT_EQ(LocaleCharset(), "CP" + std::to_string(::GetACP()));
    EXPECT_EQ(LocaleCharset(), "CP936");
    EXPECT_TRUE(IsUtf8Charset("CP65001"));
    EXPECT_TRUE(IsUtf8Charset("utf-8"));
    EXPECT_FALSE(IsUtf8Charset("CP936"));
}

// One row of the encoding table. Since empty bytes stand for a refusal, a row cannot express an
// empty text that encodes to nothing.
struct EncodeCase {
    const char* name;
    std::string text;
    std::string charset;
    std::string bytes; // empty: no mapping
};

class Win32EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Win32EncodeTest, EncodesOrRefuses)
{
    const EncodeCase& c = GetParam();
    // A refusal has to arrive as a PlatformError with the no-mapping text. A call that returns
    // normally reaches ADD_FAILURE, so a silent substitution cannot pass.
    if (c.bytes.empty()) {
        try {
            EncodeInCharset(c.text, c.charset);
            ADD_FAILURE() << "encoded";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.text(), kNoMappingText);
        }
    } else {
        EXPECT_EQ(EncodeInCharset(c.text, c.charset), c.bytes);
        // Decoding the expected bytes has to give the text back, so a row that encodes has to be
        // lossless in both directions.
        EXPECT_EQ(DecodeFromCharset(c.bytes, c.charset), c.text);
    }
}

// In code page 936 each of the three Chinese characters takes two bytes: D6 D0, D0 C4, B5 E3. The
// bytes ED A0 80 would be the surrogate U+D800 standing alone, which is no character, so that row
// expects a refusal as the emoji does.
INSTANTIATE_TEST_SUITE_P(
    Cases, Win32EncodeTest,
    ::testing::Values(EncodeCase{"Ascii", "x0=412", "CP936", "x0=412"},
                      EncodeCase{"Chinese", "中心点", "CP936", "\xD6\xD0\xD0\xC4\xB5\xE3"},
                      EncodeCase{"EuroIn1252", "€", "CP1252", "\x80"},
                      // Best fit would write "A": a value must not change.
                      EncodeCase{"NoBestFit", "Ā", "CP1252", ""},
                      EncodeCase{"Emoji", "x0=\xF0\x9F\x98\x80", "CP936", ""},
                      EncodeCase{"LoneSurrogateUtf8", "\xED\xA0\x80", "CP936", ""},
                      EncodeCase{"Utf8", "中", "CP65001", "中"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Win32Charset, MeaninglessBytesShowAsReplacementCharacters)
{
    // The literal is split because a hex escape takes in every hex digit after it: "\xFFa" would
    // be one escape. EF BF BD is U+FFFD in UTF-8; it replaces the FF alone, and the "a" after it
    // survives.
    EXPECT_EQ(DecodeFromCharset("\xD6\xD0\xFF"
                                "a",
                                "CP936"),
              "中\xEF\xBF\xBD"
              "a");
    // D6 opens a two-byte character whose second byte is absent at the end of the input; it gives
    // one replacement character instead of being dropped.
    EXPECT_EQ(DecodeFromCharset("x\xD6", "CP936"), "x\xEF\xBF\xBD");
}

TEST(Win32DecimalSymbol, IsTheLocalesSymbol)
{
    wchar_t symbol[8] = {};
    // The count returned includes the terminating null, so more than 1 means that at least one
    // character of the symbol was written.
    ASSERT_GT(::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, symbol, 8), 1);
    EXPECT_EQ(ReadDecimalSymbol(), char32_t(symbol[0]));
}

TEST(Win32NativePath, ExecutableFolderHoldsThisProgram)
{
    EXPECT_TRUE(std::filesystem::exists(ExecutableFolder() / "win32_tests.exe"));
    // The path goes from UTF-8 to the native wide form and back, with characters outside ASCII to
    // show that neither step loses them.
    const std::filesystem::path chinese = PathFromArgument("C:\\数据\\config.ini");
    EXPECT_EQ(chinese.native(), L"C:\\数据\\config.ini");
    EXPECT_EQ(ShownPath(chinese), "C:\\数据\\config.ini");
}

// One path and its three expected forms. The system and shown forms are both made from the full
// path, not from the given one.
struct PathFormCase {
    const char* name;
    std::wstring given;
    std::wstring full;   // FullPathName
    std::wstring system; // SystemName of that
    std::string shown;   // ShownPath of that

    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of a
    // dump of its bytes.
    friend void PrintTo(const PathFormCase& c, std::ostream* out) { *out << c.name; }
};

// A name of length characters in C:\, and as it is shown.
std::wstring DriveName(std::size_t length)
{
    return L"C:\\" + std::wstring(length - 3, L'a');
}
std::string ShownDriveName(std::size_t length)
{
    return "C:\\" + std::string(length - 3, 'a');
}

class Win32PathFormTest : public ::testing::TestWithParam<PathFormCase> {};

TEST_P(Win32PathFormTest, FullForTheSystemAndShown)
{
    const PathFormCase& c = GetParam();
    const std::filesystem::path full = FullPathName(c.given);
    EXPECT_EQ(full.native(), c.full);
    EXPECT_EQ(SystemName(full), c.system);
    EXPECT_EQ(ShownPath(full), c.shown);
}

// 301 characters, already past MAX_PATH, so whatever share it is appended to gives a long path.
const std::wstring kLong = L"\\" + std::wstring(300, L'b');

INSTANTIATE_TEST_SUITE_P(
    Forms, Win32PathFormTest,
    ::testing::Values(
        PathFormCase{"Share", L"\\\\fileserver\\share\\data\\config.ini",
                     L"\\\\fileserver\\share\\data\\config.ini",
                     L"\\\\fileserver\\share\\data\\config.ini",
                     "\\\\fileserver\\share\\data\\config.ini"},
        PathFormCase{"ShareWithSlashes", L"//fileserver/share/data/config.ini",
                     L"\\\\fileserver\\share\\data\\config.ini",
                     L"\\\\fileserver\\share\\data\\config.ini",
                     "\\\\fileserver\\share\\data\\config.ini"},
        // A share's root is as far up as .. goes.
        PathFormCase{"ShareAboveItsRoot", L"\\\\fileserver\\share\\..\\data\\.\\config.ini",
                     L"\\\\fileserver\\share\\data\\config.ini",
                     L"\\\\fileserver\\share\\data\\config.ini",
                     "\\\\fileserver\\share\\data\\config.ini"},
        PathFormCase{"ExtendedShare", L"\\\\?\\UNC\\fileserver\\share\\data\\config.ini",
                     L"\\\\?\\UNC\\fileserver\\share\\data\\config.ini",
                     L"\\\\?\\UNC\\fileserver\\share\\data\\config.ini",
                     "\\\\fileserver\\share\\data\\config.ini"},
        // Taken as it is: the system reads . and .. in it as names.
        PathFormCase{"ExtendedDrive", L"\\\\?\\C:\\data\\..\\config.ini",
                     L"\\\\?\\C:\\data\\..\\config.ini", L"\\\\?\\C:\\data\\..\\config.ini",
                     "C:\\data\\..\\config.ini"},
        PathFormCase{"Drive", L"C:\\data\\..\\data\\config.ini", L"C:\\data\\config.ini",
                     L"C:\\data\\config.ini", "C:\\data\\config.ini"},
        PathFormCase{"Device", L"\\\\.\\pipe\\config", L"\\\\.\\pipe\\config",
                     L"\\\\.\\pipe\\config", "\\\\.\\pipe\\config"},
        PathFormCase{"LongestPlain", DriveName(MAX_PATH - 1), DriveName(MAX_PATH - 1),
                     DriveName(MAX_PATH - 1), ShownDriveName(MAX_PATH - 1)},
        PathFormCase{"LongDrive", DriveName(MAX_PATH), DriveName(MAX_PATH),
                     L"\\\\?\\" + DriveName(MAX_PATH), ShownDriveName(MAX_PATH)},
        PathFormCase{"LongExtendedDrive", L"\\\\?\\" + DriveName(MAX_PATH),
                     L"\\\\?\\" + DriveName(MAX_PATH), L"\\\\?\\" + DriveName(MAX_PATH),
                     ShownDriveName(MAX_PATH)},
        PathFormCase{"LongShare", L"\\\\fileserver\\share" + kLong,
                     L"\\\\fileserver\\share" + kLong, L"\\\\?\\UNC\\fileserver\\share" + kLong,
                     "\\\\fileserver\\share\\" + std::string(300, 'b')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Win32PathForms, RelativeIsFullFromTheWorkingFolder)
{
    wchar_t folder[MAX_PATH] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, folder), 0u);
    std::wstring expected = folder;
    // A drive's root, such as C:\, already ends in a backslash; other folders do not.
    if (expected.back() != L'\\')
        expected += L'\\';
    EXPECT_EQ(FullPathName(L"data/./config.ini").native(), expected + L"data\\config.ini");
    // An empty name stays empty; it does not turn into the working folder.
    EXPECT_EQ(FullPathName(L"").native(), L"");
}

// What the products still do with std::filesystem to a full path, take its
// folder and put a name in it, keeps a share's or a \\?\ root in this
// libstdc++: only its absolute() and lexically_normal() lose a backslash.
TEST(Win32PathForms, FolderAndNameInItKeepTheRoot)
{
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"\\\\fileserver\\share\\quenzcalib-cli.exe", L"\\\\fileserver\\share\\data"},
        {L"\\\\fileserver\\share\\data\\config.ini", L"\\\\fileserver\\share\\data\\data"},
        {L"\\\\?\\UNC\\fileserver\\share\\quenzcalib-cli.exe",
         L"\\\\?\\UNC\\fileserver\\share\\data"},
        {L"\\\\?\\C:\\quenzcalib-cli.exe", L"\\\\?\\C:\\data"},
        {L"C:\\quenzcalib-cli.exe", L"C:\\data"},
    };
    for (const auto& [file, inFolder] : cases)
        EXPECT_EQ((std::filesystem::path(file).parent_path() / L"data").native(), inFolder);
}

TEST(Win32Arguments, WideCommandLineAsUtf8)
{
    // argv points to writable characters and ends in a null pointer, as main receives it.
    char name[] = "win32_tests";
    char* argv[] = {name, nullptr};
    const std::vector<std::string> arguments = ProgramArguments(1, argv);
    ASSERT_FALSE(arguments.empty());
    // Searched for as a part, since the first argument may carry a folder and an extension.
    EXPECT_NE(arguments.front().find("win32_tests"), std::string::npos);
}

TEST(Win32ErrorTexts, SystemDescriptionTrimmed)
{
    const std::string text = Win32ErrorText(ERROR_FILE_NOT_FOUND);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(CannotOpenFileText("C:\\a.ini", DWORD(ERROR_FILE_NOT_FOUND)),
              "Cannot open file \"C:\\a.ini\". " + text);
    // Chinese Windows ends its descriptions in "。": the report ends in one stop.
    for (const DWORD error : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                              ERROR_SHARING_VIOLATION, ERROR_INVALID_NAME}) {
        const std::string described = Win32ErrorText(error);
        // Compared as strings because the full-width stops take several bytes in UTF-8, which a
        // look at the last char would miss.
        for (const char* end : {".", "。", "．", " ", "\n"})
            EXPECT_FALSE(described.ends_with(end)) << error << ": " << described;
        // The description comes without its stop so that it can end a longer sentence;
        // ErrorReportText then adds the single one.
        EXPECT_EQ(ErrorReportText(CannotOpenFileText("C:\\a.ini", error)),
                  "Cannot open file \"C:\\a.ini\". " + described + ".")
            << error;
    }
}

// Redirected into a file, a console text is UTF-8 with its "\n" as is.
TEST(Win32Console, RedirectedTextIsUtf8)
{
    TemporaryFolder folder;
    const auto path = folder.path() / "out.txt";
    // Opened in text mode, where the C runtime would write "\n" as "\r\n"; the bytes expected
    // below show that WriteConsoleText does not let that happen.
    std::FILE* file = ::_wfopen(path.c_str(), L"w");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(WriteConsoleText(file, "中心点已保存!\n"));
    // Closed before the read, so that buffered bytes have reached the file.
    std::fclose(file);
    EXPECT_EQ(ReadFileBytes(path), "中心点已保存!\n");
}

TEST(Win32QuietRead, ReadsAFileHeldWithoutSharingWrites)
{
    TemporaryFolder folder;
    const auto file = WriteFileBytes(folder.path() / "config.ini", "x0=1\r\n");
    // This handle has write access, so a reader has to share writing in its own open, or Windows
    // refuses it with a sharing violation. The handle stays open across the read for that reason.
    const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const QuietRead read = ReadFileQuietly(file);
    ::CloseHandle(held);
    EXPECT_EQ(read.state, ReadState::Read);
    EXPECT_EQ(read.bytes, "x0=1\r\n");
    EXPECT_EQ(ReadFileQuietly(folder.path() / "none.ini").state, ReadState::Missing);
    // A folder exists but has no bytes to read as a file, so it is told apart from a missing file
    // and comes with an error text.
    const QuietRead ofFolder = ReadFileQuietly(folder.path());
    EXPECT_EQ(ofFolder.state, ReadState::Unreadable);
    EXPECT_FALSE(ofFolder.error.empty());
}

} // namespace
} // namespace quenz
