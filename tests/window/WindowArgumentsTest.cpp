// The window program's own arguments, read the same way on both systems.
#include "window/WindowArguments.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quenz {
namespace {

using Kind = WindowRequest::Kind;

// Become the rows under "Exit status:" at the end of kHelp, so the two must change together.
const HelpRow kStatuses[] = {{"0", "Closed."}, {"2", "Wrong arguments."}};

// name becomes the test's suffix, so it must be unique and made of letters and digits. An absent
// config differs from an empty one: it means that none was given. text is what the program would
// print, empty for a plain run.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments; // after the program's name
    Kind kind;
    std::optional<std::string> config;
    std::string text;
};

class WindowArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(WindowArgumentsTest, AsksForWhatWasGiven)
{
    const ArgumentsCase& c = GetParam();
    const WindowRequest request = ReadWindowArguments(c.arguments, "prog", "Shows it.", kStatuses);
    EXPECT_EQ(request.kind, c.kind);
    EXPECT_EQ(request.config, c.config);
    EXPECT_EQ(request.text, c.text);
}

// Descriptions start after 19 characters. The first --config line is 79 characters long with
// "the"; the next word would pass 80, so it moves to a line indented by the same 19.
const std::string kHelp = "Usage: prog [options]\n"
                          "Shows it.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help       Prints this help.\n"
                          "  -v, --version    Prints the version.\n"
                          "  --config <PATH>  Edits the file at PATH instead of data/config.ini "
                          "beside the\n"
                          "                   program.\n"
                          "\n"
                          "Exit status:\n"
                          "  0  Closed.\n"
                          "  2  Wrong arguments.\n";

// Errors name QuenzCalib whatever program name the caller passes; the "prog" given in the test
// shows up in the help alone.
std::string Usage(const std::string& error)
{
    return "QuenzCalib: " + error + "\nTry 'QuenzCalib --help'.\n";
}

// The argument after --config is its value even if it looks like an option, so "--config --help"
// runs with a file named "--help". Short options may be joined, and help wins over version in
// "-vh". Help keeps a config read beside it, but a usage error returns none, even when the first
// of two was well formed. An unknown option is reported without its dashes.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"Nothing", {}, Kind::Run, std::nullopt, ""},
        ArgumentsCase{
            "Config", {"--config", "C:\\相机\\a b.ini"}, Kind::Run, "C:\\相机\\a b.ini", ""},
        ArgumentsCase{"ConfigAssigned", {"--config=x.ini"}, Kind::Run, "x.ini", ""},
        ArgumentsCase{"ConfigLooksLikeAnOption", {"--config", "--help"}, Kind::Run, "--help", ""},
        ArgumentsCase{
            "Version", {"-v"}, Kind::Version, std::nullopt, "QuenzCalib " QUENZ_VERSION "\n"},
        ArgumentsCase{"Help", {"--help"}, Kind::Help, std::nullopt, kHelp},
        ArgumentsCase{"HelpBeforeVersion", {"-vh"}, Kind::Help, std::nullopt, kHelp},
        ArgumentsCase{"HelpWithConfig", {"--config", "x", "-h"}, Kind::Help, "x", kHelp},
        ArgumentsCase{"ConfigTwice",
                      {"--config", "a", "--config", "b"},
                      Kind::UsageError,
                      std::nullopt,
                      Usage("Option '--config' given more than once.")},
        ArgumentsCase{"Positional",
                      {"extra"},
                      Kind::UsageError,
                      std::nullopt,
                      Usage("Unexpected argument 'extra'.")},
        ArgumentsCase{"NoValue",
                      {"--config"},
                      Kind::UsageError,
                      std::nullopt,
                      Usage("Missing value after '--config'.")},
        ArgumentsCase{"Unknown",
                      {"--bogus"},
                      Kind::UsageError,
                      std::nullopt,
                      Usage("Unknown option 'bogus'.")}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace quenz
