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

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <span>
#include <variant>

namespace quenz {

namespace {

constexpr std::string_view kDescription =
    "Saves the center point and the return threshold into the configuration file with the "
    "calibration window's rules, or shows what the file holds. Messages go to standard "
    "error.";

// One meaning per status, so that a script can tell what is in the file.
const HelpRow kExitStatuses[] = {
    {"0", "Every value asked for was saved or shown."},
    {"1", "A value was refused, or the file is missing, in use or without a key, or --show "
          "found a value missing or one that would be refused. Nothing was written."},
    {"2", "Wrong arguments. Nothing was written."},
    {"3", "A platform error; its text was printed. Nothing was written."},
    {"4", "Partly applied: a value was saved, then a later one was refused or failed (or "
          "--show did). Standard error names what was saved."},
};

// Indexes into kOptions.
enum Option : std::size_t {
    HelpOption,
    VersionOption,
    CenterOption,
    ThresholdOption,
    ShowOption,
    JsonOption,
    ConfigOption,
    WaitOption,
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
    {{"wait"},
     "Tries a file that another program has open again for up to S seconds before it is "
     "reported in use (default 0.3; 0 refuses it at once).",
     "S"},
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

// Says each notice once a run, though every update looks for an interrupted
// save again and tells what it finds.
class OnceSink : public MessageSink {
public:
    explicit OnceSink(MessageSink& out) : out_(out) {}
    void showMessage(const std::string& text) override
    {
        if (std::find(told_.begin(), told_.end(), text) == told_.end())
            out_.showMessage(text);
    }
    void tell(const std::vector<std::string>& notices)
    {
        for (const std::string& notice : notices)
            showMessage(notice);
        heard(notices);
    }
    // What an update told through this sink: not said again this run.
    void heard(const std::vector<std::string>& notices)
    {
        told_.insert(told_.end(), notices.begin(), notices.end());
    }

private:
    MessageSink& out_;
    std::vector<std::string> told_;
};

constexpr std::string_view kTooLargeReason = "文件过大：只读了开头4 MiB";
// %1 the key or keys, %2 why the tool would not save that value.
constexpr std::string_view kSavedValueRefusedMessage = "配置文件config.ini中的%1项无效：%2";

struct Request {
    // The values to save, in the order given: option and value as text.
    std::vector<std::pair<Option, std::string>> saves;
    bool show = false;
    bool json = false;
    std::optional<std::string> config; // the --config value as given, in bytes
    std::chrono::milliseconds wait = kPassingReaderWait;
};

// Seconds as a plain decimal number with "." ("2", "0.5"), up to a day; the
// same in every locale, as a script's argument should be.
std::optional<std::chrono::milliseconds> WaitOf(std::string_view text)
{
    double seconds = -1;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !(seconds >= 0) ||
        seconds > 86400 || text.starts_with('-'))
        return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
}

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
    for (const Option option : {CenterOption, ThresholdOption, ConfigOption, WaitOption}) {
        if (count(option) > 1)
            return UsageError("Option '--" + std::string(kOptions[option].names.front()) +
                              "' given more than once.");
    }
    if (count(HelpOption) > 0) {
        const std::string program = arguments.empty() ? "" : ArgumentText(arguments.front());
        WriteConsoleText(stdout, HelpText(program, kDescription, kOptions) + '\n' +
                                     HelpSection("Exit status", kExitStatuses));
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
        else if (found.option == WaitOption) {
            const auto wait = WaitOf(found.value);
            if (!wait)
                return UsageError("Option '--wait' takes seconds, such as 2 or 0.5, not '" +
                                  found.value + "'.");
            request.wait = *wait;
        }
    }
    request.show = count(ShowOption) > 0;
    request.json = count(JsonOption) > 0;
    if (request.json && !request.show)
        return UsageError("Option '--json' needs '--show'.");
    if (request.saves.empty() && !request.show)
        return UsageError("Nothing to do: give --center, --threshold or --show.");
    return request;
}

// The check that saving value for option would pass, or the refusal. A text
// that is no number is refused with the conversion error, as any other value.
SaveCheck CheckValue(Option option, const std::string& value, char32_t decimalSymbol)
{
    if (option == CenterOption)
        return CheckCenterPoint(value);
    try {
        return CheckThreshold(value, decimalSymbol);
    } catch (const PlatformError& error) {
        return {ErrorReportText(error.text()), {}, {}};
    }
}

// Prints the three values the file holds; a missing key is left out of the
// lines and null in JSON, and reported, as is a value the tool would refuse
// to save. out turns false when a write failed.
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
            missing.append(missing.empty() ? "" : ",").append(key);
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
    int status = ExitDone;
    if (!missing.empty()) {
        messages.showMessage(Format(kSavedValueMissingMessage, {missing}));
        if (saved.cut)
            messages.showMessage(std::string(kTooLargeReason));
        status = ExitRefused;
    }
    std::vector<std::pair<std::string_view, SaveCheck>> checks;
    if (saved.x0 && saved.y0)
        checks.emplace_back("x0,y0", CheckValue(CenterOption, *saved.x0 + ',' + *saved.y0, {}));
    if (saved.aivalue)
        checks.emplace_back("aivalue",
                            CheckValue(ThresholdOption, *saved.aivalue, ReadDecimalSymbol()));
    for (const auto& [keys, check] : checks) {
        if (check.passed())
            continue;
        messages.showMessage(Format(kSavedValueRefusedMessage, {keys, check.refusal}));
        status = ExitRefused;
    }
    return status;
}

