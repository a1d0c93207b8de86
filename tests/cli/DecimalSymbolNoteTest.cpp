// The threshold is written with the locale's decimal symbol; when the value
// it replaces used another one, the save goes ahead and says so once, naming
// both symbols and the locale.
#include "CliFixture.h"
#include "CliRows.h"
#include "Files.h"

#include <gtest/gtest.h>
#include <ostream>

namespace quenz {
namespace {

using namespace testing::clifixture;

using testing::WriteConfigFile;

// Runs the command line once per table row and compares everything that comes out of it. Each row
// supplies a locale, the file's starting bytes and the arguments; the test body writes the file,
// runs the program and checks status, both output streams and the resulting file. Note builds the
// expected message, which rows append straight after ThresholdSaved, so the order of the messages
// is checked too.
const QString German = QStringLiteral("de_DE.UTF-8");
const QString Plain = QStringLiteral("C.UTF-8");

// The symbol just written comes before the one it replaced: a comma saved over a point is
// Note(German, ",", ".").
QString Note(const QString& locale, const QString& written, const QString& had)
{
    // One arg call fills all three places in a single pass, so a percent sign inside an argument
    // is not taken for another place.
    return QStringLiteral("注意：按区域设置 %1 用小数点“%2”保存，文件原来用“%3”\n")
        .arg(locale, written, had);
}

// Rows fill this by position, so reordering the fields means reordering every row.
struct SymbolCase {
    const char* name;
    QString locale;
    QByteArray before;
    QStringList args;
    // The whole of standard error: a missing, repeated or misplaced note fails the row.
    QString err;
    QByteArray after;
    // Left out by rows that expect nothing on standard output; only those with --show or --json
    // set it.
    QByteArray out = {};
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of SymbolCase.
std::ostream& operator<<(std::ostream& out, const SymbolCase& c)
{
    return out << c.name;
}

class DecimalSymbolNoteTest : public CommandLineTest,
                              public ::testing::WithParamInterface<SymbolCase> {};

TEST_P(DecimalSymbolNoteTest, SavedAndSaidOnce)
{
    const SymbolCase& c = GetParam();
    WriteConfigFile(folder_->path(), c.before);

    const Outcome outcome = RunCli(c.args, Headless(c.locale));

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(QString::fromUtf8(outcome.err).toStdString(), c.err.toStdString());
    EXPECT_EQ(outcome.out.toStdString(), c.out.toStdString());
    // Compared by length, so the zero bytes of the UTF-16 row count as well.
    EXPECT_EQ(ConfigBytes().toStdString(), c.after.toStdString());
}

// The lambda turns each row's name into the test's suffix, so names must be unique and free of
// spaces. In FirstLineCounts the old symbol is the point of 0.95, yet both key lines end up as
// 0,50.
INSTANTIATE_TEST_SUITE_P(
    Saves, DecimalSymbolNoteTest,
    ::testing::Values(
        SymbolCase{"CommaOverPoint", German, Original, QStringList{"--threshold", "0,9"},
                   ThresholdSaved + Note(German, ",", "."), "x0=400\r\ny0=300\r\naivalue=0,90\r\n"},
        SymbolCase{"PointOverComma", Plain, "x0=400\r\ny0=300\r\naivalue=0,95\r\n",
                   QStringList{"--threshold", "0.5"}, ThresholdSaved + Note(Plain, ".", ","),
                   "x0=400\r\ny0=300\r\naivalue=0.50\r\n"},
        SymbolCase{"SameSymbolSaysNothing", German, "x0=400\r\ny0=300\r\naivalue=0,95\r\n",
                   QStringList{"--threshold", "0,5"}, ThresholdSaved,
                   "x0=400\r\ny0=300\r\naivalue=0,50\r\n"},
        SymbolCase{"OldValueWithoutSymbol", German, "aivalue=1\r\n",
                   QStringList{"--threshold", "0,5"}, ThresholdSaved, "aivalue=0,50\r\n"},
        // The first line holding the key is the one read for the value.
        SymbolCase{"FirstLineCounts", German, "aivalue = 0.95\r\naivalue=0,95\r\n",
                   QStringList{"--threshold", "0,5"}, ThresholdSaved + Note(German, ",", "."),
                   "aivalue=0,50\r\naivalue=0,50\r\n"},
        SymbolCase{"Utf16File", German,
                   QByteArray::fromStdString(testing::cli::Utf16LE("aivalue=0.95\r\n")),
                   QStringList{"--threshold", "0,9"}, ThresholdSaved + Note(German, ",", "."),
                   QByteArray::fromStdString(testing::cli::Utf16LE("aivalue=0,90\r\n"))},
        // Once, after its own saved message; the center has no decimal symbol.
        SymbolCase{"OnceAmongOtherSaves", German, Original,
                   QStringList{"--center", "1,2", "--threshold", "0,9", "--show"},
                   CenterSaved + ThresholdSaved + Note(German, ",", "."),
                   "x0=1\r\ny0=2\r\naivalue=0,90\r\n", "x0=1\ny0=2\naivalue=0,90\n"},
        SymbolCase{"WithJson", German, Original, QStringList{"--threshold", "0,9", "--json"},
                   ThresholdSaved + Note(German, ",", "."), "x0=400\r\ny0=300\r\naivalue=0,90\r\n",
                   R"({"aivalue":"0,90","changed":true})"
                   "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz
