#include "Files.h"
#include "QtPrinters.h"
#include "RecordingSink.h"
#include "calibration/CenterPoint.h"
#include "calibration/Threshold.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quenz {
namespace {

const QByteArray OriginalFile = "[camera]\r\nx0=100\r\ny0=200\r\naivalue=0.50\r\n";

const QString CenterSaved = QStringLiteral("中心点已保存!");
const QString CenterFormat = QStringLiteral("当前中心点数据格式错误!");
const QString CenterOutside = QStringLiteral("当前中心点超出图片范围!");
const QString ThresholdSaved = QStringLiteral("返回阈值已保存!");
const QString ThresholdRange =
    QStringLiteral("无法保存，返回阈值必须是大于0且小于1，最多两位小数，请检查!");
const QString Unavailable = QStringLiteral("配置文件config.ini不存在或者正在被使用");

// A real data/config.ini in a temporary folder, as the consuming program keeps it.
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("data")));
        path_ = dir_.filePath(QStringLiteral("data/config.ini"));
        Write(OriginalFile);
    }

    void Write(const QByteArray& bytes) { testing::WriteBytes(path_, bytes); }

    QByteArray Read() const
    {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            return "<no file>";
        return file.readAll();
    }

    QTemporaryDir dir_;
    QString path_;
    testing::RecordingSink sink_;
};

struct CenterCase {
    const char16_t* text;
    QStringList messages;
    QByteArray file;
};

class SaveCenterPointTest : public SaveTest, public ::testing::WithParamInterface<CenterCase> {};

TEST_P(SaveCenterPointTest, WritesBothNumbersOrNothing)
{
    const CenterCase& c = GetParam();
    SaveCenterPoint(QString::fromUtf16(c.text), PathFromQt(path_), sink_);
    EXPECT_EQ(sink_.messages, c.messages);
    EXPECT_EQ(Read(), c.file);
}

CenterCase Saved(const char16_t* text, const char* x, const char* y)
{
    return {text,
            {CenterSaved},
            QByteArray("[camera]\r\nx0=") + x + "\r\ny0=" + y + "\r\naivalue=0.50\r\n"};
}

CenterCase Refused(const char16_t* text)
{
    return {text, {CenterFormat}, OriginalFile};
}

CenterCase Outside(const char16_t* text)
{
    return {text, {CenterOutside}, OriginalFile};
}

INSTANTIATE_TEST_SUITE_P(
    Saved, SaveCenterPointTest,
    ::testing::Values(Saved(u"400,300", "400", "300"), Saved(u"420,290", "420", "290"),
                      // The picture's corners, odd pixels included.
                      Saved(u"0,0", "0", "0"), Saved(u"799,599", "799", "599"),
                      Saved(u"401,1", "401", "1"),
                      // Written in plain form, whatever blanks or zeros were typed.
                      Saved(u"400, 300", "400", "300"), Saved(u" 007 , -0 ", "7", "0")));

INSTANTIATE_TEST_SUITE_P(OutsideThePicture, SaveCenterPointTest,
                         ::testing::Values(Outside(u"-1,0"), Outside(u"800,0"), Outside(u"0,600"),
                                           Outside(u"0,-1"), Outside(u"-100,300"),
                                           Outside(u"-2147483648,2147483647"),
                                           Outside(u"2147483647,0")));

INSTANTIATE_TEST_SUITE_P(Refused, SaveCenterPointTest,
                         ::testing::Values(Refused(u""), Refused(u"400"), Refused(u"400,300,"),
                                           Refused(u"400,,300"), Refused(u","), Refused(u"400,"),
                                           Refused(u",300"), Refused(u"400\uFF0C300"),
                                           Refused(u"abc,def"), Refused(u"400,300\r\nx0=1"),
                                           Refused(u"400,2147483648")));

TEST_F(SaveTest, CenterWithoutTheFileIsReportedOnceAndCreatesNothing)
{
    ASSERT_TRUE(QFile::remove(path_));
    SaveCenterPoint(QStringLiteral("400,300"), PathFromQt(path_), sink_);
    EXPECT_EQ(sink_.messages, QStringList{Unavailable});
    EXPECT_FALSE(QFile::exists(path_));
}

TEST_F(SaveTest, CenterIsNotHalfWrittenWhenTheFileLacksY0)
{
    const QByteArray onlyX = "x0=100\r\naivalue=0.50\r\n";
    Write(onlyX);
    SaveCenterPoint(QStringLiteral("400,300"), PathFromQt(path_), sink_);
    EXPECT_EQ(sink_.messages,
              QStringList{QStringLiteral("配置文件config.ini中没有找到y0项，未保存!")});
    EXPECT_EQ(Read(), onlyX);
}

