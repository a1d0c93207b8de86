#include "RecordingSink.h"
#include "TestProgram.h"
#include "config/ConfigFile.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace {

std::filesystem::path gProgram;

} // namespace

const std::filesystem::path& quenz::testing::TestProgramPath()
{
    return gProgram;
}

// The process locale is the user's, as the tool sets it.
int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    gProgram = std::filesystem::absolute(argv[0]);
    // A copy of this program placed elsewhere saves x0 into the file it finds
    // beside itself, as the tool does.
    if (argc == 2 && std::strcmp(argv[1], "--save-beside-self") == 0) {
        quenz::testing::RecordingSink sink;
        const bool saved = quenz::UpdateKey(quenz::ConfigFilePath(), "x0", "412", sink);
        for (const std::string& message : sink.messages)
            std::fprintf(stderr, "%s\n", message.c_str());
        return saved ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
