// A save reads the file through a fixed buffer: whatever the buffer's size
// and wherever the key lines fall against its edges, it writes the bytes that
// the save of the whole file at once writes.
#include "Charsets.h"
#include "CoreFiles.h"
#include "RecordingSink.h"
#include "config/ConfigFile.h"
#include "config/UpdateOptions.h"
#include "platform/Charset.h"
#include "platform/ErrorTexts.h"
#include "platform/LineFile.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quenz {
namespace {

using testing::FolderNames;
using testing::kGbkCharset;
using testing::kLatin1Charset;
using testing::kUtf8Charset;
using testing::ReadFileBytes;
using testing::RecordingSink;
using testing::TemporaryFolder;
using testing::WriteFileBytes;

using Names = std::vector<std::string>;

// The save done on the whole file in memory, line by line: what every
// buffer size must give.
std::string WholeFileSave(const std::string& bytes, const std::vector<KeyValue>& pairs,
                          const std::string& charset)
{
    const TextEncoding encoding = DetectEncoding(bytes);
    std::vector<std::string> keys;
    std::vector<std::string> lines;
    for (const auto& [key, value] : pairs) {
        keys.push_back(EncodeText(key, encoding, charset));
        lines.push_back(EncodeText(key + '=' + value, encoding, charset));
    }
    const std::string crlf = EncodeText("\r\n", encoding, charset);
    const bool markAdded = encoding == TextEncoding::LocaleCharset &&
                           CharsetWritesUtf8Mark(charset) && IsStrictUtf8(bytes);
    std::string out(markAdded ? ByteOrderMark(TextEncoding::Utf8Mark) : ByteOrderMark(encoding));
    const std::string_view all = bytes;
    LineCursor cursor(all, encoding);
    LineSpan line;
    while (cursor.next(line)) {
        const std::string_view text = all.substr(line.begin, line.end - line.begin);
        const std::string_view end = all.substr(line.end, line.next - line.end);
        std::size_t held = keys.size();
        for (std::size_t i = keys.size(); i-- > 0;) {
            if (LineHoldsKey(text, keys[i], encoding)) {
                held = i;
                break;
            }
        }
        out += held < keys.size() ? std::string_view(lines[held]) : text;
        out += held < keys.size() || end != crlf ? std::string_view(crlf) : end;
    }
    out += cursor.tail();
    return out;
}

// How the file is written: its encoding, the locale's character set, and a
// text outside ASCII that it holds and that a value brings in.
struct Form {
    const char* name;
    TextEncoding encoding;
    std::string charset;
    const char* other;
};

std::ostream& operator<<(std::ostream& out, const Form& form)
{
    return out << form.name;
}

const Form kForms[] = {
    {"Utf8Locale", TextEncoding::LocaleCharset, kUtf8Charset, "\xE4\xB8\xAD\xE6\x96\x87"},
    {"Utf8Mark", TextEncoding::Utf8Mark, kUtf8Charset, "\xE4\xB8\xAD\xE6\x96\x87"},
    {"Utf16LE", TextEncoding::Utf16LE, kUtf8Charset, "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
    {"Utf16BE", TextEncoding::Utf16BE, kUtf8Charset, "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
    {"GbkLocale", TextEncoding::LocaleCharset, kGbkCharset, "\xE4\xB8\xAD\xE6\x96\x87"},
    {"Latin1Locale", TextEncoding::LocaleCharset, kLatin1Charset, "caf\xC3\xA9"},
};

// The file's bytes for a text written in UTF-8, with the mark its form has.
std::string Encoded(const Form& form, const std::string& text)
{
    return std::string(ByteOrderMark(form.encoding)) +
           EncodeText(text, form.encoding, form.charset);
}

const char* const kLineEndStyles[] = {"\r\n", "\n", "mixed"};

// Key lines behind lines of every length up to the buffer's (or 64), so that
// a key, its blanks, its "=" and every line end fall on each side of a small
// buffer's edge; lines longer than the buffer, of text and of blanks before
// a key; lines that look like key lines and are not; the last line open.
std::string ConfigText(const Form& form, const std::string& style, std::size_t buffer)
{
    const std::size_t reach = std::min<std::size_t>(buffer, 64);
    std::size_t endIndex = 0;
    auto end = [&] {
        static const char* const kMixed[] = {"\r\n", "\n", "\r", "\r\n", "\r"};
        return style == "mixed" ? std::string(kMixed[endIndex++ % 5]) : style;
    };
    const std::string other = form.other;
    std::string text = "x0=1" + end() + "; " + other + end();
    const char* const keyLines[] = {"x0=400", "  y0 = 300", "\taivalue\t=0.95", "y0="};
    const char* const decoys[] = {"x0x=1", "x0", " x0 : 1", "ax0=1", "aivalue", "x 0=1"};
    for (std::size_t length = 0; length <= reach; ++length) {
        text += std::string(length, length % 3 == 0 ? ' ' : 'b') + end();
        text += keyLines[length % 4] + end();
        text += other + "=" + std::string(length % 7, 'c') + end();
        text += decoys[length % 6] + end();
    }
    text += std::string(3 * buffer, 'z') + end();
    text += std::string(buffer + 3, ' ') + "x0 = 5" + end();
    text += std::string(buffer + 3, '\t') + "x0 x=5" + end();
    text += "x0=" + std::string(3 * buffer, 'v') + end();
    text += "middle=" + other + end();
    for (int i = 0; i < 40; ++i) {
        text += "setting" + std::to_string(i) + "=" + std::to_string(i * 7919) + end();
    }
    text += "aivalue=0.1";
    return text;
}

class BufferEdges : public ::testing::TestWithParam<Form> {};

TEST_P(BufferEdges, GiveTheBytesOfTheWholeFileSave)
{
    const Form& form = GetParam();
    const std::vector<KeyValue> pairs = {
        {"x0", "412"}, {"y0", form.other}, {"aivalue", "0.5"}, {"x0", "413"}};
    for (const std::size_t buffer :
         {std::size_t(16), std::size_t(61), std::size_t(4096), std::size_t(0)}) {
        for (const std::string style : kLineEndStyles) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE("buffer " + std::to_string(buffer) + ", line end " +
                             (style == "\r\n" ? "CR LF"
                              : style == "\n" ? "LF"
                                              : style) +
                             (inPlace ? ", in place" : ", replaced"));
                TemporaryFolder dir;
                const auto path = dir.path() / "config.ini";
                std::string before = Encoded(form, ConfigText(form, style, buffer ? buffer : 80));
                if (form.encoding == TextEncoding::LocaleCharset) {
                    // Bytes that are no text in some locales stay as they are.
                    before += "\r\n\xD6\xD0\xFF=1\r\n";
                } else if (form.encoding != TextEncoding::Utf8Mark) {
                    before += "\x41"; // half a unit after the last line
                }
                WriteFileBytes(path, before);
                if (inPlace) {
                    std::filesystem::create_hard_link(path, dir.path() / "link.ini");
                }
                UpdateOptions options;
                options.charset = form.charset;
                options.bufferSize = buffer;
                RecordingSink sink;

                EXPECT_TRUE(UpdateKeys(path, pairs, sink, options));

                EXPECT_EQ(sink.messages, Names{});
                const std::string expected = WholeFileSave(before, pairs, form.charset);
                ASSERT_NE(expected, before);
                EXPECT_TRUE(ReadFileBytes(path) == expected);
                EXPECT_EQ(FolderNames(dir.path()),
                          inPlace ? (Names{"config.ini", "link.ini"}) : Names{"config.ini"});
                if (inPlace) {
                    EXPECT_TRUE(ReadFileBytes(dir.path() / "link.ini") == expected);
                }
            }
        }
    }
}

// A save that would write the bytes the file holds leaves it alone when asked
// to, whichever lines it compared out of the buffer or read again; one
// that would change a byte writes. Either way it reports the value each key
// held in its first line.
TEST_P(BufferEdges, SaveOfTheSameBytesLeavesTheFileAlone)
{
    const Form& form = GetParam();
    const std::vector<KeyValue> pairs = {
        {"x0", "412"}, {"y0", form.other}, {"aivalue", "0.5"}, {"x0", "413"}};
    const auto set = std::filesystem::file_time_type::clock::now() - std::chrono::hours(30);
    for (const std::size_t buffer : {std::size_t(16), std::size_t(61), std::size_t(0)}) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE("buffer " + std::to_string(buffer) +
                         (inPlace ? ", in place" : ", replaced"));
            const std::string before =
                Encoded(form, ConfigText(form, "\r\n", buffer ? buffer : 80));
            const std::string saved = WholeFileSave(before, pairs, form.charset);
            const struct {
                std::string bytes;
                bool changed;
                std::vector<KeyValue> previous;
            } runs[] = {
                {before, true, {{"x0", "1"}, {"y0", "300"}, {"aivalue", "0.95"}}},
                {saved, false, {{"x0", "413"}, {"y0", form.other}, {"aivalue", "0.5"}}},
            };
            for (const auto& run : runs) {
                TemporaryFolder dir;
                const auto path = WriteFileBytes(dir.path() / "config.ini", run.bytes);
                if (inPlace) {
                    std::filesystem::create_hard_link(path, dir.path() / "link.ini");
                }
                std::filesystem::last_write_time(path, set);
                // As the file system keeps it: some keep a coarser time.
                const auto past = std::filesystem::last_write_time(path);
                UpdateOptions options;
                options.charset = form.charset;
                options.bufferSize = buffer;
                options.skipUnchanged = true;
                RecordingSink sink;
                UpdateReport report;

                EXPECT_TRUE(UpdateKeys(path, pairs, sink, options, report));

                EXPECT_EQ(sink.messages, Names{});
                EXPECT_EQ(report.changed, run.changed);
                EXPECT_EQ(report.previous, run.previous);
                EXPECT_TRUE(ReadFileBytes(path) == saved);
                EXPECT_EQ(std::filesystem::last_write_time(path) == past, !run.changed);
                EXPECT_EQ(FolderNames(dir.path()),
                          inPlace ? (Names{"config.ini", "link.ini"}) : Names{"config.ini"});
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Config, BufferEdges, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys only at the start, the middle or the end of a file of many buffers,
// the rest untouched CR LF lines, which go from file to file.
TEST(BufferEdges, KeysAtTheStartMiddleAndEnd)
{
    std::string filler;
    for (int i = 0; filler.size() < 300 * 1024; ++i) {
        filler += "setting" + std::to_string(i) + "=" + std::to_string(i * 7919) + "\r\n";
    }
    const std::string half = filler.substr(0, filler.find('\n', filler.size() / 2) + 1);
    struct Place {
        const char* name;
        std::string before;
    };
    const Place places[] = {
        {"start", "x0=1\r\n" + filler},
        {"middle", half + "x0=1\r\n" + half},
        {"end", filler + "x0=1\r\n"},
        {"end, open", filler + "x0=1"},
        {"everywhere", "x0=1\r\n" + half + "x0=2\n" + half + "  x0 =3"},
    };
    for (const Place& place : places) {
        for (const std::size_t buffer : {std::size_t(16), std::size_t(4099), std::size_t(0)}) {
            for (const bool inPlace : {false, true}) {
                SCOPED_TRACE(std::string(place.name) + ", buffer " + std::to_string(buffer) +
                             (inPlace ? ", in place" : ", replaced"));
                TemporaryFolder dir;
                const auto path = WriteFileBytes(dir.path() / "config.ini", place.before);
                if (inPlace) {
                    std::filesystem::create_hard_link(path, dir.path() / "link.ini");
                }
                UpdateOptions options;
                options.charset = kUtf8Charset;
                options.bufferSize = buffer;
                const std::vector<KeyValue> pairs = {{"x0", "412"}};
                RecordingSink sink;

                EXPECT_TRUE(UpdateKeys(path, pairs, sink, options));

                EXPECT_EQ(sink.messages, Names{});
                EXPECT_TRUE(ReadFileBytes(path) ==
                            WholeFileSave(place.before, pairs, kUtf8Charset));
            }
        }
    }
}

// A marked file that is no UTF-8 somewhere, a character cut by any buffer
// edge or by the file's end included, is refused before a byte is written.
TEST(BufferEdges, MarkedFileIsCheckedWholeAcrossEdges)
{
    const std::string mark = "\xEF\xBB\xBF";
    std::string valid = "x0=1\r\n";
    for (int i = 0; valid.size() < 2000; ++i) {
        valid += std::string(std::size_t(i % 5), 'a') + "=\xE4\xB8\xAD\xF0\x9F\x98\x80\xC3\xA9\r\n";
    }
    struct Broken {
        const char* name;
        std::string bytes;
    };
    const Broken cases[] = {
        {"valid", mark + valid},
        {"at the start", mark + "\x80" + valid},
        {"in the middle", mark + valid.substr(0, 1000) + "\xE4\xB8" + valid.substr(1000)},
        {"surrogate", mark + valid.substr(0, 1500) + "\xED\xA0\x80" + valid.substr(1500)},
        {"cut at the end", mark + valid + "\xF0\x9F\x98"},
        {"overlong at the end", mark + valid + "\xC0\x80"},
    };
    for (const Broken& c : cases) {
        for (const std::size_t buffer :
             {std::size_t(16), std::size_t(17), std::size_t(18), std::size_t(61), std::size_t(0)}) {
            SCOPED_TRACE(std::string(c.name) + ", buffer " + std::to_string(buffer));
            TemporaryFolder dir;
            const auto path = WriteFileBytes(dir.path() / "config.ini", c.bytes);
            UpdateOptions options;
            options.charset = kUtf8Charset;
            options.bufferSize = buffer;
            const std::vector<KeyValue> pairs = {{"x0", "2"}};
            RecordingSink sink;
            std::string error = "no error";
            try {
                UpdateKeys(path, pairs, sink, options);
            } catch (const PlatformError& raised) {
                error = raised.text();
            }
            const bool isValid = std::string_view(c.name) == "valid";
            EXPECT_EQ(error, isValid ? "no error" : std::string(kNoMappingText));
            EXPECT_TRUE(ReadFileBytes(path) ==
                        (isValid ? WholeFileSave(c.bytes, pairs, kUtf8Charset) : c.bytes));
            EXPECT_EQ(FolderNames(dir.path()), Names{"config.ini"});
        }
    }
}

} // namespace
} // namespace quenz
