/*
 * Runs the command-line program and checks its exit status, both output streams and the bytes left
 * in the configuration file. Table rows go through one parameterized body, which writes the
 * starting file, runs the program once and compares all four results; every table joins shared
 * rows to rows written here. Single tests cover what a row cannot express: a second process
 * holding the file, links, leftover copies, other locales, a file elsewhere and the libraries
 * loaded. The last test runs the window program instead and does without the fixture, because its
 * arguments all end in a usage error.
 */
#include "CliFixture.h"
#include "CliRows.h"
#include "Files.h"
#include "OpenFileHolder.h"
#include "ProcessHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringConverter>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenz {
namespace {

using namespace testing::clifixture;

using testing::ReadBytes;
using testing::WriteBytes;
using testing::WriteConfigFile;

// One run and what is expected of it. The defaults let a refusal row stop at err: it then expects
// empty standard output and an untouched file.
struct CliCase {
    const char* name;
    QStringList args;
    QByteArray before; // data/config.ini beside the executable, or NoFile
    int status;
    QString err;
    QByteArray out = {};
    // Resolved against before when the results are compared. With before set to NoFile, the
    // default therefore also demands that the run creates no file.
    QByteArray after = Unchanged;
};

// The rows every system's command line passes, then this one's own.
std::vector<CliCase> WithSharedRows(const std::vector<testing::cli::CliCase>& shared,
                                    std::initializer_list<CliCase> own)
{
    std::vector<CliCase> rows;
    for (const testing::cli::CliCase& row : shared) {
        QStringList args;
        for (const std::string& arg : row.args)
            args << QString::fromStdString(arg);
        // QString::fromStdString decodes UTF-8, so shared messages must be in that encoding, while
        // the byte arrays take the bytes as they are. The markers are recognised by their text: a
        // shared row has to spell them exactly like NoFile and Unchanged. Only the pointer of name
        // is carried over, so its text must outlive the rows, as a string literal does.
        rows.push_back({row.name, args, QByteArray::fromStdString(row.before), row.status,
                        QString::fromStdString(row.err), QByteArray::fromStdString(row.out),
                        QByteArray::fromStdString(row.after)});
    }
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

// GoogleTest treats each instantiation as a suite of its own, so every table below gets a new
// temporary folder and a new copy of the executable, while the rows within a table share them.
class CommandLineTableTest : public CommandLineTest,
                             public ::testing::WithParamInterface<CliCase> {};

TEST_P(CommandLineTableTest, StatusMessagesAndFileBytes)
{
    const CliCase& c = GetParam();
    // With NoFile the program meets an empty data folder. A row whose before is "" still writes a
    // file, one of zero length, which the program reports differently: keys not found instead of a
    // missing file.
    if (c.before != NoFile)
        WriteConfigFile(folder_->path(), c.before);

    const Outcome outcome = RunCli(c.args);

    // EXPECT instead of ASSERT, so one failing run reports status, messages, output and file
    // together.
    EXPECT_EQ(outcome.status, c.status);
    // Decoding as UTF-8 fits because RunCli's default environment sets C.UTF-8. Both sides become
    // std::string so that a failure prints readable text.
    EXPECT_EQ(QString::fromUtf8(outcome.err).toStdString(), c.err.toStdString());
    EXPECT_EQ(outcome.out.toStdString(), c.out.toStdString());
    // A file that is absent before and after compares as NoFile on both sides.
    EXPECT_EQ(ConfigBytes().toStdString(),
              (c.after == Unchanged ? c.before : c.after).toStdString());
}

const QStringList Center412 = {"--center", "412,288"};

// Accepted input is written in a normal form: " 007, 300" loses its blank and its zeros and is
// stored as 7 and 300, and .5 becomes 0.50. The key that was not asked for keeps its bytes. The
// function at the end of each table makes the row's name part of the test name, so names must be
// unique within a table, shared rows included, and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Saves, CommandLineTableTest,
    ::testing::ValuesIn(WithSharedRows(testing::cli::SaveRows(),
                                       {CliCase{"CenterWithBlanksAndZeros",
                                                {"--center", " 007, 300"},
                                                Original,
                                                0,
                                                CenterSaved,
                                                {},
                                                "x0=7\r\ny0=300\r\naivalue=0.95\r\n"},
                                        CliCase{"ThresholdLeadingSymbol",
                                                {"--threshold", ".5"},
                                                Original,
                                                0,
                                                ThresholdSaved,
                                                {},
                                                "x0=400\r\ny0=300\r\naivalue=0.50\r\n"}})),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Refusals, CommandLineTableTest,
    ::testing::ValuesIn(WithSharedRows(
        testing::cli::RefusalRows(),
        {CliCase{"CenterThreePieces", {"--center", "400,300,"}, Original, 1, CenterFormat},
         CliCase{"CenterNotNumbers", {"--center", "abc,def"}, Original, 1, CenterFormat},
         CliCase{"CenterEmpty", {"--center="}, Original, 1, CenterFormat},
         CliCase{"ThresholdZero", {"--threshold", "0"}, Original, 1, ThresholdRange},
         CliCase{"ThresholdRoundsToOne", {"--threshold", "0.999"}, Original, 1, ThresholdRange},
         CliCase{"ThresholdRoundsToZero", {"--threshold", "0.001"}, Original, 1, ThresholdRange},
         CliCase{"ThresholdEmpty",
                 {"--threshold="},
                 Original,
                 1,
                 "'' is not a valid floating point value.\n"},
         CliCase{"RefusedCenterKeepsThreshold",
                 {"--threshold", "0.5", "--center", "400"},
                 Original,
                 1,
                 CenterFormat},
         CliCase{"UnparsableThresholdKeepsCenter",
                 {"--center", "412,288", "--threshold", "x"},
                 Original,
                 1,
                 "'x' is not a valid floating point value.\n"}})),
    [](const auto& info) { return std::string(info.param.name); });

// A missing key, unlike a bad value, comes to light only when its own save runs, so an earlier
// save stands and the status is 4. In MissingKeysOfSecondSave the threshold goes from 0.95 to
// 0.50, then the center finds neither x0 nor y0. MissingFileBoth ends with 1 because nothing had
// been saved before the failure. The show row prints the new x0 and y0 before it fails; standard
// output has bare newlines while the file keeps CRLF.
INSTANTIATE_TEST_SUITE_P(
    FileProblems, CommandLineTableTest,
    ::testing::ValuesIn(WithSharedRows(
        testing::cli::FileProblemRows(),
        {// The first failed save stops the rest: one message.
         CliCase{"MissingFileBoth",
                 {"--center", "1,2", "--threshold", "0.5"},
                 NoFile,
                 1,
                 Unavailable + MissingReason},
         CliCase{"MissingKeysOfSecondSave",
                 {"--threshold", "0.5", "--center", "1,2"},
                 "aivalue=0.95\r\n",
                 4,
                 ThresholdSaved + QStringLiteral("配置文件config.ini中没有找到x0,y0项，未保存!\n") +
                     PartlyApplied("--threshold was saved, --center was not"),
                 {},
                 "aivalue=0.50\r\n"},
         CliCase{"ShowAfterSaveFindsAKeyMissing",
                 {"--center", "1,2", "--show"},
                 "x0=400\r\ny0=300\r\n",
                 4,
                 CenterSaved + QStringLiteral("配置文件config.ini中没有找到aivalue项\n") +
                     PartlyApplied("--center was saved, --show failed"),
                 "x0=1\ny0=2\n",
                 "x0=1\r\ny0=2\r\n"}})),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Show, CommandLineTableTest,
    ::testing::ValuesIn(WithSharedRows(
        testing::cli::ShowRows(),
        {CliCase{"FirstHoldingLineBlanksRemoved",
                 {"--show"},
                 "; x0=1\nmaxx0=9\n  x0 = 412 \ny0=288\naivalue=0.90\nx0=1\n",
                 0,
                 "",
                 "x0=412\ny0=288\naivalue=0.90\n"},
         CliCase{"WithoutX0",
                 {"--show"},
                 "y0=300\r\naivalue=0.95\r\n",
                 1,
                 QStringLiteral("配置文件config.ini中没有找到x0项\n"),
                 "y0=300\naivalue=0.95\n"},
         CliCase{"WithoutY0",
                 {"--show"},
                 "x0=400\r\naivalue=0.95\r\n",
                 1,
                 QStringLiteral("配置文件config.ini中没有找到y0项\n"),
                 "x0=400\naivalue=0.95\n"},
         CliCase{"EmptyFile",
                 {"--show"},
                 "",
                 1,
                 QStringLiteral("配置文件config.ini中没有找到x0,y0,aivalue项\n"),
                 ""},
         CliCase{"JsonWithoutY0",
                 {"--show", "--json"},
                 "x0=400\r\naivalue=0.95\r\n",
                 1,
                 QStringLiteral("配置文件config.ini中没有找到y0项\n"),
                 R"({"aivalue":"0.95","x0":"400","y0":null})"
                 "\n"},
         CliCase{"JsonWithoutAivalue",
                 {"--show", "--json"},
                 "x0=400\r\ny0=300\r\n",
                 1,
                 QStringLiteral("配置文件config.ini中没有找到aivalue项\n"),
                 R"({"aivalue":null,"x0":"400","y0":"300"})"
                 "\n"},
         CliCase{"JsonEscapesText",
                 {"--show", "--json"},
                 "x0=\"4\\0\"\r\ny0=300\r\naivalue=0.95",
                 1,
                 CenterRefusedShown,
                 R"({"aivalue":"0.95","x0":"\"4\\0\"","y0":"300"})"
                 "\n"},
         CliCase{"JsonEscapesControlCharacters",
                 {"--show", "--json"},
                 "x0=4\x01\x1F\x7F/\r\ny0=\\u\r\naivalue=0.95",
                 1,
                 CenterRefusedShown,
                 R"({"aivalue":"0.95","x0":"4\u0001\u001f)"
                 "\x7F"
                 R"(/","y0":"\\u"})"
                 "\n"},
         CliCase{"Utf8MarkWithChineseComment",
                 {"--show", "--json"},
                 QStringLiteral("\uFEFF; 中心点\r\nx0=412\r\ny0=288\r\naivalue=0.90\r\n").toUtf8(),
                 0,
                 "",
                 R"({"aivalue":"0.90","x0":"412","y0":"288"})"
                 "\n"},
         // A value the tool would refuse to save is printed, then said.
         CliCase{"CenterNotNumbers",
                 {"--show"},
                 "x0=abc\r\ny0=300\r\naivalue=0.95\r\n",
                 1,
                 QStringLiteral("配置文件config.ini中的x0,y0项无效：当前中心点数据格式错误!\n"),
                 "x0=abc\ny0=300\naivalue=0.95\n"},
         CliCase{"CenterOutsideThePicture",
                 {"--show", "--json"},
                 "x0=800\r\ny0=0\r\naivalue=0.95\r\n",
                 1,
                 QStringLiteral("配置文件config.ini中的x0,y0项无效：当前中心点超出图片范围!\n"),
                 R"({"aivalue":"0.95","x0":"800","y0":"0"})"
                 "\n"},
         CliCase{"ThresholdOutOfRange",
                 {"--show"},
                 "x0=400\r\ny0=300\r\naivalue=1.5\r\n",
                 1,
                 QStringLiteral("配置文件config.ini中的aivalue项无效：") + ThresholdRange,
                 "x0=400\ny0=300\naivalue=1.5\n"},
         CliCase{
             "ThresholdNotANumber",
             {"--show", "--json"},
             "x0=400\r\ny0=300\r\naivalue=abc\r\n",
             1,
             QStringLiteral("配置文件config.ini中的aivalue项无效：'abc' is not a valid floating "
                            "point value.\n"),
             R"({"aivalue":"abc","x0":"400","y0":"300"})"
             "\n"},
         CliCase{"ThresholdOtherDecimalSymbol",
                 {"--show"},
                 "x0=400\r\ny0=300\r\naivalue=0,90\r\n",
                 1,
                 QStringLiteral("配置文件config.ini中的aivalue项无效：'0,90' is not a valid "
                                "floating point value.\n"),
                 "x0=400\ny0=300\naivalue=0,90\n"},
         CliCase{"KeyMissingAndValueRefused",
                 {"--show"},
                 "x0=4\r\ny0=-1\r\n",
                 1,
                 QStringLiteral("配置文件config.ini中没有找到aivalue项\n"
                                "配置文件config.ini中的x0,y0项无效：当前中心点超出图片范围!\n"),
                 "x0=4\ny0=-1\n"},
         CliCase{"ThresholdAsTheToolWritesIt",
                 {"--show"},
                 "x0=0\r\ny0=599\r\naivalue=0.01\r\n",
                 0,
                 "",
                 "x0=0\ny0=599\naivalue=0.01\n"}})),
    [](const auto& info) { return std::string(info.param.name); });

