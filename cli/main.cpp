#include "cli/CommandLine.h"
#include "platform/Arguments.h"
#include "platform/UserLocale.h"

int main(int argc, char* argv[])
{
    // The decimal symbol and the console's character set are the user's.
    quenz::UseUserLocale();
    return quenz::RunCommandLine(quenz::ProgramArguments(argc, argv));
}
