#include "cli/CommandLine.h"

#include "calibration/Save.h"
#include "options/CommandLineOptions.h"
#include "cli/ConsoleSink.h"
#include "cli/Json.h"
#include "config/ConfigFile.h"
#include "config/SavedValues.h"
#include "config/UpdateOptions.h"
#include "platform/Console.h"
#include "platform/DecimalSymbol.h"
#include "platform/ErrorReport.h"
#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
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
          "found a value missing, one that would be refused or what an interrupted save left. "
          "Nothing was written."},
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
    {{"json"},
     "Prints one JSON object: the values saved and whether the file changed; with --show, "
     "the values the file holds."},
    {{"config"}, "Uses the file at PATH instead of data/config.ini beside the program.", "PATH"},
    {{"wait"},
     "Tries a file that another program has open again for up to S seconds before it is "
     "reported in use (default 0.3; 0 refuses it at once).",
     "S"},
};

// Argument bytes as text: each byte that starts no UTF-8 character becomes
// U+FFFD on its own, so a stray byte costs one character, never the next.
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
    // Each text once a run: an update tells its notices through here, and
    // its report hands them over again.
    void showMessage(const std::string& text) override
    {
        if (std::find(told_.begin(), told_.end(), text) != told_.end())
            return;
        told_.push_back(text);
        out_.showMessage(text);
    }
    void tell(const std::vector<std::string>& notices)
    {
        for (const std::string& notice : notices)
            showMessage(notice);
    }

private:
    MessageSink& out_;
    std::vector<std::string> told_;
};

constexpr std::string_view kTooLargeReason = "文件过大：只读了开头4 MiB";
// After the saved message, when the file already held the value as written
// and was left alone: a script can then skip what a change would need.
constexpr std::string_view kUnchangedMessage = "未改变";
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

// One JSON object on a line of its own, UTF-8 whatever the locale.
bool WriteJson(std::span<const JsonMember> members)
{
    const std::string line = JsonObject(members) + '\n';
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
}

// Prints the three values the file holds; a missing key is left out of the
// lines and null in JSON, and reported, as is a value the tool would refuse
// to save, and values a killed save left (undone: why they were not rolled
// back). changed, after saves, goes into the JSON object too. out turns
// false when a write failed.
int Show(const std::filesystem::path& configPath, bool json, std::optional<bool> changed,
         const std::string& undone, MessageSink& messages, bool& out)
{
    const SavedValues saved = ReadSavedValues(configPath);
    // Said as a save says it of the same file; only a failure of the system's is one.
    if (saved.state != ReadState::Read && !saved.reason.empty()) {
        messages.showMessage(std::string(kConfigUnavailableMessage));
        messages.showMessage(saved.reason);
        return ExitRefused;
    }
    if (saved.state != ReadState::Read)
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
        // Keys sorted, as the output has always had them.
        std::vector<JsonMember> members = {
            {"aivalue", saved.aivalue}, {"x0", saved.x0}, {"y0", saved.y0}};
        if (changed)
            members.insert(members.begin() + 1, JsonMember{"changed", {}, *changed});
        out = WriteJson(members) && out;
    }
    int status = ExitDone;
    if (!undone.empty()) {
        messages.showMessage(Format(kHalfWrittenNotice, {undone}));
        status = ExitRefused;
    }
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
    std::string undone;
    told.tell(RecoverInterruptedSave(configPath, undone));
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
    UpdateOptions options;
    options.wait = request.wait;
    options.skipUnchanged = true;
    const std::string locale = ReadLocaleName();
    bool changed = false;
    std::vector<JsonMember> members;
    // Each in its own update; a failed one stops the rest, so what is in the
    // file is always a prefix of what was asked.
    for (std::size_t i = 0; i < checks.size(); ++i) {
        UpdateReport report;
        const bool written = RunSave(checks[i], configPath, told, report, options);
        told.tell(report.notices); // through the sink already, if at all
        if (!written) {
            if (!report.reason.empty())
                messages.showMessage(report.reason);
            return ExitRefused;
        }
        saved.push_back(request.saves[i].first);
        // After the saved message, which scripts have always looked for.
        if (!report.changed)
            messages.showMessage(std::string(kUnchangedMessage));
        if (const std::string note = DecimalSymbolNote(checks[i], report, locale); !note.empty())
            messages.showMessage(note);
        changed = changed || report.changed;
        for (const auto& [key, value] : checks[i].pairs)
            members.push_back({key, value});
    }
    const std::optional<bool> savedChanged =
        checks.empty() ? std::nullopt : std::optional<bool>(changed);
    // A save that went through rolled the file back first.
    if (request.show)
        return Show(configPath, request.json, savedChanged, request.saves.empty() ? undone : "",
                    messages, out);
    if (request.json) {
        members.push_back({"changed", {}, changed});
        std::sort(members.begin(), members.end(),
                  [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
        out = WriteJson(members) && out;
    }
    return ExitDone;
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