// Only wrong arguments give status 2, and the file stays as it was. In "-xhz" the h is a known
// option, so just x and z are listed. After "--" even --json counts as a plain argument. A
// repeated option is refused although both values are the same. The version row is no error; it
// sits here to cover the short spelling, with status 0 and its text on standard output.
INSTANTIATE_TEST_SUITE_P(
    UsageErrors, CommandLineTableTest,
    ::testing::ValuesIn(WithSharedRows(
        testing::cli::UsageErrorRows(),
        {CliCase{"MissingValue",
                 {"--threshold"},
                 Original,
                 2,
                 Usage("Missing value after '--threshold'.")},
         CliCase{"ThresholdTwice",
                 {"--threshold", "0.5", "--threshold", "0.5"},
                 Original,
                 2,
                 Usage("Option '--threshold' given more than once.")},
         CliCase{"ConfigTwice",
                 {"--show", "--config", "a", "--config", "b"},
                 Original,
                 2,
                 Usage("Option '--config' given more than once.")},
         CliCase{"PositionalArgument",
                 {"412,288"},
                 Original,
                 2,
                 Usage("Unexpected argument '412,288'.")},
         CliCase{"ValueForSwitch",
                 {"--show=yes"},
                 Original,
                 2,
                 Usage("Unexpected value after '--show'.")},
         CliCase{
             "UnknownOptions", {"-xhz", "--show"}, Original, 2, Usage("Unknown options: x, z.")},
         CliCase{
             "ValueForShortSwitch", {"-h=1"}, Original, 2, Usage("Unexpected value after '-h'.")},
         // The last wrong argument is named, not an unknown option before it.
         CliCase{"LastErrorNamed",
                 {"--centre", "--threshold"},
                 Original,
                 2,
                 Usage("Missing value after '--threshold'.")},
         CliCase{"DoubleDashEndsOptions",
                 {"--show", "--", "--json"},
                 Original,
                 2,
                 Usage("Unexpected argument '--json'.")},
         CliCase{"VersionCompacted", {"-v"}, Original, 0, "", "quenzcalib-cli 1.0\n"}})),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, HelpNamesEveryOptionOnStandardOutput)
{
    const Outcome outcome = RunCli({QStringLiteral("--help")});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, QByteArray());
    // Looks only for each option with its placeholder, so rewording a description does not fail
    // here; HelpTextInFull pins the whole text.
    for (const char* option : {"--center <X,Y>", "--threshold <V>", "--show", "--json",
                               "--config <PATH>", "--wait <S>", "--version"})
        EXPECT_TRUE(outcome.out.contains(option)) << option;
}

