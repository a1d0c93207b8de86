// What the POSIX part of the platform does with bytes: file names that are no
// text, the locale's character set, quiet reads and the console.
#include "CoreFiles.h"
#include "Patience.h"
#include "ProcessHelpers.h"
#include "RecordingSink.h"
#include "config/ConfigFile.h"
#include "config/SavedValues.h"
#include "platform/Arguments.h"
#include "platform/Charset.h"
#include "platform/Console.h"
#include "platform/DecimalSymbol.h"
#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/QuietRead.h"
#include "platform/posix/OsErrorText.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace quenz {
namespace {

using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

// Sets the process locale for one test and puts the old one back.
class ScopedLocale {
public:
    // The name is copied into a string before the body runs, since a later setlocale call may
    // overwrite the buffer this one returned.
    explicit ScopedLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr))
    {
        // For a locale the system lacks, setlocale returns null and changes nothing; set() then
        // lets a test fail or skip.
        set_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, old_.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool set() const { return set_; }

private:
    std::string old_;
    bool set_ = false;
};

// A copy of this program in a folder named with byte 0xFF, which no text can
// hold, finds and saves the data/config.ini beside it.
TEST(ConfigPath, FolderNamedWithAByteThatIsNoText)
{
    TemporaryFolder dir;
    const std::filesystem::path folder = dir.path() / "\xFF";
    std::filesystem::create_directories(folder / "data");
    const std::filesystem::path copy = folder / "config_tests";
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::error_code linked;
    // A hard link fails when the temporary folder is on another file system, and then the program
    // is copied. A symbolic link would not do, as the child's /proc/self/exe would resolve to the
    // original folder.
    std::filesystem::create_hard_link(self, copy, linked);
    if (linked) {
        std::filesystem::copy_file(self, copy);
    }
    WriteFileBytes(folder / "data" / "config.ini", "x0=1\r\ny0=2\r\n");

    const char* argv[] = {copy.c_str(), "--save-beside-self", nullptr};
    pid_t pid = -1;
    ASSERT_EQ(
        ::posix_spawn(&pid, copy.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    // The child must have ended before the file is read below, or the save might still be under
    // way.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(ReadFileBytes(folder / "data" / "config.ini"), "x0=412\r\ny0=2\r\n");
}

// A FIFO where the file should be is refused at once instead of waiting for a writer.
TEST(SavedValuesRead, FifoIsRefusedAtOnce)
{
    TemporaryFolder dir;
    const std::filesystem::path fifo = dir.path() / "fifo.ini";
    // Nobody opens the other end, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const SavedValues saved = ReadSavedValues(fifo);

    EXPECT_EQ(saved.state, ReadState::Unreadable);
    EXPECT_EQ(saved.error, OsErrorText(EINVAL));
}

TEST(SavedValuesRead, LeavesTheFileAsItWas)
{
    TemporaryFolder dir;
    const std::string bytes = "x0=1\r\ny0=2\r\naivalue=0.50\r\n";
    const std::filesystem::path path = WriteFileBytes(dir.path() / "config.ini", bytes);
    // An access time in the past shows whether the read touched it.
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    // The first entry is the access time, the second the modification time. Under relatime a plain
    // read would update an access time this old, so the check below has force there; on a noatime
    // mount it passes either way.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    ReadSavedValues(path);

    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // These times were taken before ReadFileBytes below, whose own read could move the access
    // time.
    EXPECT_EQ(status.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

int leasedFd = -1;

// A save holds a lease on the file for milliseconds; the window's read of
// the saved values that meets it breaks it, waits, and reads.
TEST(SavedValuesRead, ReadThatMeetsASavesLeaseWaitsForIt)
{
    testing::TemporaryFolder dir;
    const std::filesystem::path path =
        testing::WriteFileBytes(dir.path() / "config.ini", "x0=1\r\ny0=2\r\naivalue=0.5\r\n");
    // The saver lets go once its lease is broken, as a save gives way.
    testing::HoldingChild saver([&path] {
        leasedFd = ::open(path.c_str(), O_RDWR);
        ::signal(SIGIO, [](int) { ::fcntl(leasedFd, F_SETLEASE, F_UNLCK); });
        return ::fcntl(leasedFd, F_SETLEASE, F_WRLCK) == 0;
    });
    ASSERT_TRUE(saver.ready());

    const std::string keys[] = {"x0", "y0", "aivalue"};
    const KeyReading reading =
        ReadKeys(path, keys, {}, std::chrono::milliseconds(testing::kPatienceMs));

    EXPECT_EQ(reading.state, ReadState::Read) << reading.error;
    EXPECT_EQ(reading.values, (std::vector<std::optional<std::string>>{"1", "2", "0.5"}));
}

TEST(QuietRead, ReadsWholeFilesAndTellsWhyNot)
{
    TemporaryFolder dir;
    std::string large;
    // Each line carries its own offset (line=0, line=8, line=16), so a block lost, repeated or
    // swapped between reads would show in the comparison.
    while (large.size() < 300000)
        large += "line=" + std::to_string(large.size()) + "\r\n";
    const std::filesystem::path path = WriteFileBytes(dir.path() / "large.ini", large);

    const QuietRead read = ReadFileQuietly(path);
    EXPECT_EQ(read.state, ReadState::Read);
    EXPECT_EQ(read.bytes, large);

    const QuietRead missing = ReadFileQuietly(dir.path() / "none.ini");
    EXPECT_EQ(missing.state, ReadState::Missing);
    EXPECT_EQ(missing.error, OsErrorText(ENOENT));

    // Linux lets a folder be opened for reading and fails only the read itself with EISDIR, so a
    // successful open alone must not count as Read.
    const QuietRead folder = ReadFileQuietly(dir.path());
    EXPECT_EQ(folder.state, ReadState::Unreadable);
    EXPECT_EQ(folder.error, OsErrorText(EISDIR));
}

// Paths are shown as UTF-8 with one U+FFFD for every byte that is no text,
// as the tool always showed them.
TEST(NativePath, ShownPathReplacesEveryByteThatIsNoText)
{
    // A sequence cut short gives one mark for each of its bytes, not one for the whole: E4 B8
    // becomes two. The same holds for an overlong form (C0 80), a surrogate (ED A0 80) and a value
    // above U+10FFFF (F4 90 80 80). In the last case decoding resumes at the second E4, so the
    // whole character after the broken one survives.
    const std::pair<std::string, std::string> cases[] = {
        {"/data/config.ini", "/data/config.ini"},
        {"/\xE4\xB8\xAD/config.ini", "/\xE4\xB8\xAD/config.ini"},
        {"/\xFF/a", "/\xEF\xBF\xBD/a"},
        {"/\xE4\xB8/a", "/\xEF\xBF\xBD\xEF\xBF\xBD/a"},
        {"\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a\xE4\xB8\xE4\xB8\xAD", "a\xEF\xBF\xBD\xEF\xBF\xBD\xE4\xB8\xAD"},
    };
    for (const auto& [bytes, shown] : cases) {
        EXPECT_EQ(ShownPath(std::filesystem::path(bytes)), shown);
        // Replacement is for display only: the path used to reach the file keeps the original
        // bytes, since the shown form would name another file.
        EXPECT_EQ(PathFromArgument(bytes).native(), bytes);
    }
}

TEST(NativePath, ExecutableFolderHoldsThisProgram)
{
    EXPECT_EQ(ExecutableFolder(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

TEST(Arguments, AreTheBytesAsGiven)
{
    // Writable arrays, because argv takes char* and a string literal does not convert to that.
    char first[] = "/\xFF/tool";
    char second[] = "--config";
    char* argv[] = {first, second, nullptr};
    EXPECT_EQ(ProgramArguments(2, argv), (std::vector<std::string>{"/\xFF/tool", "--config"}));
}

// Conversions to and from the locale's character set, through iconv.
TEST(Charset, EncodesStrictlyAndDecodesLossily)
{
    EXPECT_EQ(EncodeInCharset("x0=\xE4\xB8\xAD\xE6\x96\x87", "GBK"), "x0=\xD6\xD0\xCE\xC4");
    EXPECT_EQ(EncodeInCharset("caf\xC3\xA9", "ISO-8859-1"), "caf\xE9");
    // A stateful set ends in its initial state.
    EXPECT_EQ(EncodeInCharset("\xE4\xB8\xAD", "ISO-2022-JP"), "\x1B$BCf\x1B(B");
    EXPECT_EQ(EncodeInCharset("\xE4\xB8\xAD", "UTF-8"), "\xE4\xB8\xAD");
    // Each of these must throw: characters the set lacks, a source byte that is not UTF-8 even
    // when the target is UTF-8 and nothing needs converting, and an unknown set. Only the first
    // element spells out the pair type; the others take it from there.
    for (const auto& [text, charset] :
         {std::pair<std::string, std::string>{"\xF0\x9F\x98\x80", "GBK"},
          {"\xE4\xB8\xAD", "ISO-8859-1"},
          {"\xC3\xA9", "ANSI_X3.4-1968"},
          {"x\xFF", "GBK"},
          {"x\xFF", "UTF-8"},
          {"x", "NO-SUCH-CHARSET"}}) {
        try {
            EncodeInCharset(text, charset);
            ADD_FAILURE() << charset << ": no error raised";
        } catch (const PlatformError& error) {
            // The text is the same for an unknown set as for a character without a mapping, so
            // callers cannot tell the two apart by it.
            EXPECT_EQ(error.text(), kNoMappingText) << charset;
        }
    }

    EXPECT_EQ(DecodeFromCharset("x0=\xD6\xD0\xCE\xC4", "GBK"), "x0=\xE4\xB8\xAD\xE6\x96\x87");
    // The literal is split because a hex escape runs on through hex digits and would take in the
    // "a". The lead byte D6 at the end, with no second byte, becomes one mark too.
    EXPECT_EQ(DecodeFromCharset("\xFF"
                                "a\xD6",
                                "GBK"),
              "\xEF\xBF\xBD"
              "a\xEF\xBF\xBD");
    EXPECT_EQ(DecodeFromCharset("caf\xE9", "ISO-8859-1"), "caf\xC3\xA9");
    EXPECT_EQ(DecodeFromCharset("a\xE4\xB8", "UTF-8"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    // A set iconv does not know is read as Latin-1.
    EXPECT_EQ(DecodeFromCharset("caf\xE9", "NO-SUCH-CHARSET"), "caf\xC3\xA9");

    EXPECT_TRUE(IsUtf8Charset("UTF-8"));
    EXPECT_TRUE(IsUtf8Charset("utf8"));
    EXPECT_FALSE(IsUtf8Charset("UTF-16"));
}

TEST(Charset, LocaleCharsetFollowsTheProcessLocale)
{
    {
        // The inner block puts the old locale back before the second ScopedLocale records it.
        const ScopedLocale locale("C");
        ASSERT_TRUE(locale.set());
        // This is glibc's name for ASCII, the character set of its C locale.
        EXPECT_EQ(LocaleCharset(), "ANSI_X3.4-1968");
        EXPECT_FALSE(IsUtf8Charset(LocaleCharset()));
        EXPECT_EQ(ReadDecimalSymbol(), U'.');
    }
    const ScopedLocale locale("de_DE.UTF-8");
    // Skipping comes only after the C locale part has been checked, so a system without German
    // loses just the comma test.
    if (!locale.set())
        GTEST_SKIP() << "no de_DE.UTF-8 locale here";
    EXPECT_TRUE(IsUtf8Charset(LocaleCharset()));
    EXPECT_EQ(ReadDecimalSymbol(), U',');
}

TEST(OsErrorText, IsTheSystemsTextWithoutTheEnd)
{
    // System error texts are translated by locale, so the English wording needs C. The path still
    // appears as UTF-8 there, although ASCII cannot hold it.
    const ScopedLocale locale("C");
    EXPECT_EQ(OsErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(CannotOpenFileText("/a/\xE4\xB8\xAD", EACCES),
              "Cannot open file \"/a/\xE4\xB8\xAD\". Permission denied");
    EXPECT_EQ(CannotCreateFileText("/a", EEXIST), "Cannot create file \"/a\". File exists");
}

// Returns the bytes WriteConsoleText puts out, caught in a temporary file that vanishes when
// closed.
std::string ConsoleBytes(std::string_view text)
{
    std::FILE* stream = std::tmpfile();
    // ASSERT_NE would not compile in a function that returns a value, hence the separate null
    // check after it.
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr)
        return {};
    EXPECT_TRUE(WriteConsoleText(stream, text));
    // C requires repositioning between writing and reading on one stream; this also flushes the
    // text and goes back to its start.
    std::rewind(stream);
    std::string bytes;
    // An int keeps EOF apart from the byte 0xFF, which a char could confuse with it.
    for (int c = 0; (c = std::fgetc(stream)) != EOF;)
        bytes += static_cast<char>(c);
    std::fclose(stream);
    return bytes;
}

// The locale's set where it holds the text, else UTF-8.
TEST(Console, WritesInTheLocaleCharsetOrElseUtf8)
{
    const std::string message = "\xE4\xB8\xAD\xE5\xBF\x83\xE7\x82\xB9\xE5\xB7\xB2\xE4\xBF\x9D"
                                "\xE5\xAD\x98!\n";
    {
        const ScopedLocale locale("C");
        ASSERT_TRUE(locale.set());
        EXPECT_EQ(ConsoleBytes("x0=412\n"), "x0=412\n");
        // ASCII lacks the Chinese characters, so the whole message goes out as UTF-8, with none of
        // them replaced or dropped.
        EXPECT_EQ(ConsoleBytes(message), message);
    }
    const ScopedLocale locale("C.UTF-8");
    ASSERT_TRUE(locale.set());
    EXPECT_EQ(ConsoleBytes(message), message);
}

} // namespace
} // namespace quenz
