/*
 * Checks that ReadDecimalSymbol follows the C library's current locale at each call and turns a
 * symbol outside ASCII into one code point. The fixture remembers the process's locale and
 * restores it, since a change would carry over into later tests. One test uses locales installed
 * on the machine, the other compiles its own with localedef.
 */
#include "platform/DecimalSymbol.h"

#include "CoreFiles.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace quenz {
namespace {

// Switches the process's locale as a user's settings would and puts the
// previous one back afterwards.
class DecimalSymbolTest : public ::testing::Test {
protected:
    // A null name only asks for the current locale. The answer is copied because a later setlocale
    // may overwrite it.
    void SetUp() override { saved_ = std::setlocale(LC_ALL, nullptr); }
    void TearDown() override
    {
        // Goes first, so that the saved locale is looked up in the usual place and not in the
        // test's temporary folder.
        unsetenv("LOCPATH");
        std::setlocale(LC_ALL, saved_.c_str());
    }

    static void Use(const char* name)
    {
        ASSERT_NE(std::setlocale(LC_ALL, name), nullptr)
            << name << " is missing; generate it with locale-gen";
    }

private:
    std::string saved_;
};

TEST_F(DecimalSymbolTest, FollowsTheLocaleEachTimeItIsRead)
{
    // Going back and forth would expose a symbol kept from an earlier call.
    Use("C");
    EXPECT_EQ(ReadDecimalSymbol(), U'.');
    Use("de_DE.UTF-8");
    EXPECT_EQ(ReadDecimalSymbol(), U',');
    Use("en_US.UTF-8");
    EXPECT_EQ(ReadDecimalSymbol(), U'.');
    Use("de_DE.UTF-8");
    EXPECT_EQ(ReadDecimalSymbol(), U',');
}

// A symbol outside ASCII is bytes in the locale's charset; it must come out as
// the one character whichever charset carries it.
TEST_F(DecimalSymbolTest, DecodesTheSymbolFromTheLocalesCharset)
{
    const testing::TemporaryFolder folder;
    std::string source;
    for (const std::string category :
         {"LC_CTYPE", "LC_COLLATE", "LC_TIME", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
          "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        source += category + "\ncopy \"en_US\"\nEND " + category + "\n";
    // The symbol is given as a code point, which localedef encodes for each charset: the single
    // byte B7 in ISO-8859-1, the two bytes C2 B7 in UTF-8.
    source += "LC_NUMERIC\ndecimal_point \"<U00B7>\"\nthousands_sep \"\"\n"
              "grouping -1\nEND LC_NUMERIC\n";
    const auto sourcePath = testing::WriteFileBytes(folder.path() / "middot", source);

    for (const std::string charset : {"ISO-8859-1", "UTF-8"}) {
        const std::string name = "xx_XX." + charset;
        const std::string command = "localedef -i '" + sourcePath.string() + "' -f " + charset +
                                    " '" + (folder.path() / name).string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        // Has to be set before Use, as setlocale searches this folder for the name just compiled.
        setenv("LOCPATH", folder.path().c_str(), 1);
        Use(name.c_str());
        EXPECT_EQ(ReadDecimalSymbol(), U'\u00B7') << charset;
    }
}

} // namespace
} // namespace quenz
