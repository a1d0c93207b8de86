// A system's description as the file errors quote it: without the blanks and
// full stops it ends in, whichever script's stop, so the error report ends in
// one full stop of its own.
#include "platform/ErrorTexts.h"

#include "platform/ErrorReport.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace quenz {
namespace {

struct ReasonCase {
    const char* described; // as the system gives it
    const char* quoted;
};

std::ostream& operator<<(std::ostream& out, const ReasonCase& c)
{
    return out << '"' << c.described << '"';
}

class TrimReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(TrimReasonTest, DropsTrailingBlanksAndFullStops)
{
    EXPECT_EQ(TrimReason(GetParam().described), GetParam().quoted);
}

TEST_P(TrimReasonTest, TheReportEndsInOneFullStop)
{
    // The system never describes an error with nothing; then no stop is added.
    const std::string quoted = GetParam().quoted;
    EXPECT_EQ(ErrorReportText(CannotOpenFileText("C:\\数据\\a.png", GetParam().described)),
              "Cannot open file \"C:\\数据\\a.png\". " + quoted + (quoted.empty() ? "" : "."));
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrimReasonTest,
    ::testing::Values(
        ReasonCase{"The system cannot find the path specified.\r\n",
                   "The system cannot find the path specified"},
        ReasonCase{"找不到路径。\r\n", "找不到路径"}, ReasonCase{"找不到路径。", "找不到路径"},
        ReasonCase{"拒绝访问．", "拒绝访问"},
        ReasonCase{"アクセスが拒否されました｡", "アクセスが拒否されました"},
        // Any mix of blanks, line ends and stops, the ideographic space too.
        ReasonCase{"找不到路径。 .\r\n。\t", "找不到路径"}, ReasonCase{"拒绝访问　。", "拒绝访问"},
        ReasonCase{"Access is denied. \u00A0\u3002\n", "Access is denied"},
        // Only the end goes: stops and blanks inside stay.
        ReasonCase{"文件 a.b。已存在。", "文件 a.b。已存在"},
        ReasonCase{"No such file", "No such file"}, ReasonCase{"code 。0x2", "code 。0x2"},
        // A text that is only an ending leaves nothing; a broken byte stops the trim.
        ReasonCase{"。. \r\n", ""}, ReasonCase{"", ""}, ReasonCase{"bad\xE3\x80.", "bad\xE3\x80"}));

} // namespace
} // namespace quenz
