#include <QCoreApplication>
#include <gtest/gtest.h>

// ConfigFilePath needs the application object; it also sets the process locale.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
