// Paths as Windows has them, kept from the command line, or from the
// program's own name, to every file call: a share and its \\?\UNC\ form, a
// drive's \\?\ form, folders deeper than MAX_PATH, and the program started
// from a share. Under Wine \\fileserver\share is a folder of the prefix
// (WineShare.h). The decoys in C:\fileserver\share\ are where such a path
// lands once it has lost one of its two leading backslashes, from a working
// folder on C:; they must stay as they are.
#include "ChildProcess.h"
#include "CliRows.h"
#include "CoreFiles.h"
#include "WineShare.h"
#include "platform/NativePath.h"
#include "platform/Text.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <windows.h>

namespace quenz {
namespace {

using testing::ChildOutcome;
using testing::ReadFileBytes;
using testing::RunChild;
using testing::WineShare;
using testing::WriteFileBytes;
using namespace testing::cli;
using Names = std::vector<std::string>;

const std::string kDecoyBytes = "x0=1\r\ny0=2\r\naivalue=0.10\r\n";
const std::filesystem::path kDecoyFolder = L"C:\\fileserver";

std::string Utf8(const std::wstring& text)
{
    return Utf8FromUtf16Lossy(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// Twelve folders of 24 characters: any path through them is past MAX_PATH.
std::wstring DeepFolders()
{
    std::wstring folders;
    for (int i = 10; i < 22; ++i)
        folders += L"folder-past-max-path-" + std::to_wstring(i) + L"\\";
    return folders;
}

// The names in a folder given in its \\?\ form, sorted: the runtime's own
// folder walk, which std::filesystem uses, stops at MAX_PATH.
Names NamesIn(const std::wstring& folder)
{
    Names names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(Utf8(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

enum class Form {
    Share,         // \\fileserver\share\...
    ExtendedShare, // \\?\UNC\fileserver\share\...
    Drive,         // the share's folder through its drive
    ExtendedDrive, // \\?\ and that
    // No --config: the program is copied onto the share and run by its name
    // there; Wine cannot start a program in a working folder on a share, so
    // the working folder is C:\ for every form.
    BesideProgram,         // \\fileserver\share\quenzcalib-cli.exe
    BesideProgramExtended, // \\?\UNC\fileserver\share\quenzcalib-cli.exe
};

struct PathCase {
    const char* name;
    Form form;
    std::wstring folder; // of config.ini on the share, ending in \ but for its root

    friend void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
};

class SharedFile : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override
    {
        for (const std::filesystem::path& decoy : Decoys()) {
            std::filesystem::create_directories(decoy.parent_path());
            WriteFileBytes(decoy, kDecoyBytes);
        }
        std::wstring folder = kMine + share_.folder().native() + L'\\';
        for (std::size_t end = 0; (end = Folder().find(L'\\', end)) != std::wstring::npos; ++end)
            ASSERT_TRUE(::CreateDirectoryW((folder + Folder().substr(0, end)).c_str(), nullptr));
        WriteFileBytes(Mine(L"config.ini"), Original);
        const auto built = ExecutableFolder() / QUENZ_CLI_FROM_TESTS;
        if (Beside())
            std::filesystem::copy_file(built, share_.folder() / "quenzcalib-cli.exe");
        program_ = Beside() ? std::filesystem::path(OnShare(L"quenzcalib-cli.exe")) : built;
    }
    void TearDown() override
    {
        for (const std::filesystem::path& decoy : Decoys())
            EXPECT_EQ(ReadFileBytes(decoy), kDecoyBytes) << ShownPath(decoy);
        std::error_code ignored;
        std::filesystem::remove_all(kDecoyFolder, ignored);
    }

    static std::vector<std::filesystem::path> Decoys()
    {
        return {kDecoyFolder / "share" / "config.ini",
                kDecoyFolder / "share" / "data" / "config.ini"};
    }

    Form Given() const { return GetParam().form; }
    bool Beside() const
    {
        return Given() == Form::BesideProgram || Given() == Form::BesideProgramExtended;
    }
    const std::wstring& Folder() const { return GetParam().folder; }
    // A file beside config.ini, as this test reaches it.
    std::wstring Mine(const std::wstring& name) const
    {
        return kMine + share_.folder().native() + L'\\' + Folder() + name;
    }

    // name under the share's root, in the form of the row.
    std::wstring OnShare(const std::wstring& name) const
    {
        switch (Given()) {
        case Form::ExtendedShare:
        case Form::BesideProgramExtended:
            return L"\\\\?\\UNC\\" + share_.unc().substr(2) + L'\\' + name;
        case Form::Drive:
            return share_.folder().native() + L'\\' + name;
        case Form::ExtendedDrive:
            return kMine + share_.folder().native() + L'\\' + name;
        default:
            return share_.unc() + L'\\' + name;
        }
    }
    // How the messages name a file beside config.ini: in the plain form.
    std::string Shown(const std::wstring& name) const
    {
        const bool drive = Given() == Form::Drive || Given() == Form::ExtendedDrive;
        return Utf8((drive ? share_.folder().native() : share_.unc()) + L'\\' + Folder() + name);
    }

    ChildOutcome Run(std::vector<std::string> args) const
    {
        if (!Beside())
            args.insert(args.begin(), {"--config", Utf8(OnShare(Folder() + L"config.ini"))});
        return RunChild(program_, args, L"C:\\");
    }

    inline static const std::wstring kMine = L"\\\\?\\";
    WineShare share_{L"fileserver", L"share"};
    std::filesystem::path program_;
};

// Saved by a new file moved over the old one, then in place beside a copy of
// the old bytes; a save killed there rolled back by the next start; a copy
// left by an older save named as the user knows the path; nothing of it
// anywhere else.
TEST_P(SharedFile, IsSavedThereAndNamedAsTheUserKnowsIt)
{
    ChildOutcome outcome = Run({"--center", "300,200"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, CenterSaved);
    EXPECT_EQ(ReadFileBytes(Mine(L"config.ini")), "x0=300\r\ny0=200\r\naivalue=0.95\r\n");
    EXPECT_EQ(NamesIn(Mine(L"")), Names{"config.ini"});

    // A second name: the file is rewritten in place.
    const std::wstring other = Mine(L"other.ini");
    ASSERT_TRUE(::CreateHardLinkW(other.c_str(), Mine(L"config.ini").c_str(), nullptr));
    outcome = Run({"--threshold", "0.5"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, ThresholdSaved);
    const std::string saved = "x0=300\r\ny0=200\r\naivalue=0.50\r\n";
    EXPECT_EQ(ReadFileBytes(other), saved);
    EXPECT_EQ(NamesIn(Mine(L"")), (Names{"config.ini", "other.ini"}));

    // The core's test program saves x0=412 there and dies once the first new
    // bytes went in.
    const ChildOutcome killed =
        RunChild(ExecutableFolder() / QUENZ_SAVE_AND_DIE_FROM_TESTS,
                 {"--save-and-die", Utf8(OnShare(Folder() + L"config.ini"))}, L"C:\\");
    EXPECT_EQ(killed.status, 9) << killed.err;
    EXPECT_EQ(NamesIn(Mine(L"")), (Names{".config.ini.quenz-backup", "config.ini", "other.ini"}));
    EXPECT_NE(ReadFileBytes(other), saved);
    outcome = Run({"--show"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "上次保存被中断，已恢复保存前的内容\n");
    EXPECT_EQ(outcome.out, "x0=300\ny0=200\naivalue=0.50\n");
    EXPECT_EQ(ReadFileBytes(other), saved);
    EXPECT_EQ(NamesIn(Mine(L"")), (Names{"config.ini", "other.ini"}));

    WriteFileBytes(Mine(L".config.ini.quenz-backup"), "x0=1\r\n");
    const std::string copy = Shown(L".config.ini.quenz-backup");
    outcome = Run(Center412);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, copy + " 里是一次中断的保存之前的内容，未动它；不再需要时请删除\n" +
                               Unavailable + "上次中断的保存留下的副本还在：" + copy +
                               "，处理它之后才能保存\n");
    EXPECT_EQ(ReadFileBytes(other), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SharedFile,
    ::testing::Values(PathCase{"Share", Form::Share, L"data\\"},
                      PathCase{"ShareRoot", Form::Share, L""},
                      PathCase{"ExtendedShare", Form::ExtendedShare, L"data\\"},
                      PathCase{"ExtendedDrive", Form::ExtendedDrive, L"data\\"},
                      PathCase{"DeepShare", Form::Share, DeepFolders() + L"data\\"},
                      PathCase{"DeepExtendedShare", Form::ExtendedShare, DeepFolders() + L"data\\"},
                      PathCase{"DeepDrive", Form::Drive, DeepFolders() + L"data\\"},
                      PathCase{"DeepExtendedDrive", Form::ExtendedDrive, DeepFolders() + L"data\\"},
                      PathCase{"ProgramOnShare", Form::BesideProgram, L"data\\"},
                      PathCase{"ProgramOnShareExtended", Form::BesideProgramExtended, L"data\\"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz
