/*
 * Decides whether a file can be saved to, remembers which file it was, and lets a save go on only
 * while that still holds. The constructor opens the file sharing nothing, records its identity and
 * closes it again. Reads then come from bytes loaded on first use; takeForWriting reopens the
 * file, compares it with the identity and keeps the handle, after which Content reads and writes
 * through writer_. For a replacement, matchReplacement copies rights, creation time and attributes
 * to the new file and then lets the old one go. These steps share held_, identity_ and writer_.
 */
#include "platform/win32/FileReservation.h"

#include "platform/NativePath.h"
#include "platform/SaveTexts.h"
#include "platform/win32/PathForms.h"

#include <aclapi.h>
#include <windows.h>

namespace quenz {

namespace {

// What a new file cannot be given by its creator: such a file is rewritten
// in place.
constexpr DWORD kUnmatchedAttributes = FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED |
                                       FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_REPARSE_POINT |
                                       FILE_ATTRIBUTE_OFFLINE;
// What the new file is given, as the old one has it.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Sorts a failed open or attribute query into three answers: no such file, open elsewhere, or
// refused for whatever other reason.
Availability FromError(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
        return Availability::Missing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return Availability::InUse;
    default: // ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT and whatever refuses the open
        return Availability::NotWritable;
    }
}

// The share mode of 0 makes the open fail while another handle has the file open for reading or
// writing, so success doubles as the test for exclusive use. It never creates a file.
HANDLE OpenExclusive(const std::filesystem::path& path)
{
    return ::CreateFileW(SystemName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The file's final name, for a path through a link: the file itself is what
// a replacement must replace, not the link.
std::filesystem::path FinalPath(HANDLE file, const std::filesystem::path& fallback)
{
    std::wstring name(MAX_PATH, L'\0');
    // On success the length leaves out the terminating null and is below the buffer size;
    // otherwise it tells the size needed. The name can change between two calls, hence a few
    // attempts before falling back.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = ::GetFinalPathNameByHandleW(file, name.data(), DWORD(name.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            break;
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(length + 1);
    }
    return fallback;
}

// Whether the file has named streams beside its content, which a new file
// would not carry over.
bool HasNamedStreams(const std::filesystem::path& path)
{
    WIN32_FIND_STREAM_DATA stream{};
    const HANDLE search =
        ::FindFirstStreamW(SystemName(path).c_str(), FindStreamInfoStandard, &stream, 0);
    if (search == INVALID_HANDLE_VALUE)
        return false; // none, or a file system without streams
    bool named = false;
    do {
        // The unnamed content stream is listed as ::$DATA; the first stream with another name
        // settles the answer and ends the loop.
        named = std::wstring_view(stream.cStreamName) != L"::$DATA";
    } while (!named && ::FindNextStreamW(search, &stream));
    ::FindClose(search);
    return named;
}

} // namespace

// Leaves identity untouched on failure, so callers may pass the identity they already hold.
bool IdentityOf(void* handle, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(static_cast<HANDLE>(handle), &info))
        return false;
    identity.volume = info.dwVolumeSerialNumber;
    // Windows gives 64-bit values as two halves: a high part of 1 and a low part of 2 make
    // 0x100000002. The cast comes before the shift, which would otherwise overflow 32 bits.
    identity.index = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.writeTime = (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                         info.ftLastWriteTime.dwLowDateTime;
    identity.attributes = info.dwFileAttributes;
    identity.links = info.nNumberOfLinks;
    return true;
}

// Each early return leaves held_ false, so takeForWriting and stillExclusive refuse from then on;
// an empty path simply stays Missing.
FileReservation::FileReservation(const std::filesystem::path& path, const WriteSeams& seams)
    : seams_(seams)
{
    if (path.empty())
        return;
    target_ = FullPathName(path);

    // Asked before the open, because CreateFileW refuses a folder with access denied, which would
    // be reported as NotWritable instead of NotRegular.
    const DWORD attributes = ::GetFileAttributesW(SystemName(target_).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Kept at once, before a later system call can replace it.
        const DWORD error = ::GetLastError();
        availability_ = FromError(error);
        reason_ = ReasonFor(availability_, error == ERROR_WRITE_PROTECT);
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        availability_ = Availability::NotRegular;
        reason_ = ReasonFor(availability_, false);
        return;
    }
    const HANDLE file = OpenExclusive(target_);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        availability_ = FromError(error);
        reason_ = ReasonFor(availability_, error == ERROR_WRITE_PROTECT);
        return;
    }
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    const bool known = disk && IdentityOf(file, identity_);
    // Must come before the handle is closed, since the final name is asked of the handle. From
    // here on target_ names the file behind the link.
    if (known && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        target_ = FinalPath(file, target_);
    ::CloseHandle(file);
    if (!disk) {
        availability_ = Availability::NotRegular;
        reason_ = ReasonFor(availability_, false);
        return;
    }
    // A file whose identity cannot be told could not be checked again later, so it is refused like
    // a read-only one.
    if (!known || (identity_.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        availability_ = Availability::NotWritable;
        reason_ = ReasonFor(availability_, false);
        return;
    }
    name_ = ShownPath(target_.filename());
    shown_ = ShownPath(target_);
    availability_ = Availability::Available;
    // Set last, once the identity and the names are in place.
    held_ = true;
}

FileReservation::~FileReservation()
{
    release();
}

void FileReservation::release()
{
    held_ = false;
    writer_.reset();
}

// Compares volume, index, size and write time only: a changed attribute or link count does not end
// the reservation.
bool FileReservation::stillExclusive() const
{
    if (!held_)
        return false;
    FileIdentity now;
    // Held sharing nothing, it can be neither opened nor renamed by anyone else.
    if (writer_)
        return IdentityOf(writer_->handle(), now) && now.sameContent(identity_);
    // With no handle kept, the only way to learn whether somebody has the file open is to open it
    // sharing nothing once more.
    const HANDLE file = OpenExclusive(target_);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool same = IdentityOf(file, now) && now.sameContent(identity_);
    ::CloseHandle(file);
    return same;
}

void FileReservation::refresh()
{
    FileIdentity now;
    if (writer_) {
        if (IdentityOf(writer_->handle(), now))
            identity_ = now;
        return;
    }
    const HANDLE file = OpenExclusive(target_);
    // The old identity stays when the file cannot be opened, so later checks still compare with
    // it.
    if (file == INVALID_HANDLE_VALUE)
        return;
    if (IdentityOf(file, now) && now.index == identity_.index)
        identity_ = now;
    ::CloseHandle(file);
}

// With read sharing only, so nobody writes it while it is read.
bool FileReservation::readWhole()
{
    // This open fails while another program has the file open for writing, and keeps new writers
    // out until the reading is done.
    const HANDLE opened =
        ::CreateFileW(SystemName(target_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return Win32Failed(::GetLastError());
    Win32File reader(opened, true);
    std::string bytes;
    LARGE_INTEGER size{};
    // The size only saves reallocations; the loop below finds the end by itself.
    if (::GetFileSizeEx(opened, &size) && size.QuadPart > 0)
        bytes.reserve(std::size_t(size.QuadPart));
    char buffer[65536];
    for (;;) {
        // The bytes gathered so far are also the next offset: a file of 100000 bytes comes as
        // 65536, then 34464, then 0, which ends the loop.
        const std::optional<std::size_t> got = reader.readAt(bytes.size(), buffer);
        if (!got)
            return false;
        if (*got == 0)
            break;
        bytes.append(buffer, *got);
    }
    // What was read is what the save must find again: another program may
    // have written the file between the test and the read.
    FileIdentity read;
    if (IdentityOf(opened, read) && read.index == identity_.index)
        identity_ = read;
    // Stored only after a complete read. A failed one leaves read_ false, so the next readAt
    // starts over.
    bytes_ = std::move(bytes);
    read_ = true;
    return true;
}

// Moves the reservation from bytes in memory to an open handle. A second call opens nothing and
// only checks that the file is still the one reserved.
bool FileReservation::takeForWriting()
{
    if (!held_)
        return false;
    if (writer_)
        return stillExclusive();
    const HANDLE file = OpenExclusive(target_);
    FileIdentity now;
    // The identity is compared after the open, not before: with the handle sharing nothing, no
    // other program can write the file between this check and the first write.
    if (file == INVALID_HANDLE_VALUE || !IdentityOf(file, now) || !now.sameContent(identity_)) {
        if (file != INVALID_HANDLE_VALUE)
            ::CloseHandle(file);
        return false;
    }
    writer_.emplace(file, true);
    writer_->syncSeam = seams_.syncFile; // the seam stands in for syncing new content
    bytes_.clear();
    // clear() alone would keep the memory, which can be as large as the file.
    bytes_.shrink_to_fit();
    read_ = false;
    return true;
}

// A file replaced by a move is not held: the move needs it closed. What the
// save reads of it from here is what the handle shows now.
void FileReservation::letGo()
{
    // Without a writer there is no handle to give up, and readAt loads the bytes when they are
    // asked for.
    if (!writer_)
        return;
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const std::optional<std::size_t> got = writer_->readAt(bytes.size(), buffer);
        if (!got || *got == 0)
            break;
        bytes.append(buffer, *got);
    }
    // Taken while the handle is still open, so that stillExclusive later compares with the file as
    // it was when let go.
    IdentityOf(writer_->handle(), identity_);
    writer_.reset();
    bytes_ = std::move(bytes);
    read_ = true;
}

// Serves the handle if the file is taken, otherwise the bytes in memory, loading them first if
// needed. No value means a failed read, 0 the end of the file.
std::optional<std::size_t> FileReservation::Content::readAt(std::uint64_t offset,
                                                            std::span<char> into)
{
    if (owner_.writer_)
        return owner_.writer_->readAt(offset, into);
    if (!owner_.read_ && !owner_.readWhole())
        return std::nullopt;
    const std::string& bytes = owner_.bytes_;
    // Checked first because copy() throws for an offset beyond the end. Within the bytes it
    // shortens the last piece: offset 8 of 10 bytes gives 2, however large the buffer.
    if (offset >= bytes.size())
        return 0;
    return bytes.copy(into.data(), into.size(), std::size_t(offset));
}

// Before takeForWriting there is no writer, and writing fails with access denied; truncate and
// sync behave alike.
bool FileReservation::Content::writeAt(std::uint64_t offset, std::string_view bytes)
{
    return owner_.writer_ ? owner_.writer_->writeAt(offset, bytes)
                          : Win32Failed(ERROR_ACCESS_DENIED);
}

bool FileReservation::Content::truncate(std::uint64_t length)
{
    return owner_.writer_ ? owner_.writer_->truncate(length) : Win32Failed(ERROR_ACCESS_DENIED);
}

bool FileReservation::Content::sync()
{
    return owner_.writer_ ? owner_.writer_->sync() : Win32Failed(ERROR_ACCESS_DENIED);
}

// Through the writer the facts are current; before that they are the ones recorded in identity_.
std::optional<FileFacts> FileReservation::Content::facts()
{
    if (owner_.writer_)
        return owner_.writer_->facts();
    return owner_.facts();
}

SaveFile& FileReservation::file()
{
    return content_;
}

SaveFolder& FileReservation::folder()
{
    // Built on first use and then kept. By that time the constructor has settled target_, which it
    // may have changed for a link.
    if (!folder_)
        folder_.emplace(target_.parent_path(), target_);
    return *folder_;
}

FileFacts FileReservation::facts() const
{
    FileFacts facts;
    facts.volume = identity_.volume;
    facts.index = identity_.index;
    facts.size = identity_.size;
    facts.links = identity_.links;
    return facts;
}

std::span<const CopyFolder> FileReservation::copyFolders()
{
    if (!held_)
        return {};
    // The span returned points at this member, so it must not outlive the reservation, and a later
    // call writes the same entry again.
    copyFolder_ = {&folder(), target_.parent_path(), false};
    return std::span(&copyFolder_, 1);
}

bool FileReservation::mayReplace() const
{
    // The recorded attributes are tested first; the streams are looked up on disk only when those
    // allow a replacement.
    return (identity_.attributes & kUnmatchedAttributes) == 0 && !HasNamedStreams(target_);
}

// Prepares the new file to take the old one's place. A false return comes before letGo, so a file
// taken for writing is then still held.
bool FileReservation::matchReplacement(SaveFile& created)
{
    // The cast is unchecked: created must be a Win32File.
    auto& replacement = static_cast<Win32File&>(created);
    replacement.syncSeam = seams_.syncFile; // the seam stands in for syncing new content
    if (!matchSecurity(replacement.handle()))
        return false;
    // The creation time too, as a save in place would keep it.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // A time left at zero is not changed by the system, so the new file keeps its own write time,
    // and its creation time too if the query below fails.
    FILE_BASIC_INFO basic{};
    if (::GetFileAttributesExW(SystemName(target_).c_str(), GetFileExInfoStandard, &data)) {
        basic.CreationTime.LowPart = data.ftCreationTime.dwLowDateTime;
        basic.CreationTime.HighPart = LONG(data.ftCreationTime.dwHighDateTime);
    }
    const DWORD kept = identity_.attributes & kKeptAttributes;
    // Zero would mean no change here as well. FILE_ATTRIBUTE_NORMAL instead clears what the new
    // file got at its creation, such as the archive flag, when the old one has none of the kept
    // attributes.
    basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(replacement.handle(), FileBasicInfo, &basic, sizeof basic))
        return false;
    // Last, because it closes the handle that has kept other programs out.
    letGo();
    return true;
}

// Gives the new file the old one's access rights; false when the new file
// would have another owner or the rights cannot be read or set.
bool FileReservation::matchSecurity(void* created)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR old = nullptr;
    if (::GetNamedSecurityInfoW(SystemName(target_).c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &old) != ERROR_SUCCESS) {
        return false;
    }
    PSID newOwner = nullptr;
    PSECURITY_DESCRIPTOR made = nullptr;
    // The owners are compared by value, as each SID lies in its own descriptor. Both are tested
    // for null before EqualSid reads them.
    bool same = ::GetSecurityInfo(created, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &newOwner,
                                  nullptr, nullptr, nullptr, &made) == ERROR_SUCCESS &&
                owner != nullptr && newOwner != nullptr && ::EqualSid(owner, newOwner);
    if (same) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        // A protected list takes no rights from the parent folder. The flag is passed on either
        // way, or the new file could gain or lose inherited rights.
        const bool isProtected = ::GetSecurityDescriptorControl(old, &control, &revision) &&
                                 (control & SE_DACL_PROTECTED) != 0;
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                     : UNPROTECTED_DACL_SECURITY_INFORMATION);
        same = ::SetSecurityInfo(created, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr) ==
               ERROR_SUCCESS;
    }
    // Freed only now: owner, dacl and newOwner point into these two descriptors. This one stays
    // null when GetSecurityInfo fails.
    if (made != nullptr)
        ::LocalFree(made);
    ::LocalFree(old);
    return same;
}

// Both hooks hand the reservation to a seam if one is set and otherwise do nothing.
void FileReservation::afterFirstWrite()
{
    if (seams_.afterFirstWrite)
        seams_.afterFirstWrite(*this);
}

void FileReservation::beforeCommit()
{
    if (seams_.beforeCommit)
        seams_.beforeCommit(*this);
}

} // namespace quenz