// The text scripts and users have always seen, the program as called first.
TEST_F(CommandLineTest, HelpTextInFull)
{
    // The short spelling, since the test above runs the long one.
    const Outcome outcome = RunCli({QStringLiteral("-h")});
    EXPECT_EQ(outcome.status, 0);
    // The usage line repeats the path the program was started by, which lies in a temporary folder
    // and so has to be put in at run time. The rest is compared to the byte, line breaks and
    // column widths included: a new option or a changed wording needs the same edit here.
    EXPECT_EQ(
        outcome.out.toStdString(),
        "Usage: " + Executable().toStdString() +
            " [options]\n"
            "Saves the center point and the return threshold into the configuration file "
            "with the calibration window's rules, or shows what the file holds. Messages go "
            "to standard error.\n"
            "\n"
            "Options:\n"
            "  -h, --help       Prints this help.\n"
            "  -v, --version    Prints the version.\n"
            "  --center <X,Y>   Saves the center point X,Y as x0 and y0.\n"
            "  --threshold <V>  Saves the return threshold V (greater than 0, less than 1;\n"
            "                   your locale's decimal symbol) as aivalue.\n"
            "  --show           Prints x0, y0 and aivalue as the file holds them now.\n"
            "  --json           Prints one JSON object: the values saved and whether the\n"
            "                   file changed; with --show, the values the file holds.\n"
            "  --config <PATH>  Uses the file at PATH instead of data/config.ini beside the\n"
            "                   program.\n"
            "  --wait <S>       Tries a file that another program has open again for up to S\n"
            "                   seconds before it is reported in use (default 0.3; 0 refuses\n"
            "                   it at once).\n"
            "\n"
            "Exit status:\n"
            "  0  Every value asked for was saved or shown.\n"
            "  1  A value was refused, or the file is missing, in use or without a key, or\n"
            "     --show found a value missing, one that would be refused or what an\n"
            "     interrupted save left. Nothing was written.\n"
            "  2  Wrong arguments. Nothing was written.\n"
            "  3  A platform error; its text was printed. Nothing was written.\n"
            "  4  Partly applied: a value was saved, then a later one was refused or failed\n"
            "     (or --show did). Standard error names what was saved.\n");
}

