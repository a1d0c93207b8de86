#include "cli/CommandLine.h"

#include "calibration/Save.h"
#include "cli/CommandLineOptions.h"
#include "cli/ConsoleSink.h"
#include "cli/Json.h"
#include "config/ConfigFile.h"
#include "config/SavedValues.h"
#include "platform/Console.h"
#include "platform/DecimalSymbol.h"
#include "platform/ErrorReport.h"
#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <cstdio>
#include <optional>
#include <span>
#include <variant>

namespace quenz {

namespace {

constexpr std::string_view kDescription =
    "Saves the center point and the return threshold into the configuration file with the "
    "calibration window's rules, or shows what the file holds. Messages go to standard "
    "error. Exit status: 0 done, 1 refused or file missing, in use or without a key, 2 "
    "wrong arguments, 3 platform error.";

// Indexes into kOptions.
enum Option : std::size_t {
    HelpOption,
    VersionOption,
    CenterOption,
    ThresholdOption,
    ShowOption,
    JsonOption,
    ConfigOption,
};

const OptionDefinition kOptions[] = {
    {{"h", "help"}, "Prints this help."},
    {{"v", "version"}, "Prints the version."},
    {{"center"}, "Saves the center point X,Y as x0 and y0.", "X,Y"},
    {{"threshold"},
     "Saves the return threshold V (greater than 0, less than 1; your locale's decimal symbol) "
     "as aivalue.",
     "V"},
    {{"show"}, "Prints x0, y0 and aivalue as the file holds them now."},
    {{"json"}, "With --show: prints them as one JSON object."},
    {{"config"}, "Uses the file at PATH instead of data/config.ini beside the program.", "PATH"},
};

// Argument bytes as text: each byte that starts no UTF-8 character becomes
// U+FFFD on its own, as the toolkit this front end once used read them.
std::string ArgumentText(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const auto character = FirstCodePoint(bytes.substr(at));
        const std::size_t size = character ? character->size : 1;
        text += character ? std::string(bytes.substr(at, size)) : Utf8Of(0xFFFD);
        at += size;
    }
    return text;
}

// The error report as a sink: remembers that something was reported.
class ReportSink : public MessageSink {
public:
    explicit ReportSink(MessageSink& out) : out_(out) {}
    void showMessage(const std::string& text) override
    {
        reported = true;
        out_.showMessage(text);
    }
    bool reported = false;

private:
    MessageSink& out_;
};

// After the described message, a link not followed is said on a line of its own.
class ReasonSink : public MessageSink {
public:
    ReasonSink(MessageSink& out, const std::filesystem::path& configPath)
        : out_(out), configPath_(configPath)
    {
    }
    void showMessage(const std::string& text) override
    {
        out_.showMessage(text);
        if (text != kConfigUnavailableMessage)
            return;
        const SavedValues saved = ReadSavedValues(configPath_);
        if (saved.state == ReadState::Unreadable && saved.error == kLinkRefusedReason)
            out_.showMessage(saved.error);
    }

private:
    MessageSink& out_;
    const std::filesystem::path& configPath_;
};

constexpr std::string_view kTooLargeReason = "文件过大：只读了开头4 MiB";

struct Request {
    // The values to save, in the order given: option and value as text.
    std::vector<std::pair<Option, std::string>> saves;
    bool show = false;
    bool json = false;
    std::optional<std::string> config; // the --config value as given, in bytes
};

int UsageError(std::string_view text)
{
    WriteConsoleText(stderr,
                     "quenzcalib-cli: " + ArgumentText(text) + "\nTry 'quenzcalib-cli --help'.\n");
    return ExitUsage;
}

// The arguments as a request, or the usage error's exit status.
std::variant<Request, int> ParseArguments(const std::vector<std::string>& arguments)
{
    const std::span<const std::string> all(arguments);
    const ParsedOptions parsed = ParseOptions(all.empty() ? all : all.subspan(1), kOptions);
    if (!parsed.error.empty())
        return UsageError(parsed.error);
    if (!parsed.positional.empty())
        return UsageError("Unexpected argument '" + parsed.positional.front() + "'.");
    const auto count = [&](Option option) {
        std::size_t times = 0;
        for (const FoundOption& found : parsed.found)
            times += found.option == option ? 1 : 0;
        return times;
    };
    for (const Option option : {CenterOption, ThresholdOption, ConfigOption}) {
        if (count(option) > 1)
            return UsageError("Option '--" + std::string(kOptions[option].names.front()) +
                              "' given more than once.");
    }
    if (count(HelpOption) > 0) {
        const std::string program = arguments.empty() ? "" : ArgumentText(arguments.front());
        WriteConsoleText(stdout, HelpText(program, kDescription, kOptions));
        return ExitDone;
    }
    if (count(VersionOption) > 0) {
        std::fputs("quenzcalib-cli " QUENZ_VERSION "\n", stdout);
        return ExitDone;
    }

    Request request;
    for (const FoundOption& found : parsed.found) {
        if (found.option == CenterOption || found.option == ThresholdOption)
            request.saves.emplace_back(static_cast<Option>(found.option),
                                       ArgumentText(found.value));
        else if (found.option == ConfigOption)
            request.config = found.value;
    }
    request.show = count(ShowOption) > 0;
    request.json = count(JsonOption) > 0;
    if (request.json && !request.show)
        return UsageError("Option '--json' needs '--show'.");
    if (request.saves.empty() && !request.show)
        return UsageError("Nothing to do: give --center, --threshold or --show.");
    return request;
}

// Prints the three values the file holds; a missing key is left out of the
// lines and null in JSON, and reported. out turns false when a write failed.
int Show(const std::filesystem::path& configPath, bool json, MessageSink& messages, bool& out)
{
    const SavedValues saved = ReadSavedValues(configPath);
    if (saved.state == ReadState::Missing) {
        messages.showMessage(std::string(kConfigUnavailableMessage));
        return ExitRefused;
    }
    if (saved.state == ReadState::Unreadable)
        throw PlatformError(CannotOpenFileText(ShownPath(configPath), saved.error));

    const std::pair<std::string_view, const std::optional<std::string>*> values[] = {
        {"x0", &saved.x0}, {"y0", &saved.y0}, {"aivalue", &saved.aivalue}};
    std::string missing;
    for (const auto& [key, value] : values) {
        if (!*value)
            missing += (missing.empty() ? "" : ",") + std::string(key);
        else if (!json)
            out = WriteConsoleText(stdout, std::string(key) + '=' + **value + '\n') && out;
    }
    if (json) {
        // Keys sorted, as the output has always had them; JSON is UTF-8 whatever the locale.
        const JsonMember members[] = {
            {"aivalue", saved.aivalue}, {"x0", saved.x0}, {"y0", saved.y0}};
        const std::string line = JsonObject(members) + '\n';
        out = std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && out;
    }
    if (!missing.empty()) {
        messages.showMessage(Format(kSavedValueMissingMessage, {missing}));
        if (saved.cut)
            messages.showMessage(std::string(kTooLargeReason));
        return ExitRefused;
    }
    return ExitDone;
}

int Run(const Request& request, MessageSink& messages, bool& out)
{
    const std::filesystem::path configPath =
        request.config ? PathFromArgument(*request.config) : ConfigFilePath();
    const char32_t decimalSymbol = ReadDecimalSymbol();
    // Every value is checked before any is written.
    std::vector<SaveCheck> checks;
    for (const auto& [option, value] : request.saves) {
        checks.push_back(option == CenterOption ? CheckCenterPoint(value)
                                                : CheckThreshold(value, decimalSymbol));
        if (!checks.back().passed()) {
            messages.showMessage(checks.back().refusal);
            return ExitRefused;
        }
    }
    // Each in its own update; a failed one stops the rest, so what is in the
    // file is always a prefix of what was asked.
    ReasonSink explained(messages, configPath);
    for (const SaveCheck& check : checks) {
        if (!RunSave(check, configPath, explained))
            return ExitRefused;
    }
    return request.show ? Show(configPath, request.json, messages, out) : ExitDone;
}

} // namespace

int RunCommandLine(const std::vector<std::string>& arguments)
{
    auto parsed = ParseArguments(arguments);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;

    ConsoleSink messages(stderr);
    ReportSink report(messages);
    int status = ExitDone;
    bool out = true;
    RunReported(report, [&] { status = Run(std::get<Request>(parsed), messages, out); });
    if (report.reported)
        return ExitPlatform;
    if (std::fflush(stdout) != 0 || !out) {
        report.showMessage(ErrorReportText(kStreamWriteErrorText));
        return ExitPlatform;
    }
    return status;
}

} // namespace quenz
