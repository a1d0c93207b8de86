/*
 * Carries out the file operations of a save with Win32 calls: Win32Folder finds, opens, creates,
 * renames and removes files by UTF-8 name, and Win32File reads, writes, cuts and flushes one open
 * handle. A file from create() has a random temporary name and is deleted along with its object
 * unless name() or replace() gives it a final one. Errors that Windows reports to these operations
 * are kept in a per-thread variable, from which errorText() and outOfSpace() answer, so they must
 * be asked on the same thread and before another operation fails.
 */
#include "platform/win32/SystemFiles.h"

#include "platform/Text.h"
#include "platform/win32/PathForms.h"
#include "platform/win32/TempFiles.h"
#include "platform/win32/WholeIo.h"
#include "platform/win32/Win32ErrorText.h"

#include <aclapi.h>
#include <algorithm>
#include <cstring>
#include <windows.h>

namespace quenz {

namespace {

// The last failure of any operation here, as GetLastError() is not kept
// past the calls that clean up after it.
thread_local DWORD lastError = ERROR_SUCCESS;

HANDLE AsHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

// On Windows wchar_t is 16 bits wide like char16_t, so the units are taken over as they stand.
std::wstring Wide(const std::string& name)
{
    const std::u16string units = Utf16FromUtf8Lossy(name);
    return std::wstring(reinterpret_cast<const wchar_t*>(units.data()), units.size());
}

std::string Utf8(const std::wstring& name)
{
    return Utf8FromUtf16Lossy(
        std::u16string_view(reinterpret_cast<const char16_t*>(name.data()), name.size()));
}

// Makes a copy, because the SID lies in a buffer its caller is about to free. A null or invalid
// SID gives an empty vector, which SameSid matches with nobody.
std::vector<unsigned char> SidBytes(PSID sid)
{
    if (sid == nullptr || !::IsValidSid(sid))
        return {};
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return std::vector<unsigned char>(bytes, bytes + ::GetLengthSid(sid));
}

// An empty other stands for an account that could not be read; without the first test EqualSid
// would be handed no SID at all.
bool SameSid(PSID sid, const std::vector<unsigned char>& other)
{
    return !other.empty() && ::EqualSid(sid, const_cast<unsigned char*>(other.data()));
}

// The account this process runs as, read once.
const std::vector<unsigned char>& CurrentUser()
{
    static const std::vector<unsigned char> user = [] {
        std::vector<unsigned char> sid;
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return sid;
        // The first call is expected to fail: it only sets size to what the buffer of the second
        // call must hold.
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size != 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            sid = SidBytes(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
        ::CloseHandle(token);
        // Empty when the token could not be read, and that result too is kept for the life of the
        // process.
        return sid;
    }();
    return user;
}

} // namespace

// From the SID's bytes as the system lays them out: revision, count of
// sub-authorities, a 48-bit big-endian authority, then each sub-authority.
std::string CurrentUserText()
{
    const std::vector<unsigned char>& sid = CurrentUser();
    // The fixed part takes 8 bytes and each sub-authority 4, so a count of 5 needs at least 28
    // bytes. The first test keeps sid[1] from being read out of an empty vector.
    if (sid.size() < 8 || sid.size() < 8 + 4 * std::size_t(sid[1]))
        return "unknown";
    std::uint64_t authority = 0;
    for (std::size_t i = 2; i < 8; ++i)
        authority = (authority << 8) | sid[i];
    // Revision 1, authority 5 and the sub-authorities 32 and 544 come out as S-1-5-32-544.
    std::string text = "S-" + std::to_string(sid[0]) + '-' + std::to_string(authority);
    for (std::size_t i = 0; i < sid[1]; ++i) {
        DWORD part = 0;
        // Unlike the authority, these are in the machine's own byte order, so the bytes are copied
        // without swapping.
        std::memcpy(&part, sid.data() + 8 + 4 * i, sizeof part);
        text += '-' + std::to_string(part);
    }
    return text;
}

// Returns false so that a call can be followed by || Win32Failed(::GetLastError()): the error is
// then read only after the call has failed, before any cleanup can change it.
bool Win32Failed(unsigned long error)
{
    lastError = error;
    return false;
}

// A success does not reset the value, so it means something only right after a reported failure on
// this thread.
unsigned long LastWin32Failure()
{
    return lastError;
}

// A tempPath still set means the file never got its final name, so it is deleted. This is tried
// through the handle, which must happen before close(), and by path when the handle is already
// gone, as after a failed replace(), or when the mark was refused.
Win32File::~Win32File()
{
    bool gone = false;
    // Never named: nothing of it stays.
    if (!tempPath.empty() && handle_ != nullptr) {
        FILE_DISPOSITION_INFO remove{};
        remove.DeleteFile = TRUE;
        gone = ::SetFileInformationByHandle(AsHandle(handle_), FileDispositionInfo, &remove,
                                            sizeof remove) != 0;
    }
    close();
    if (!tempPath.empty() && !gone)
        ::DeleteFileW(SystemName(tempPath).c_str());
}

// A handle that is not owned is only forgotten, as it is for its opener to close. A second call
// does nothing.
void Win32File::close()
{
    if (owned_ && handle_ != nullptr)
        ::CloseHandle(AsHandle(handle_));
    handle_ = nullptr;
}

// Goes on until into is full or the file ends, so a count below into.size() means the end was
// reached. An empty optional means a read failed, even if earlier rounds had brought some bytes.
std::optional<std::size_t> Win32File::readAt(std::uint64_t offset, std::span<char> into)
{
    std::size_t done = 0;
    while (done < into.size()) {
        OVERLAPPED at{};
        // The position is split into 32-bit halves: 0x100000010 gives Offset 0x10 and OffsetHigh
        // 1.
        at.Offset = DWORD((offset + done) & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD((offset + done) >> 32);
        const std::size_t left = into.size() - done;
        DWORD got = 0;
        // ReadFile counts in a DWORD, so one call asks for at most 1 GiB and a longer read takes
        // several rounds.
        if (!::ReadFile(AsHandle(handle_), into.data() + done,
                        DWORD(left < (1u << 30) ? left : (1u << 30)), &got, &at)) {
            const DWORD error = ::GetLastError();
            // A read at a given position at or past the end fails with this code rather than
            // bringing zero bytes; it is no error here.
            if (error == ERROR_HANDLE_EOF)
                break;
            Win32Failed(error);
            return std::nullopt;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool Win32File::writeAt(std::uint64_t offset, std::string_view bytes)
{
    return WriteWholeAt(AsHandle(handle_), bytes.data(), bytes.size(), offset) ||
           Win32Failed(::GetLastError());
}

// A length past the present end grows the file. The file pointer is left at length, which does not
// matter to readAt(), as it gives its own position.
bool Win32File::truncate(std::uint64_t length)
{
    LARGE_INTEGER end{};
    end.QuadPart = LONGLONG(length);
    return (::SetFilePointerEx(AsHandle(handle_), end, nullptr, FILE_BEGIN) &&
            ::SetEndOfFile(AsHandle(handle_))) ||
           Win32Failed(::GetLastError());
}

// When syncSeam is set it takes the place of the flush, and its false counts as a failed one.
bool Win32File::sync()
{
    return (syncSeam ? syncSeam(handle_) : ::FlushFileBuffers(AsHandle(handle_)) != 0) ||
           Win32Failed(::GetLastError());
}

std::optional<FileFacts> Win32File::facts()
{
    return FactsOfHandle(handle_);
}

// Asks the open object itself, whatever its name stands for by now. Ownership is not filled in
// here; look() adds it.
std::optional<FileFacts> FactsOfHandle(void* handle)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(AsHandle(handle), &info)) {
        Win32Failed(::GetLastError());
        return std::nullopt;
    }
    FileFacts facts;
    // The reparse test comes first because a junction or a link to a directory has the directory
    // attribute too and would otherwise count as Other.
    facts.kind =
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileFacts::Kind::SymbolicLink
        : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? FileFacts::Kind::Other
                                                                    : FileFacts::Kind::Regular;
    facts.volume = info.dwVolumeSerialNumber;
    // Index and size come as two 32-bit halves: high 1 and low 5 make 4294967301.
    facts.index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    facts.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts.links = info.nNumberOfLinks;
    return facts;
}

// The names are built from the members, as the parameter file has been moved from by then. The
// class must therefore declare file_, fileName_ and fileNameUtf8_ in this order.
Win32Folder::Win32Folder(std::filesystem::path folder, std::filesystem::path file)
    : folder_(std::move(folder)), file_(std::move(file)), fileName_(file_.filename().native()),
      fileNameUtf8_(Utf8(fileName_))
{
}

// The file's own name as the system spells it: its UTF-8 form need not turn
// back into the same name, and a replacement must land on exactly it.
std::filesystem::path Win32Folder::pathOf(const std::string& name) const
{
    return folder_ / (name == fileNameUtf8_ ? fileName_ : Wide(name));
}

// Whose the object behind handle is: ours, the system's, or the file's
// owner's may be a copy of ours; anyone else's, or one we may not ask, not.
bool Win32Folder::ownerCouldWrite(void* handle)
{
    // This will point into the descriptor found, which may be freed only after the last
    // comparison.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR found = nullptr;
    if (::GetSecurityInfo(AsHandle(handle), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                          nullptr, nullptr, nullptr, &found) != ERROR_SUCCESS) {
        return false;
    }
    // The file's owner is asked for once per folder object; a failed attempt is not repeated.
    if (!ownerRead_) {
        ownerRead_ = true;
        PSID fileOwner = nullptr;
        PSECURITY_DESCRIPTOR ofFile = nullptr;
        if (::GetNamedSecurityInfoW(SystemName(file_).c_str(), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION, &fileOwner, nullptr, nullptr,
                                    nullptr, &ofFile) == ERROR_SUCCESS) {
            fileOwner_ = SidBytes(fileOwner);
            ::LocalFree(ofFile);
        }
    }
    // No owner at all: a file system without them (FAT) lets every account
    // write every file.
    const bool could = owner == nullptr || SameSid(owner, CurrentUser()) ||
                       ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                       ::IsWellKnownSid(owner, WinLocalSystemSid) || SameSid(owner, fileOwner_);
    ::LocalFree(found);
    return could;
}

std::optional<FileFacts> Win32Folder::look(const std::string& name)
{
    const std::wstring path = SystemName(pathOf(name));
    // Sharing everything lets other processes go on reading, writing or deleting the file while it
    // is looked at.
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // The first flag opens a link itself and not what it leads to; the second is required to open
    // a directory at all.
    constexpr DWORD kAsItIs = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;
    HANDLE found = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll,
                                 nullptr, OPEN_EXISTING, kAsItIs, nullptr);
    // Settled by the first attempt alone: a handle from the second lacks READ_CONTROL, so its
    // owner cannot be asked and ownerCouldWrite becomes false.
    bool ownerKnown = found != INVALID_HANDLE_VALUE;
    // Its facts may be ours to read where its owner is not.
    if (!ownerKnown && ::GetLastError() == ERROR_ACCESS_DENIED)
        found = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              kAsItIs, nullptr);
    if (found == INVALID_HANDLE_VALUE) {
        Win32Failed(::GetLastError());
        return std::nullopt;
    }
    std::optional<FileFacts> facts = FactsOfHandle(found);
    if (facts)
        facts->ownerCouldWrite = ownerKnown && ownerCouldWrite(found);
    ::CloseHandle(found);
    return facts;
}

std::unique_ptr<SaveFile> Win32Folder::open(const std::string& name)
{
    const std::wstring path = SystemName(pathOf(name));
    // Sharing nothing: a live save keeps its copy open, so this fails for it.
    HANDLE opened = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // A file that may only be read is still opened, but writing, cutting or deleting through that
    // handle will fail.
    if (opened == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        opened = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        Win32Failed(::GetLastError());
        return nullptr;
    }
    auto file = std::make_unique<Win32File>(opened, true);
    const std::optional<FileFacts> facts = file->facts();
    // Links and directories are refused here. Returning destroys the Win32File, which closes the
    // handle and, with tempPath empty, deletes nothing.
    if (!facts || facts->kind != FileFacts::Kind::Regular)
        return nullptr;
    return file;
}

// CREATE_NEW never opens an existing file, so a name already taken only leads to another random
// one, up to 100 times. Any other error ends the loop at once, as a new name would not help. made
// is set only when Made is returned.
Created Win32Folder::create(const std::string& stem, std::unique_ptr<SaveFile>& made)
{
    const std::wstring base = Wide(stem);
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temp = folder_ / RandomTempName(base);
        // DELETE access is what lets name() rename and the destructor delete through this handle.
        // Others may read the file meanwhile, but not write or delete it.
        const HANDLE file =
            ::CreateFileW(SystemName(temp).c_str(),
                          GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                          FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            auto created = std::make_unique<Win32File>(file, true);
            created->tempPath = temp;
            made = std::move(created);
            return Created::Made;
        }
        error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    // No state folder to go to: a folder closed to us fails the save.
    Win32Failed(error);
    return Created::Failed;
}

// Renames through the open handle, so the file stays open and guarded under its new name. A name
// already taken makes this fail, and the file stays temporary. created must come from this class,
// as the cast is not checked.
bool Win32Folder::name(SaveFile& created, const std::string& name)
{
    auto& file = static_cast<Win32File&>(created);
    const std::wstring target = SystemName(pathOf(name));
    // The structure has room for one character, so the bytes of the name are added: 20 characters
    // add 40 bytes. The zero fill leaves a terminator, which FileNameLength does not count.
    std::string buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t), '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = DWORD(target.size() * sizeof(wchar_t));
    target.copy(info->FileName, target.size());
    if (!::SetFileInformationByHandle(AsHandle(file.handle()), FileRenameInfo, info,
                                      DWORD(buffer.size()))) {
        return Win32Failed(::GetLastError());
    }
    file.tempPath.clear();
    return true;
}

SaveFolder::Replaced Win32Folder::replace(SaveFile& created, const std::string& name)
{
    auto& file = static_cast<Win32File&>(created);
    // The handle does not share deletion, so the move would fail while it is open. sync() must
    // therefore come before replace(), as afterwards there is no handle left to flush, even if the
    // move fails.
    file.close();
    if (!::MoveFileExW(SystemName(file.tempPath).c_str(), SystemName(pathOf(name)).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        Win32Failed(error);
        // Opened between the test and the move.
        return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? Replaced::Lost
                                                                                 : Replaced::Failed;
    }
    file.tempPath.clear();
    return Replaced::Done;
}

bool Win32Folder::remove(const std::string& name)
{
    return ::DeleteFileW(SystemName(pathOf(name)).c_str()) || Win32Failed(::GetLastError());
}

// The move is written through (MOVEFILE_WRITE_THROUGH); Windows offers no
// way to flush a folder's names.
bool Win32Folder::sync()
{
    return true;
}

void Win32Folder::removeLeftoverTemps(const std::string& stem)
{
    RemoveLeftoverTemps(folder_, stem == fileNameUtf8_ ? fileName_ : Wide(stem));
}

// An empty list means no match or a failed search; the recorded error tells which. Sorting makes
// the result independent of the file system's own order.
std::vector<std::string> Win32Folder::namesStartingWith(const std::string& prefix)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        ::FindFirstFileW(SystemName(folder_ / (Wide(prefix) + L"*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        Win32Failed(::GetLastError());
        return names;
    }
    do {
        // The pattern meets short names too; only the long one counts.
        std::string name = Utf8(found.cFileName);
        if (name.starts_with(prefix))
            names.push_back(std::move(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Win32Folder::errorText() const
{
    return Win32ErrorText(lastError);
}

bool Win32Folder::outOfSpace() const
{
    // Windows has two codes for a full disk, and either may be the one recorded.
    return lastError == ERROR_DISK_FULL || lastError == ERROR_HANDLE_DISK_FULL;
}

} // namespace quenz