// Help, version and usage errors touch nothing, not even the copy a killed
// save left: only a save or a show rolls it back.
TEST_F(CommandLineTest, OnlyASaveOrAShowLooksForAnInterruptedSave)
{
    // Cut off in the middle of y0 and without aivalue, so rolling back to Original would change
    // the bytes and be noticed.
    const QByteArray halfWritten = "x0=412\r\ny0=3";
    WriteConfigFile(folder_->path(), halfWritten);
    // Must be the name the program itself looks for, or the checks below would prove nothing.
    // LeftoverCopyIsToldFirstAndOnce uses the same name and there the program reacts to it.
    const QString copy = folder_->filePath(QStringLiteral("data/.config.ini.quenz-backup"));
    WriteBytes(copy, Original);
    // The last entry has no arguments at all, which is a usage error as well.
    const std::pair<QStringList, int> runs[] = {
        {{"--help"}, 0}, {{"--version"}, 0}, {{"--centre", "1,2"}, 2}, {{}, 2}};
    // The two files are written once, before the loop: no run may alter them, so a later run also
    // starts from the same state.
    for (const auto& [args, status] : runs) {
        const Outcome outcome = RunCli(args);
        EXPECT_EQ(outcome.status, status) << args.join(u' ').toStdString();
        EXPECT_EQ(ConfigBytes(), halfWritten);
        EXPECT_EQ(ReadBytes(copy), Original);
    }
}

