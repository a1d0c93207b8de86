#include "cli/CommandLine.h"

#include <QCoreApplication>
#include <clocale>

int main(int argc, char* argv[])
{
    // The decimal symbol and the console's character set are the user's.
    std::setlocale(LC_ALL, "");
    const QCoreApplication app(argc, argv);
    return quenz::RunCommandLine(argc, argv);
}
