// The names of a save's temporary files, and which names a later save takes
// for its leftovers: anything else beside the file is the user's.
#include "platform/TempNames.h"

#include <gtest/gtest.h>
#include <string>

namespace quenz {
namespace {

TEST(TempNames, NumbersInBaseThirtySix)
{
    EXPECT_EQ(TempName(std::string("config.ini"), 0), ".config.ini.quenz-0.tmp");
    EXPECT_EQ(TempName(std::string("config.ini"), 35), ".config.ini.quenz-z.tmp");
    EXPECT_EQ(TempName(std::string("config.ini"), 36), ".config.ini.quenz-10.tmp");
    EXPECT_EQ(TempName(std::wstring(L"配置.ini"), 0xFFFFFFFFFFFFFFFFull),
              L".配置.ini.quenz-3w5e11264sgsf.tmp");
}

TEST(TempNames, OnlyOurOwnNamesAreLeftovers)
{
    const std::string base = "config.ini";
    for (const std::uint64_t number : {0ull, 35ull, 36ull, 1234567ull, 0xFFFFFFFFFFFFFFFFull}) {
        EXPECT_TRUE(IsLeftoverTempName(std::string_view(TempName(base, number)), base)) << number;
        EXPECT_TRUE(
            IsLeftoverTempName(std::wstring_view(TempName(std::wstring(L"config.ini"), number)),
                               std::wstring(L"config.ini")))
            << number;
    }
    for (const char* name :
         {".config.ini.quenz-.tmp", ".config.ini.quenz-backup", ".config.ini.quenz-AB.tmp",
          ".config.ini.quenz-1x.tmp.bak", ".other.ini.quenz-1.tmp", ".config.ini.other.tmp",
          "config.ini.quenz-1.tmp", ".config.ini.quenz-1_2.tmp"}) {
        EXPECT_FALSE(IsLeftoverTempName(std::string_view(name), base)) << name;
    }
}

} // namespace
} // namespace quenz