TEST_F(CommandLineTest, FileHeldOpenByAnotherProcessIsInUse)
{
    WriteConfigFile(folder_->path(), Original);
    // A variable of its own, declared before the holder, because the lambda takes it by reference
    // and needs the encoded bytes alive when it runs.
    const QByteArray path = QFile::encodeName(ConfigPath());
    // Opening for reading is enough to count as in use. The descriptor is not closed in the
    // lambda, so it stays open as long as the process that opened it.
    testing::HoldingChild holder([&] { return ::open(path.constData(), O_RDONLY) >= 0; });
    // Without this check a failed open would let the save succeed, and the test would then blame
    // the program.
    ASSERT_TRUE(holder.ready());

    const Outcome outcome = RunCli({"--center", "412,288", "--threshold", "0.5"});

    EXPECT_EQ(outcome.status, 1);
    // The described message first, then why on a line of its own.
    EXPECT_TRUE(QString::fromUtf8(outcome.err).startsWith(Unavailable + HeldOpen))
        << outcome.err.toStdString();
    // One line for the message and one for the reason. Two saves were asked for, so a second
    // report would raise the count.
    EXPECT_EQ(outcome.err.count('\n'), 2) << outcome.err.toStdString();
    EXPECT_EQ(ConfigBytes(), Original);
}

// The reason names the program that holds the file and its process id.
TEST_F(CommandLineTest, ReasonNamesTheProgramHoldingTheFile)
{
    WriteConfigFile(folder_->path(), Original);
    testing::OpenFileHolder holder(ConfigPath());
    ASSERT_TRUE(holder.ready());

    const Outcome outcome = RunCli({"--threshold", "0.5", "--show"});

    EXPECT_EQ(outcome.status, 1);
    // The whole text is compared here, where the test above checks only its start: the holder is
    // the program sleep, and its process id is known from the helper.
    EXPECT_EQ(QString::fromUtf8(outcome.err),
              Unavailable + HeldOpen + QStringLiteral("：sleep（进程 %1）\n").arg(holder.pid()));
    // The failed save also ends the run before --show, so no values are printed.
    EXPECT_EQ(outcome.out, QByteArray());
    EXPECT_EQ(ConfigBytes(), Original);
}

