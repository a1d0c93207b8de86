#include "cli/CommandLine.h"

#include "calibration/Save.h"
#include "cli/ConsoleSink.h"
#include "config/ConfigFile.h"
#include "config/SavedValues.h"
#include "platform/ArgumentBytes.h"
#include "platform/DecimalSymbol.h"
#include "platform/ErrorReport.h"
#include "platform/LineFile.h"
#include "platform/NativePath.h"
#include "platform/OsErrorText.h"
#include "platform/PlatformError.h"

#include <QCommandLineParser>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cstdio>
#include <optional>
#include <variant>
#include <vector>

namespace quenz {

namespace {

const QString kCenter = QStringLiteral("center");
const QString kThreshold = QStringLiteral("threshold");
const QString kShow = QStringLiteral("show");
const QString kJson = QStringLiteral("json");
const QString kConfig = QStringLiteral("config");

// The error report as a sink: remembers that something was reported.
class ReportSink : public MessageSink {
public:
    explicit ReportSink(MessageSink& out) : out_(out) {}
    void showMessage(const QString& text) override
    {
        reported = true;
        out_.showMessage(text);
    }
    bool reported = false;

private:
    MessageSink& out_;
};

struct Request {
    // The values to save, in the order given: option name and value.
    std::vector<std::pair<QString, QString>> saves;
    bool show = false;
    bool json = false;
    std::optional<QByteArray> config; // the --config value as given, in bytes
};

void Print(std::FILE* stream, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

int UsageError(const QString& text)
{
    Print(stderr,
          ConsoleBytes(
              QStringLiteral("quenzcalib-cli: %1\nTry 'quenzcalib-cli --help'.\n").arg(text)));
    return ExitUsage;
}

// The arguments as a request, or the usage error's exit status.
std::variant<Request, int> ParseArguments(int argc, const char* const argv[])
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Saves the center point and the return threshold into the configuration file with the "
        "calibration window's rules, or shows what the file holds. Messages go to standard "
        "error. Exit status: 0 done, 1 refused or file missing, in use or without a key, 2 "
        "wrong arguments, 3 platform error."));
    // Not Qt's own help option, which also offers help on Qt's options.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Prints this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Prints the version."));
    parser.addOptions({help, version});
    parser.addOptions({
        {kCenter, QStringLiteral("Saves the center point X,Y as x0 and y0."),
         QStringLiteral("X,Y")},
        {kThreshold,
         QStringLiteral("Saves the return threshold V (greater than 0, less than 1; "
                        "your locale's decimal symbol) as aivalue."),
         QStringLiteral("V")},
        {kShow, QStringLiteral("Prints x0, y0 and aivalue as the file holds them now.")},
        {kJson, QStringLiteral("With --show: prints them as one JSON object.")},
        {kConfig,
         QStringLiteral("Uses the file at PATH instead of data/config.ini beside the program."),
         QStringLiteral("PATH")},
    });

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(arguments))
        return UsageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return UsageError(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    const QStringList found = parser.optionNames();
    for (const QString& name : {kCenter, kThreshold, kConfig}) {
        if (found.count(name) > 1)
            return UsageError(QStringLiteral("Option '--%1' given more than once.").arg(name));
    }
    if (parser.isSet(help)) {
        Print(stdout, ConsoleBytes(parser.helpText()));
        return ExitDone;
    }
    if (parser.isSet(version)) {
        Print(stdout, QByteArrayLiteral("quenzcalib-cli " QUENZ_VERSION "\n"));
        return ExitDone;
    }

    Request request;
    for (const QString& name : found) {
        if (name == kCenter || name == kThreshold)
            request.saves.emplace_back(name, parser.value(name));
    }
    request.show = parser.isSet(kShow);
    request.json = parser.isSet(kJson);
    if (request.json && !request.show)
        return UsageError(QStringLiteral("Option '--json' needs '--show'."));
    if (request.saves.empty() && !request.show)
        return UsageError(QStringLiteral("Nothing to do: give --center, --threshold or --show."));
    if (parser.isSet(kConfig))
        request.config = LongOptionBytes(argc, argv, "config", {"center", "threshold", "config"});
    return request;
}

// Prints the three values the file holds; a missing key is left out of the
// lines and null in JSON, and reported.
int Show(const std::filesystem::path& configPath, bool json, MessageSink& messages)
{
    const SavedValues saved = ReadSavedValues(configPath);
    if (saved.state == ReadState::Missing) {
        messages.showMessage(kConfigUnavailableMessage);
        return ExitRefused;
    }
    if (saved.state == ReadState::Unreadable)
        throw PlatformError(CannotOpenFileText(ShownPath(configPath), saved.error));

    const std::pair<QString, const std::optional<QString>*> values[] = {
        {QStringLiteral("x0"), &saved.x0},
        {QStringLiteral("y0"), &saved.y0},
        {QStringLiteral("aivalue"), &saved.aivalue}};
    QStringList missing;
    QJsonObject object;
    QByteArray lines;
    for (const auto& [key, value] : values) {
        if (!*value)
            missing << key;
        if (json)
            object.insert(key, *value ? QJsonValue(**value) : QJsonValue());
        else if (*value)
            lines += ConsoleBytes(key + u'=' + **value) + '\n';
    }
    // JSON is UTF-8 whatever the locale.
    Print(stdout, json ? QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n' : lines);
    if (!missing.isEmpty()) {
        messages.showMessage(kSavedValueMissingMessage.arg(missing.join(u',')));
        return ExitRefused;
    }
    return ExitDone;
}

int Run(const Request& request, MessageSink& messages)
{
    const std::filesystem::path configPath =
        request.config ? std::filesystem::path(request.config->toStdString()) : ConfigFilePath();
    const QChar decimalSymbol = ReadDecimalSymbol();
    // Every value is checked before any is written.
    std::vector<SaveCheck> checks;
    for (const auto& [name, value] : request.saves) {
        checks.push_back(name == kCenter ? CheckCenterPoint(value)
                                         : CheckThreshold(value, decimalSymbol));
        if (!checks.back().passed()) {
            messages.showMessage(checks.back().refusal);
            return ExitRefused;
        }
    }
    // Each in its own update; a failed one stops the rest, so what is in the
    // file is always a prefix of what was asked.
    for (const SaveCheck& check : checks) {
        if (!RunSave(check, configPath, messages))
            return ExitRefused;
    }
    return request.show ? Show(configPath, request.json, messages) : ExitDone;
}

} // namespace

int RunCommandLine(int argc, const char* const argv[])
{
    auto parsed = ParseArguments(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;

    ConsoleSink messages(stderr);
    ReportSink report(messages);
    int status = ExitDone;
    RunReported(report, [&] { status = Run(std::get<Request>(parsed), messages); });
    if (report.reported)
        return ExitPlatform;
    if (std::fflush(stdout) != 0) {
        report.showMessage(ErrorReportText(kStreamWriteErrorText));
        return ExitPlatform;
    }
    return status;
}

} // namespace quenz