TEST_F(SaveTest, CenterSavedTwiceLeavesTheSecond)
{
    SaveCenterPoint(QStringLiteral("1,2"), PathFromQt(path_), sink_);
    SaveCenterPoint(QStringLiteral("3,4"), PathFromQt(path_), sink_);
    EXPECT_EQ(sink_.messages, (QStringList{CenterSaved, CenterSaved}));
    EXPECT_EQ(Read(), QByteArray("[camera]\r\nx0=3\r\ny0=4\r\naivalue=0.50\r\n"));
}

struct ThresholdCase {
    const char16_t* text;
    char16_t symbol;
    QStringList messages;
    QByteArray file;
};

class SaveThresholdTest : public SaveTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(SaveThresholdTest, WritesTheRoundedValueWhenInRange)
{
    const ThresholdCase& c = GetParam();
    const auto written =
        SaveThreshold(QString::fromUtf16(c.text), c.symbol, PathFromQt(path_), sink_);
    EXPECT_EQ(sink_.messages, c.messages);
    EXPECT_EQ(Read(), c.file);
    // What was written comes back for the field to show.
    const qsizetype at = c.file.indexOf("aivalue=");
    if (c.messages == QStringList{ThresholdSaved})
        EXPECT_EQ(written, QString::fromLatin1(c.file.mid(at + 8).chopped(2)));
    else
        EXPECT_EQ(written, std::nullopt);
}

ThresholdCase Written(const char16_t* text, char16_t symbol, const char* value)
{
    return {text,
            symbol,
            {ThresholdSaved},
            QByteArray("[camera]\r\nx0=100\r\ny0=200\r\naivalue=") + value + "\r\n"};
}

ThresholdCase OutOfRange(const char16_t* text)
{
    return {text, u'.', {ThresholdRange}, OriginalFile};
}

INSTANTIATE_TEST_SUITE_P(
    Saved, SaveThresholdTest,
    ::testing::Values(Written(u"0.95", u'.', "0.95"), Written(u"0.5", u'.', "0.50"),
                      Written(u".5", u'.', "0.50"), Written(u"0.125", u'.', "0.13"),
                      Written(u"0.955", u'.', "0.95"), Written(u"0.994", u'.', "0.99"),
                      Written(u" 1e-2 ", u'.', "0.01"),
                      // The user's symbol is kept in the file.
                      Written(u"0,95", u',', "0,95"), Written(u"0,125", u',', "0,13")));

INSTANTIATE_TEST_SUITE_P(Refused, SaveThresholdTest,
                         ::testing::Values(OutOfRange(u"0.999"), OutOfRange(u"0.995"),
                                           OutOfRange(u"0.001"), OutOfRange(u"0.004"),
                                           OutOfRange(u"1"), OutOfRange(u"0"), OutOfRange(u"-0.5"),
                                           OutOfRange(u"5.")));

TEST_F(SaveTest, ThresholdThatIsNoNumberThrowsAndWritesNothing)
{
    struct {
        const char16_t* text;
        char16_t symbol;
        const char16_t* error;
    } const cases[] = {
        {u"", u'.', u"'' is not a valid floating point value"},
        {u"0.9.5", u'.', u"'0.9.5' is not a valid floating point value"},
        {u"0.95", u',', u"'0.95' is not a valid floating point value"},
        {u"0,95", u'.', u"'0,95' is not a valid floating point value"},
        {u"1e39", u'.', u"Floating point overflow"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        QString thrown;
        try {
            SaveThreshold(text, c.symbol, PathFromQt(path_), sink_);
        } catch (const PlatformError& error) {
            thrown = error.text();
        }
        EXPECT_EQ(thrown, QString::fromUtf16(c.error)) << text.toStdString();
        EXPECT_EQ(sink_.messages, QStringList{}) << text.toStdString();
        EXPECT_EQ(Read(), OriginalFile) << text.toStdString();
    }
}

TEST_F(SaveTest, ThresholdWithoutTheFileShowsOnlyTheFilesMessage)
{
    ASSERT_TRUE(QFile::remove(path_));
    EXPECT_EQ(SaveThreshold(QStringLiteral("0.95"), u'.', PathFromQt(path_), sink_), std::nullopt);
    EXPECT_EQ(sink_.messages, QStringList{Unavailable});
    EXPECT_FALSE(QFile::exists(path_));
}

TEST_F(SaveTest, ThresholdWithoutAnAivalueLineIsNotReportedSaved)
{
    const QByteArray noThreshold = "x0=100\r\ny0=200\r\n";
    Write(noThreshold);
    SaveThreshold(QStringLiteral("0.95"), u'.', PathFromQt(path_), sink_);
    EXPECT_EQ(sink_.messages,
              QStringList{QStringLiteral("配置文件config.ini中没有找到aivalue项，未保存!")});
    EXPECT_EQ(Read(), noThreshold);
}

} // namespace
} // namespace quenz