// A copy of the old bytes that the tool cannot judge is left where it is and
// said before anything else, once per run.
TEST_F(CommandLineTest, LeftoverCopyIsToldFirstAndOnce)
{
    const QString copy = folder_->filePath(QStringLiteral("data/.config.ini.quenz-backup"));
    // The notice gives the full path of the copy, so it has to be built from the temporary
    // folder's name.
    const QString notice =
        QStringLiteral("%1 里是一次中断的保存之前的内容，未动它；不再需要时请删除\n").arg(copy);
    // The second run has two saves and a show, three steps that could each come upon the copy, yet
    // its expected text holds the notice a single time, ahead of the messages about the saves.
    const struct {
        QStringList args;
        QString err;
        QByteArray out;
        QByteArray after;
    } runs[] = {
        {{"--show"}, notice, "x0=400\ny0=300\naivalue=0.95\n", Original},
        {{"--center", "1,2", "--threshold", "0.5", "--show"},
         notice + CenterSaved + ThresholdSaved,
         "x0=1\ny0=2\naivalue=0.50\n",
         "x0=1\r\ny0=2\r\naivalue=0.50\r\n"},
    };
    for (const auto& run : runs) {
        // Both files are written again for each run, because the second run changes the
        // configuration file.
        WriteConfigFile(folder_->path(), Original);
        // A complete file whose threshold, 0.10, appears in none of the expected results, so
        // taking values from the copy would show up as a difference.
        WriteBytes(copy, "x0=1\r\ny0=2\r\naivalue=0.10\r\n");

        const Outcome outcome = RunCli(run.args);

        // The notice is information, not a failure: the status stays 0.
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(QString::fromUtf8(outcome.err), run.err);
        EXPECT_EQ(outcome.out, run.out);
        EXPECT_EQ(ConfigBytes(), run.after);
        EXPECT_EQ(ReadBytes(copy), "x0=1\r\ny0=2\r\naivalue=0.10\r\n");
    }
}

// Something foreign at the copy's name that saves by rename go past: told
// once a run, however many saves meet it.
TEST_F(CommandLineTest, ForeignObjectAtTheCopysNameIsToldOnce)
{
    WriteConfigFile(folder_->path(), Original);
    const QString copy = folder_->filePath(QStringLiteral("data/.config.ini.quenz-backup"));
    // The link's target only has to be recognisable afterwards; creating a symbolic link does not
    // require the target to exist.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), copy));
    const QString notice =
        copy + QStringLiteral("：这是一个符号链接，不是保存留下的副本，未跟随，未动它\n");

    const Outcome outcome = RunCli({"--center", "1,2", "--threshold", "0.5"});

    EXPECT_EQ(outcome.status, 0);
    // Two saves ran and both succeeded, with one notice before the first message.
    EXPECT_EQ(QString::fromUtf8(outcome.err), notice + CenterSaved + ThresholdSaved);
    EXPECT_EQ(ConfigBytes(), "x0=1\r\ny0=2\r\naivalue=0.50\r\n");
    // The link is still there and still leads to the same place, so it was neither replaced by a
    // copy nor removed.
    EXPECT_EQ(QFile::symLinkTarget(copy), QStringLiteral("/etc/hostname"));
}

// A link that another account planted in a folder others may write is not
// followed: the described message, then the reason, and the file it leads to
// is untouched.
TEST_F(CommandLineTest, PlantedLinkIsRefusedWithTheReason)
{
    // Giving a file to another owner needs root; other accounts skip the test instead of failing
    // at lchown.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the link to another account";
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // Outside the data folder, so the link really leads elsewhere.
    const QString target = WriteBytes(elsewhere.filePath(QStringLiteral("secret.ini")), Original);
    const QByteArray data = QFile::encodeName(folder_->filePath(QStringLiteral("data")));
    const QByteArray link = QFile::encodeName(ConfigPath());
    // Open to writing by everyone, which makes this the kind of folder where another account could
    // have placed the link. SetUp recreates the folder, so the mode does not reach the next test.
    ASSERT_EQ(::chmod(data.constData(), 0777), 0);
    // The link takes the place of config.ini itself, which is why this test writes no
    // configuration file first.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), link.constData()), 0);
    // lchown changes the owner of the link; chown would follow it and hand over the target
    // instead.
    ASSERT_EQ(::lchown(link.constData(), testing::NobodyUid(), testing::NobodyGid()), 0);

    const Outcome outcome = RunCli(Center412);

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(QString::fromUtf8(outcome.err),
              Unavailable + QStringLiteral("链接指向别处，未跟随\n"));
    // Read through the target's own path, so the check does not depend on what became of the link.
    EXPECT_EQ(ReadBytes(target), Original);
}

