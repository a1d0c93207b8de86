#include "RecordingSink.h"
#include "config/ConfigFile.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

// ConfigFilePath needs the application object; it also sets the process locale.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A copy of this program placed elsewhere saves x0 into the file it finds
    // beside itself, as the tool does.
    if (argc == 2 && std::strcmp(argv[1], "--save-beside-self") == 0) {
        quenz::testing::RecordingSink sink;
        const bool saved = quenz::rwiniFile(quenz::ConfigFilePath(), QStringLiteral("x0"),
                                            QStringLiteral("412"), sink);
        for (const QString& message : sink.messages)
            std::fprintf(stderr, "%s\n", qPrintable(message));
        return saved ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
