/*
 * Starts a program in a child process and returns its exit status and raw output bytes, so tests
 * judge what a caller would see. RunCli launches a copy of the executable in a temporary folder;
 * SetUp empties the data folder beside that copy before a test, and ConfigBytes reads back what
 * the run left there. The folder pointer is static, set up once per suite and shared by the
 * fixture's static helpers, which therefore work only between SetUpTestSuite and
 * TearDownTestSuite.
 */
#pragma once

// The real command-line executable run as a child process beside a
// data/config.ini the test controls.

#include "Files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quenz::testing::clifixture {

using testing::ReadBytes;

// Markers, not file contents: NoFile stands for an absent file and so stays distinct from an empty
// one, which reads as no bytes.
inline const QByteArray NoFile = "<no file>";
inline const QByteArray Unchanged = "<unchanged>";
// CRLF line ends, so a save that rewrote the file with bare newlines would show in a byte
// comparison.
inline const QByteArray Original = "x0=400\r\ny0=300\r\naivalue=0.95\r\n";

inline const QString CenterSaved = QStringLiteral("中心点已保存!\n");
inline const QString CenterFormat = QStringLiteral("当前中心点数据格式错误!\n");
inline const QString ThresholdSaved = QStringLiteral("返回阈值已保存!\n");
inline const QString NothingChanged = QStringLiteral("未改变\n");
inline const QString ThresholdRange =
    QStringLiteral("无法保存，返回阈值必须是大于0且小于1，最多两位小数，请检查!\n");
inline const QString Unavailable = QStringLiteral("配置文件config.ini不存在或者正在被使用\n");
inline const QString CenterRefusedShown =
    QStringLiteral("配置文件config.ini中的x0,y0项无效：当前中心点数据格式错误!\n");
inline const QString MissingReason = QStringLiteral("文件不存在\n");
// Has no newline, unlike the other reasons: the holder's name and process id can follow on the
// same line.
inline const QString HeldOpen = QStringLiteral("文件正被其他程序使用");
inline const QString HelpHint = QStringLiteral("Try 'quenzcalib-cli --help'.\n");

inline QString PartlyApplied(const QString& what)
{
    return QStringLiteral("quenzcalib-cli: partly applied: ") + what + QStringLiteral(".\n");
}

inline QString Usage(const QString& error)
{
    // The error text brings its own full stop, whereas PartlyApplied adds one.
    return QStringLiteral("quenzcalib-cli: ") + error + u'\n' + HelpHint;
}

struct Outcome {
    // Stays -1 when the program did not start, crashed or ran out of time, so such a run cannot
    // pass for one of the exit codes 0 to 4.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// A process environment as over a remote shell: no display of any kind.
inline QProcessEnvironment Headless(const QString& locale = QStringLiteral("C.UTF-8"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LANGUAGE"})
        env.remove(QLatin1StringView(name));
    // LC_ALL outranks LANG and the single LC_ categories, so the machine's own settings do not
    // leak into messages or decimal symbols.
    env.insert(QStringLiteral("LC_ALL"), locale);
    return env;
}

inline Outcome RunProgram(const QString& program, const QStringList& args,
                          const QProcessEnvironment& env = Headless(),
                          const QString& workingDirectory = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, args);
    Outcome outcome;
    // Also false when the program could not be started. Output gathered so far is dropped, and the
    // status stays -1.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return outcome;
    outcome.status = process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// The executable copied into a temporary folder, so that data/config.ini
// beside it is a file the test controls.
class CommandLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new QTemporaryDir;
        ASSERT_TRUE(folder_->isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUENZ_CLI_EXECUTABLE), Executable()));
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override
    {
        // A copy a test left beside the file goes too.
        QDir(folder_->filePath(QStringLiteral("data"))).removeRecursively();
        // Made afresh, so permissions a test changed on the folder are gone too.
        QDir(folder_->path()).mkdir(QStringLiteral("data"));
    }

    static QString Executable() { return folder_->filePath(QStringLiteral("quenzcalib-cli")); }
    static QString ConfigPath() { return folder_->filePath(QStringLiteral("data/config.ini")); }
    static QByteArray ConfigBytes()
    {
        return QFile::exists(ConfigPath()) ? ReadBytes(ConfigPath()) : NoFile;
    }
    static Outcome RunCli(const QStringList& args, const QProcessEnvironment& env = Headless(),
                          const QString& workingDirectory = {})
    {
        return RunProgram(Executable(), args, env, workingDirectory);
    }

    inline static QTemporaryDir* folder_ = nullptr;
};

// The environment of a Chinese locale in code page 936 (GB18030), compiled
// into locales, which must outlive its use; empty, with a failure recorded,
// when localedef cannot make it.
inline QProcessEnvironment ChineseLocale(const QTemporaryDir& locales)
{
    QProcess localedef;
    // The output name holds a slash, so localedef writes into that folder and leaves the system's
    // locale archive alone, which would need root.
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("zh_CN"), QStringLiteral("-f"),
                     QStringLiteral("GB18030"), locales.filePath(QStringLiteral("zh_CN.GB18030"))});
    if (!localedef.waitForFinished(120000) || localedef.exitCode() != 0) {
        ADD_FAILURE() << "localedef: " << localedef.readAllStandardError().toStdString();
        return {};
    }
    QProcessEnvironment chinese = Headless(QStringLiteral("zh_CN.GB18030"));
    // The C library looks below LOCPATH for a folder named like the locale, so the name in LC_ALL
    // and the folder made above must agree.
    chinese.insert(QStringLiteral("LOCPATH"), locales.path());
    return chinese;
}

} // namespace quenz::testing::clifixture