TEST_F(CommandLineTest, ConfigOptionUsesAFileElsewhere)
{
    // The file beside the executable exists too, with other values, so that a run using the wrong
    // one is caught.
    WriteConfigFile(folder_->path(), Original);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString other = WriteBytes(elsewhere.filePath(QStringLiteral("site.ini")),
                                     "x0=1\r\ny0=2\r\naivalue=0.10\r\n");

    // Both saves go to the named file. The path is a separate argument here and joined by an
    // equals sign in the next run, so both spellings are covered.
    const Outcome save = RunCli({"--config", other, "--center", "412,288", "--threshold", "0.9"});
    EXPECT_EQ(save.status, 0);
    EXPECT_EQ(QString::fromUtf8(save.err), CenterSaved + ThresholdSaved);
    EXPECT_EQ(ReadBytes(other), "x0=412\r\ny0=288\r\naivalue=0.90\r\n");
    EXPECT_EQ(ConfigBytes(), Original);

    const Outcome show = RunCli({"--show", "--config=" + other});
    EXPECT_EQ(show.status, 0);
    EXPECT_EQ(show.out, "x0=412\ny0=288\naivalue=0.90\n");

    // The added x names a file that does not exist. The run has to report it missing and not fall
    // back to data/config.ini, which is there.
    const Outcome missing = RunCli({"--config", other + "x", "--show"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(QString::fromUtf8(missing.err), Unavailable + MissingReason);
}

// The value after --config is a file name, whatever it looks like.
TEST_F(CommandLineTest, ConfigValueMayLookLikeAnOption)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The file is literally called "--center", in a folder that becomes the working directory, so
    // the bare name finds it.
    const QString other = WriteBytes(elsewhere.filePath(QStringLiteral("--center")), Original);
    // The first --center is taken as the path after --config; the second is the option, with 5,6
    // as its value.
    const Outcome outcome =
        RunCli({"--config", "--center", "--center", "5,6"}, Headless(), elsewhere.path());
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(ReadBytes(other), "x0=5\r\ny0=6\r\naivalue=0.95\r\n");
}

TEST_F(CommandLineTest, DecimalSymbolIsTheLocales)
{
    WriteConfigFile(folder_->path(), Original);
    // 0,876 is rounded to 0,88 and stored with the comma, so the file's text depends on the locale
    // of the run that saved it.
    const Outcome comma = RunCli({"--threshold", "0,876"}, Headless(QStringLiteral("de_DE.UTF-8")));
    EXPECT_EQ(comma.status, 0) << comma.err.toStdString();
    EXPECT_EQ(ConfigBytes(), "x0=400\r\ny0=300\r\naivalue=0,88\r\n");

    const Outcome point = RunCli({"--threshold", "0.9"}, Headless(QStringLiteral("de_DE.UTF-8")));
    // The point is refused, not read as a digit separator. The earlier 0,88 stays in the file for
    // the run below.
    EXPECT_EQ(point.status, 1);
    EXPECT_EQ(point.err, "'0.9' is not a valid floating point value.\n");

    // --show judges the saved value by the same symbol.
    const Outcome show = RunCli({"--show"}, Headless(QStringLiteral("de_DE.UTF-8")));
    // Under C.UTF-8 a comma value is refused, as the row ThresholdOtherDecimalSymbol shows, so a
    // file saved in one locale can fail --show in another.
    EXPECT_EQ(show.status, 0) << show.err.toStdString();
    EXPECT_EQ(show.out, "x0=400\ny0=300\naivalue=0,88\n");
}

// Messages are in the locale's character set; where it cannot hold them (the
// C locale is ASCII), in UTF-8 rather than lost.
TEST_F(CommandLineTest, MessagesInTheLocalesCharacterSet)
{
    WriteConfigFile(folder_->path(), Original);
    const Outcome ascii = RunCli(Center412, Headless(QStringLiteral("C")));
    EXPECT_EQ(ascii.status, 0);
    // Decodes without loss, although the run's own character set has no Chinese characters.
    EXPECT_EQ(QString::fromUtf8(ascii.err), CenterSaved);

    // Declared before the environment that points into it: the compiled locale must still be on
    // disk when the program starts.
    QTemporaryDir locales;
    ASSERT_TRUE(locales.isValid());
    const QProcessEnvironment env = ChineseLocale(locales);
    // An empty environment means localedef failed. That failure is already recorded, so the test
    // only has to stop here.
    ASSERT_FALSE(env.isEmpty());

    const Outcome gb = RunCli({"--threshold", "0.9"}, env);
    EXPECT_EQ(gb.status, 0);
    // Compared as encoded bytes; reading this output as UTF-8, as the other tests do, would garble
    // it.
    EXPECT_EQ(gb.err, QStringEncoder("GB18030").encode(ThresholdSaved));
}

// No toolkit library is loaded, not even on demand, and a display that is not
// there changes nothing.
TEST_F(CommandLineTest, LoadsNoGuiLibrary)
{
    WriteConfigFile(folder_->path(), Original);
    QProcessEnvironment env = Headless();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("nowhere-0"));
    // Makes the dynamic loader log to standard error the files it loads, those opened at run time
    // included. The program's own messages are mixed into that log, so this test does not compare
    // standard error as a whole.
    env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));

    // A save and a show in one run, so that the log covers both paths.
    const Outcome outcome = RunCli({"--center", "412,288", "--show"}, env);

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "x0=412\ny0=288\naivalue=0.95\n");
    // The loader's log proves the method: the C library is in it.
    EXPECT_TRUE(outcome.err.contains("libc.so"));
    // The prefix matches every Qt 6 library, Core included, not just those with a user interface.
    EXPECT_FALSE(outcome.err.contains("libQt6")) << outcome.err.toStdString();
    EXPECT_FALSE(outcome.err.contains("libQt6Gui"));
    EXPECT_FALSE(outcome.err.contains("libQt6Widgets"));
    EXPECT_FALSE(outcome.err.contains("libX11"));
}