// The option's name as given on the command line.
std::string OptionName(Option option)
{
    return "--" + std::string(kOptions[option].names.back());
}

// Names what was saved before a later step failed.
std::string PartlyAppliedText(const std::vector<Option>& saved, std::string_view failed)
{
    std::string names;
    for (std::size_t i = 0; i < saved.size(); ++i)
        names.append(i == 0                  ? ""
                     : i + 1 == saved.size() ? " and "
                                             : ", ")
            .append(OptionName(saved[i]));
    return "quenzcalib-cli: partly applied: " + names +
           (saved.size() == 1 ? " was saved, " : " were saved, ") + std::string(failed) + ".\n";
}

// Runs the request; saved gets each option whose value was written.
int Run(const Request& request, MessageSink& messages, std::vector<Option>& saved, bool& out)
{
    const std::filesystem::path configPath =
        request.config ? PathFromArgument(*request.config) : ConfigFilePath();
    // A save killed earlier is rolled back before anything is read or written.
    OnceSink told(messages);
    told.tell(RecoverInterruptedSave(configPath));
    const char32_t decimalSymbol = ReadDecimalSymbol();
    // Every value is checked before any is written.
    std::vector<SaveCheck> checks;
    for (const auto& [option, value] : request.saves) {
        checks.push_back(CheckValue(option, value, decimalSymbol));
        if (!checks.back().passed()) {
            messages.showMessage(checks.back().refusal);
            return ExitRefused;
        }
    }
    // Each in its own update; a failed one stops the rest, so what is in the
    // file is always a prefix of what was asked.
    for (std::size_t i = 0; i < checks.size(); ++i) {
        UpdateReport report;
        const bool written = RunSave(checks[i], configPath, told, report, request.wait);
        told.heard(report.notices);
        if (!written) {
            if (!report.reason.empty())
                messages.showMessage(report.reason);
            return ExitRefused;
        }
        saved.push_back(request.saves[i].first);
    }
    return request.show ? Show(configPath, request.json, messages, out) : ExitDone;
}

} // namespace

int RunCommandLine(const std::vector<std::string>& arguments)
{
    auto parsed = ParseArguments(arguments);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Request& request = std::get<Request>(parsed);

    ConsoleSink messages(stderr);
    ReportSink report(messages);
    int status = ExitDone;
    bool out = true;
    std::vector<Option> saved;
    RunReported(report, [&] { status = Run(request, messages, saved, out); });
    if (report.reported) {
        status = ExitPlatform;
    } else if (std::fflush(stdout) != 0 || !out) {
        report.showMessage(ErrorReportText(kStreamWriteErrorText));
        status = ExitPlatform;
    }
    if (status == ExitDone || saved.empty())
        return status;
    std::string failed = "standard output failed";
    if (saved.size() < request.saves.size())
        failed = OptionName(request.saves[saved.size()].first) + " was not";
    else if (request.show)
        failed = "--show failed";
    WriteConsoleText(stderr, PartlyAppliedText(saved, failed));
    return ExitPartly;
}

} // namespace quenz
