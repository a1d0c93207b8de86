#include "RecordingSink.h"
#include "TestProgram.h"
#include "config/ConfigFile.h"
#include "config/UpdateOptions.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#endif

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
    // Saves x0 into the file named and dies, as a kill would end it, once the
    // first new bytes went out.
    if (argc == 3 && std::strcmp(argv[1], "--save-and-die") == 0) {
        quenz::testing::RecordingSink sink;
        quenz::UpdateOptions options;
        options.seams.afterFirstWrite = [](const quenz::FileReservation&) {
#if defined(_WIN32)
            ::TerminateProcess(::GetCurrentProcess(), 9);
#else
            ::raise(SIGKILL);
#endif
        };
        const quenz::KeyValue pair{"x0", "412"};
        quenz::UpdateKeys(argv[2], std::span(&pair, 1), sink, options);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