// Read before Qt starts: nothing but the usage error, with or without a display.
TEST(WindowCommandLine, UsageErrorsNameTheOption)
{
    // Starts from the full system environment, since Headless would remove the platform setting;
    // offscreen is the Qt platform that needs no display.
    QProcessEnvironment offscreen = QProcessEnvironment::systemEnvironment();
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString window = QStringLiteral(QUENZ_WINDOW_EXECUTABLE);
    // A single unknown option is quoted without its dashes, while several are given as a list. The
    // window program does not know --show, which is why it is listed beside x here although the
    // command line accepts it.
    const std::pair<QStringList, QByteArray> cases[] = {
        {{"--config"}, "Missing value after '--config'."},
        {{"--centre"}, "Unknown option 'centre'."},
        {{"-x", "--show"}, "Unknown options: x, show."},
        {{"picture.jpg"}, "Unexpected argument 'picture.jpg'."},
        {{"--config", "a", "--config=b"}, "Option '--config' given more than once."},
        {{"--help=1"}, "Unexpected value after '--help'."},
    };
    // The second environment is default-constructed and does not ask for the offscreen platform,
    // so the result may not depend on that setting.
    for (const QProcessEnvironment& env : {offscreen, QProcessEnvironment()}) {
        for (const auto& [args, error] : cases) {
            const Outcome outcome = RunProgram(window, args, env);
            EXPECT_EQ(outcome.status, 2) << args.join(u' ').toStdString();
            // The whole text must match, so an extra warning on standard error fails as well.
            // Usage() cannot build it, because both the prefix and the hint carry this program's
            // name.
            EXPECT_EQ(outcome.err.toStdString(),
                      "QuenzCalib: " + error.toStdString() + "\nTry 'QuenzCalib --help'.\n");
            EXPECT_EQ(outcome.out, QByteArray());
        }
    }
}

} // namespace
} // namespace quenz
