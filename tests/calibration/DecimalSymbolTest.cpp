#include "platform/DecimalSymbol.h"

#include <QProcess>
#include <QTemporaryDir>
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
    void SetUp() override { saved_ = std::setlocale(LC_ALL, nullptr); }
    void TearDown() override
    {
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
    Use("C");
    EXPECT_EQ(ReadDecimalSymbol(), QChar(u'.'));
    Use("de_DE.UTF-8");
    EXPECT_EQ(ReadDecimalSymbol(), QChar(u','));
    Use("en_US.UTF-8");
    EXPECT_EQ(ReadDecimalSymbol(), QChar(u'.'));
    Use("de_DE.UTF-8");
    EXPECT_EQ(ReadDecimalSymbol(), QChar(u','));
}

// A symbol outside ASCII is bytes in the locale's charset; it must come out as
// the one character whichever charset carries it.
TEST_F(DecimalSymbolTest, DecodesTheSymbolFromTheLocalesCharset)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString source;
    for (const char* category :
         {"LC_CTYPE", "LC_COLLATE", "LC_TIME", "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
          "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"})
        source += QStringLiteral("%1\ncopy \"en_US\"\nEND %1\n").arg(QLatin1StringView(category));
    source += QStringLiteral("LC_NUMERIC\ndecimal_point \"<U00B7>\"\nthousands_sep \"\"\n"
                             "grouping -1\nEND LC_NUMERIC\n");
    const QString sourcePath = dir.filePath(QStringLiteral("middot"));
    {
        QFile file(sourcePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source.toUtf8());
    }

    for (const char* charset : {"ISO-8859-1", "UTF-8"}) {
        const QString name = QStringLiteral("xx_XX.") + QLatin1StringView(charset);
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), sourcePath, QStringLiteral("-f"),
                         QLatin1StringView(charset), dir.filePath(name)});
        ASSERT_TRUE(localedef.waitForFinished(60000)) << charset;
        ASSERT_EQ(localedef.exitCode(), 0) << localedef.readAllStandardError().toStdString();

        setenv("LOCPATH", dir.path().toLocal8Bit().constData(), 1);
        Use(name.toLatin1().constData());
        EXPECT_EQ(ReadDecimalSymbol(), QChar(u'\u00B7')) << charset;
    }
}

} // namespace
} // namespace quenz
