/*
 * Holds command-line tests as plain data: a row pairs arguments and starting file bytes with
 * everything the run must leave behind. Functions build the rows afresh on each call from shared
 * message texts, and Joined() appends a system's own rows before its suite runs them. Nothing here
 * starts a process or touches a file; that is left to the suite, which must also recognise the
 * marker texts that stand for a missing or untouched file. Expected texts are whole, line ends
 * included, so a changed message has to be changed here as well.
 */
#pragma once

// Cases of the command line that hold alike on every system: what it is
// given, the file beside it before, and the exit status, standard error,
// standard output and file bytes it must leave. Text is UTF-8; each
// system's suite runs them with rows of its own.
#include <string>
#include <string_view>
#include <vector>

namespace quenz::testing::cli {

// This and Unchanged are markers, told from file content by their text, so no row may use them as
// real bytes.
inline const std::string NoFile = "<no file>";
inline const std::string Unchanged = "<unchanged>";
// Every value differs from what the saving rows write, except in SameValue, which relies on
// 400,300 being here already.
inline const std::string Original = "x0=400\r\ny0=300\r\naivalue=0.95\r\n";

// Confirmations are expected on standard error like the refusals, which keeps standard output for
// --show, --json and --version.
inline const std::string CenterSaved = "中心点已保存!\n";
inline const std::string CenterFormat = "当前中心点数据格式错误!\n";
inline const std::string ThresholdSaved = "返回阈值已保存!\n";
inline const std::string ThresholdRange =
    "无法保存，返回阈值必须是大于0且小于1，最多两位小数，请检查!\n";
inline const std::string NothingChanged = "未改变\n";
// Only the first line of the message; rows add the reason on a second one.
inline const std::string Unavailable = "配置文件config.ini不存在或者正在被使用\n";
inline const std::string NoMapping =
    "No mapping for the Unicode character exists in the target multi-byte code page.\n";
// Differs from Original in both numbers, so a save that wrote only one of them would show.
inline const std::vector<std::string> Center412 = {"--center", "412,288"};

// The error comes without program name or line end, both of which are added here. Rows with exit
// status 2 use it.
inline std::string Usage(const std::string& error)
{
    return "quenzcalib-cli: " + error + "\nTry 'quenzcalib-cli --help'.\n";
}

// ASCII text as UTF-16LE with its byte-order mark.
inline std::string Utf16LE(std::string_view ascii)
{
    // Each character becomes its own byte and a zero byte, so "x0" gives FF FE 78 00 30 00. This
    // holds for ASCII only. The zero must be pushed as a character: appending the literal "\0"
    // would add nothing.
    std::string bytes = "\xFF\xFE";
    for (const char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

// An aggregate filled in this order. A row may stop after err and then expects empty standard
// output and an untouched file. To give after, it must fill out first, with {} for empty; {} for
// after would mean an empty file, not Unchanged.
struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::string before; // data/config.ini beside the executable, or NoFile
    int status;
    std::string err;
    std::string out = {};
    std::string after = Unchanged;
};

// The shared rows, then a system's own.
template <typename Row> std::vector<Row> Joined(std::vector<Row> shared, std::vector<Row> own)
{
    // Both lists are taken by value, so the caller's stay as they were. The order is kept, shared
    // rows first.
    shared.insert(shared.end(), own.begin(), own.end());
    return shared;
}

// The rows of the suites of the same names: Saves, Refusals, FileProblems,
// Show and UsageErrors.
inline std::vector<CliCase> SaveRows()
{
    // Thresholds are written with two decimals: 0.876 becomes 0.88 and 0.9 becomes 0.90. Messages
    // follow the order of the arguments. A key counts only as a whole name at the start of its
    // line, so maxx0=9 and the y0 in ";see y0" stay, while "  x0 = 400" is found and rewritten
    // without its spaces. JSON gives the saved values as strings and leaves out aivalue, which was
    // not saved. A UTF-16 file stays UTF-16 with its mark.
    return {
        CliCase{"Center",
                Center412,
                Original,
                0,
                CenterSaved,
                {},
                "x0=412\r\ny0=288\r\naivalue=0.95\r\n"},
        CliCase{"CenterWithEquals",
                {"--center=10,20"},
                Original,
                0,
                CenterSaved,
                {},
                "x0=10\r\ny0=20\r\naivalue=0.95\r\n"},
        CliCase{"ThresholdRounded",
                {"--threshold", "0.876"},
                Original,
                0,
                ThresholdSaved,
                {},
                "x0=400\r\ny0=300\r\naivalue=0.88\r\n"},
        CliCase{"BothInTheOrderGiven",
                {"--threshold", "0.9", "--center", "412,288"},
                Original,
                0,
                ThresholdSaved + CenterSaved,
                {},
                "x0=412\r\ny0=288\r\naivalue=0.90\r\n"},
        // Lone LF, lone CR and a last line without an end: only the key lines
        // change, and every line ends in CR LF.
        CliCase{"OnlyKeyLinesChange",
                Center412,
                "[cam]\nmaxx0=9\n  x0 = 400\r;see y0\ny0=300\r\naivalue=0.95",
                0,
                CenterSaved,
                {},
                "[cam]\r\nmaxx0=9\r\nx0=412\r\n;see y0\r\ny0=288\r\naivalue=0.95\r\n"},
        // The file already holds it as written: said, and left alone.
        CliCase{"SameValue", {"--center", "400,300"}, Original, 0, CenterSaved + NothingChanged},
        CliCase{"Json",
                {"--json", "--center", "1,2"},
                Original,
                0,
                CenterSaved,
                R"({"changed":true,"x0":"1","y0":"2"})"
                "\n",
                "x0=1\r\ny0=2\r\naivalue=0.95\r\n"},
        CliCase{"Utf16File",
                Center412,
                Utf16LE("x0=400\r\ny0=300\naivalue=0.95\r\n"),
                0,
                CenterSaved,
                {},
                Utf16LE("x0=412\r\ny0=288\r\naivalue=0.95\r\n")},
    };
}

inline std::vector<CliCase> RefusalRows()
{
    // All of these end with status 1 and leave the file untouched. The limits themselves are
    // refused: 800 is already outside the picture and 1 is no threshold. In the last row a good
    // center comes before a bad threshold, yet is not saved, so all values must be checked before
    // the first write.
    return {
        CliCase{"CenterOnePiece", {"--center", "400"}, Original, 1, CenterFormat},
        CliCase{"CenterOutsideThePicture",
                {"--center", "800,0"},
                Original,
                1,
                "当前中心点超出图片范围!\n"},
        CliCase{"ThresholdOne", {"--threshold", "1"}, Original, 1, ThresholdRange},
        // A text that is no number is refused like any other value.
        CliCase{"ThresholdNotANumber",
                {"--threshold", "abc"},
                Original,
                1,
                "'abc' is not a valid floating point value.\n"},
        CliCase{"ThresholdOtherDecimalSymbol",
                {"--threshold", "0,9"},
                Original,
                1,
                "'0,9' is not a valid floating point value.\n"},
        CliCase{"RefusedThresholdKeepsCenter",
                {"--center", "412,288", "--threshold", "1"},
                Original,
                1,
                ThresholdRange},
    };
}

inline std::vector<CliCase> FileProblemRows()
{
    // A key that is missing is not added. Values are checked beforehand but keys only at each
    // save, so a second save can fail after the first was written: status 4, with x0 and y0
    // already 1 and 2. In the last row the mark settles on UTF-8, where the byte FF cannot occur,
    // hence status 3. Its \xBF escape ends at the x; a hex digit there would be read as part of
    // it.
    return {
        CliCase{"MissingFile", Center412, NoFile, 1, Unavailable + "文件不存在\n"},
        CliCase{"MissingKey",
                {"--threshold", "0.5"},
                "x0=400\r\ny0=300\r\n",
                1,
                "配置文件config.ini中没有找到aivalue项，未保存!\n"},
        CliCase{"MissingCenterKeys", Center412, "aivalue=0.95\r\n", 1,
                "配置文件config.ini中没有找到x0,y0项，未保存!\n"},
        // Partly applied: said by the status and the last line.
        CliCase{"MissingKeyOfSecondSave",
                {"--center", "1,2", "--threshold", "0.5"},
                "x0=400\r\ny0=300\r\n",
                4,
                CenterSaved + "配置文件config.ini中没有找到aivalue项，未保存!\n" +
                    "quenzcalib-cli: partly applied: --center was saved, "
                    "--threshold was not.\n",
                {},
                "x0=1\r\ny0=2\r\n"},
        CliCase{"InvalidUtf8AfterMark", Center412, "\xEF\xBB\xBFx0=400\r\ny0=\xFF\r\n", 3,
                NoMapping},
    };
}

inline std::vector<CliCase> ShowRows()
{
    // A missing key gives status 1, but the others are still printed; JSON names it with null.
    // Without a file nothing is printed, not even empty JSON. Lines end in LF although the file
    // has CR LF, and JSON keys are in alphabetical order. In AfterSave the values shown are the
    // new ones, so the save comes first.
    return {
        CliCase{"Lines", {"--show"}, Original, 0, "", "x0=400\ny0=300\naivalue=0.95\n"},
        CliCase{"WithoutAivalue",
                {"--show"},
                "x0=400\r\ny0=300\r\n",
                1,
                "配置文件config.ini中没有找到aivalue项\n",
                "x0=400\ny0=300\n"},
        CliCase{"Json",
                {"--show", "--json"},
                Original,
                0,
                "",
                R"({"aivalue":"0.95","x0":"400","y0":"300"})"
                "\n"},
        CliCase{"JsonWithoutX0",
                {"--json", "--show"},
                "y0=300\r\naivalue=0.95\r\n",
                1,
                "配置文件config.ini中没有找到x0项\n",
                R"({"aivalue":"0.95","x0":null,"y0":"300"})"
                "\n"},
        CliCase{"Utf16File",
                {"--show"},
                Utf16LE("x0=412\r\ny0=288\r\naivalue=0.90\r\n"),
                0,
                "",
                "x0=412\ny0=288\naivalue=0.90\n"},
        CliCase{"MissingFile", {"--show"}, NoFile, 1, Unavailable + "文件不存在\n", ""},
        CliCase{
            "JsonMissingFile", {"--show", "--json"}, NoFile, 1, Unavailable + "文件不存在\n", ""},
        CliCase{"AfterSave",
                {"--center", "1,2", "--show"},
                Original,
                0,
                CenterSaved,
                "x0=1\ny0=2\naivalue=0.95\n",
                "x0=1\r\ny0=2\r\naivalue=0.95\r\n"},
    };
}

inline std::vector<CliCase> UsageErrorRows()
{
    // Faulty usage is status 2 and found before any save: CenterTwice leaves the file untouched
    // although its first center is valid. It also shows that both spellings of an option count as
    // the same one. Version is the one row here that succeeds.
    return {
        CliCase{"NoArguments",
                {},
                Original,
                2,
                Usage("Nothing to do: give --center, --threshold or --show.")},
        CliCase{"UnknownOption",
                {"--centre", "412,288"},
                Original,
                2,
                Usage("Unknown option 'centre'.")},
        CliCase{"CenterTwice",
                {"--center", "1,2", "--center=3,4"},
                Original,
                2,
                Usage("Option '--center' given more than once.")},
        CliCase{"Version", {"--version"}, Original, 0, "", "quenzcalib-cli 1.0\n"},
    };
}

} // namespace quenz::testing::cli
