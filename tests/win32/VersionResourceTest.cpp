/*
 * Checks the shipped executables as files on disk: their version strings in two languages, their
 * manifest and their bitness. Each row of kShippedFiles goes through all three tests, and SetUp
 * first turns the row into path_, ending the test there if the file is missing. The version test
 * has to fill info_ through ReadVersionInfo before it calls Value, which only looks into that
 * buffer; the other two work from path_ alone. None of the programs is started.
 */
#include "platform/NativePath.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>
#include <windows.h>

namespace quenz {
namespace {

// name becomes part of the test's name, so it must be unique and made of letters and digits. file
// serves twice, as the name on disk and as the OriginalFilename expected in the resource.
struct ShippedFile {
    const char* name;
    const wchar_t* file;
    const wchar_t* english;
    const wchar_t* chinese;
};

void PrintTo(const ShippedFile& file, std::ostream* out)
{
    *out << file.name;
}

// What Explorer's details and the loader read of a shipped executable.
class ShippedFileTest : public ::testing::TestWithParam<ShippedFile> {
protected:
    void SetUp() override
    {
        path_ = ExecutableFolder() / QUENZ_SHIPPED_FROM_TESTS / GetParam().file;
        ASSERT_TRUE(std::filesystem::exists(path_)) << ShownPath(path_);
    }

    // An ASSERT_ in a helper returns from the helper alone, so a caller has to wrap the call in
    // ASSERT_NO_FATAL_FAILURE or it would go on without the data.
    void ReadVersionInfo()
    {
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(path_.c_str(), &ignored);
        ASSERT_NE(size, 0u) << "no version resource in " << ShownPath(path_);
        info_.resize(size);
        ASSERT_TRUE(::GetFileVersionInfoW(path_.c_str(), 0, size, info_.data()));
    }

    // A string of one language block; empty when it has none.
    std::wstring Value(const wchar_t* block, const wchar_t* name) const
    {
        // For example \StringFileInfo\080404B0\ProductName. The pointer found leads into info_, so
        // the text is returned as a copy.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
        void* found = nullptr;
        UINT length = 0;
        if (!::VerQueryValueW(info_.data(), key.c_str(), &found, &length) || length == 0)
            return {};
        return static_cast<const wchar_t*>(found); // counted with its terminating zero
    }

    std::filesystem::path path_;
    std::vector<std::byte> info_;
};

TEST_P(ShippedFileTest, VersionResourceInChineseAndEnglish)
{
    const ShippedFile& file = GetParam();
    ASSERT_NO_FATAL_FAILURE(ReadVersionInfo());
    void* root = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(info_.data(), L"\\", &root, &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(root);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // The major number sits in the high 16 bits, the minor in the low ones: 2.5 would be
    // 0x00020005.
    EXPECT_EQ(fixed->dwFileVersionMS, DWORD(QUENZ_VERSION_MAJOR) << 16 | QUENZ_VERSION_MINOR);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

    // The languages the blocks are announced in: Chinese first, then English.
    void* found = nullptr;
    ASSERT_TRUE(::VerQueryValueW(info_.data(), L"\\VarFileInfo\\Translation", &found, &length));
    // Two pairs of 16-bit numbers, language and code page, make 8 bytes. 1200 is 0x04B0, so the
    // pairs match the block names below: 0x0804 with 0x04B0 is 080404B0.
    ASSERT_EQ(length, 8u);
    const auto* languages = static_cast<const std::uint16_t*>(found);
    EXPECT_EQ(std::vector<std::uint16_t>(languages, languages + 4),
              (std::vector<std::uint16_t>{0x0804, 1200, 0x0409, 1200}));

    // The empty wide literal in front makes the joined literal wide.
    const std::wstring version = L"" QUENZ_VERSION; // as --version prints it
    for (const wchar_t* block : {L"080404B0", L"040904B0"}) {
        SCOPED_TRACE(::testing::Message() << "block " << ::testing::PrintToString(block));
        EXPECT_EQ(Value(block, L"ProductName"), L"QuenzCalib");
        EXPECT_EQ(Value(block, L"ProductVersion"), version);
        EXPECT_EQ(Value(block, L"FileVersion"), version);
        EXPECT_EQ(Value(block, L"OriginalFilename"), file.file);
    }
    EXPECT_EQ(Value(L"080404B0", L"FileDescription"), file.chinese);
    EXPECT_EQ(Value(L"040904B0", L"FileDescription"), file.english);
}

// The manifest the loader reads: run as the user who starts it, so that no
// write of a 32-bit build is redirected to a VirtualStore, and written for
// Windows 7 to 11.
TEST_P(ShippedFileTest, ManifestAsksForTheInvokersRightsOnWindows7To11)
{
    // Mapped as data, so no code of the program runs and a test of either bitness can read it.
    // Resource type 24 is RT_MANIFEST, and 1 is the id of an executable's own manifest.
    const HMODULE module = ::LoadLibraryExW(path_.c_str(), nullptr,
                                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << ShownPath(path_);
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr) << "no manifest in " << ShownPath(path_);
    const HGLOBAL loaded = ::LoadResource(module, found);
    // Copied before FreeLibrary, as LockResource points into the mapped file. The size is passed
    // because the resource need not end in a zero.
    const std::string manifest(static_cast<const char*>(::LockResource(loaded)),
                               ::SizeofResource(module, found));
    ::FreeLibrary(module);
    EXPECT_NE(manifest.find(R"(<requestedExecutionLevel level="asInvoker")"), std::string::npos);
    for (const char* system : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // Windows 7
                               "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) // Windows 10 and 11
        EXPECT_NE(manifest.find(std::string(R"(<supportedOS Id=")") + system), std::string::npos)
            << system;
    EXPECT_NE(manifest.find("<longPathAware"), std::string::npos);
}

// A 32-bit build ships files 32-bit Windows can start, a 64-bit one 64-bit files.
TEST_P(ShippedFileTest, BuiltForThisBuildsArchitecture)
{
    DWORD type = 0;
    ASSERT_TRUE(::GetBinaryTypeW(path_.c_str(), &type));
    EXPECT_EQ(type, DWORD(sizeof(void*) == 4 ? SCS_32BIT_BINARY : SCS_64BIT_BINARY))
        << ShownPath(path_) << " (SCS_32BIT_BINARY is 0, SCS_64BIT_BINARY 6)";
}

// A row added here gets all three tests.
const ShippedFile kShippedFiles[] = {
    {"Window", L"QuenzCalib.exe", L"QuenzCalib calibration window", L"QuenzCalib 校准窗口"},
    {"PictureDecoder", L"QuenzPictureDecoder.exe", L"QuenzCalib picture decoder",
     L"QuenzCalib 图片解码程序"},
    {"CommandLine", L"quenzcalib-cli.exe", L"QuenzCalib command line", L"QuenzCalib 命令行工具"},
};

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedFileTest, ::testing::ValuesIn(kShippedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quenz
