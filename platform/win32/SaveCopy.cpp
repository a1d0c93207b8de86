/*
 * Undoes an in-place save that was killed midway. RollBackInterruptedSave opens the copy beside
 * the target and then the target, both sharing nothing, and reads the journal that follows the old
 * bytes in the copy. If the journal accounts for what the target now holds, the old bytes go back
 * into it and the copy is deleted; if not, both files stay and the copy is cut down to the old
 * bytes. The copy is deleted only after the target is flushed, so a kill in between still leaves
 * the old bytes in it.
 */
#include "platform/win32/SaveCopy.h"

#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveJournal.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"
#include "platform/win32/PathForms.h"
#include "platform/win32/WholeIo.h"

#include <windows.h>

namespace quenz {

namespace {

// The function keeps only the handle's value, so it must not be called once the handle is closed.
JournalRead ReaderOf(HANDLE file)
{
    return [file](std::uint64_t offset, char* data, std::size_t size) {
        return ReadWholeAt(file, data, size, offset);
    };
}

// Drops the bytes past length; a file shorter than length would be grown to it instead.
bool CutAt(HANDLE file, std::uint64_t length)
{
    LARGE_INTEGER end{};
    end.QuadPart = LONGLONG(length);
    return ::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
}

// Copies the first oldLength bytes of copy over file, then cuts file there, since the killed save
// may have made it longer. On false, file may be partly written while the copy is still whole.
bool PutBack(HANDLE copy, HANDLE file, std::uint64_t oldLength)
{
    std::string chunk(256 * 1024, '\0');
    const JournalRead read = ReaderOf(copy);
    for (std::uint64_t at = 0; at < oldLength;) {
        // The last piece is what remains: 600 KiB of old bytes go in rounds of 256, 256 and 88
        // KiB.
        const std::size_t size =
            std::size_t(oldLength - at < chunk.size() ? oldLength - at : chunk.size());
        if (!read(at, chunk.data(), size) || !WriteWholeAt(file, chunk.data(), size, at))
            return false;
        at += size;
    }
    return CutAt(file, oldLength) && ::FlushFileBuffers(file);
}

} // namespace

std::vector<std::string> RollBackInterruptedSave(FileReservation& reservation)
{
    std::vector<std::string> notices;
    if (!reservation.held())
        return notices;
    const std::filesystem::path& target = reservation.target();
    // Must stay the same name that ReplacementFile builds, or its copy is not found: for notes.txt
    // it is .notes.txt.quenz-backup.
    const std::filesystem::path copyPath =
        target.parent_path() / (L'.' + target.filename().native() + L".quenz-backup");
    const DWORD attributes = ::GetFileAttributesW(SystemName(copyPath).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return notices; // nothing, or nothing of ours: a save that needs the name says so
    }
    // Sharing nothing: a live save keeps its copy open, so this fails for it.
    const HANDLE copy =
        ::CreateFileW(SystemName(copyPath).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (copy == INVALID_HANDLE_VALUE)
        return notices;
    FileIdentity copied;
    // Asked again of the open handle, as the name may stand for something else by now. With a
    // second link, cutting the copy would change a file known under another name too.
    if (!IdentityOf(copy, copied) || copied.links != 1 ||
        (copied.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        ::CloseHandle(copy);
        return notices;
    }
    const HANDLE file = ::CreateFileW(SystemName(target).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    FileIdentity now;
    if (file == INVALID_HANDLE_VALUE || !IdentityOf(file, now)) {
        if (file != INVALID_HANDLE_VALUE)
            ::CloseHandle(file);
        ::CloseHandle(copy);
        return notices; // in use now: the next save tries again
    }
    const std::string shownCopy = ShownPath(copyPath);
    const JournalRead readCopy = ReaderOf(copy);
    const std::optional<JournalHeader> header = ReadJournalHeader(copied.size, readCopy);
    // Without a header the length of the old bytes is unknown, so neither file is touched.
    if (!header) {
        ::CloseHandle(file);
        ::CloseHandle(copy);
        notices.push_back(Format(kCopyLeftNotice, {shownCopy}));
        return notices;
    }
    // Decided by the bytes alone: a save need not move the file's time.
    const bool sameFile =
        header->identity.device == now.volume && header->identity.inode == now.index;
    // A file put under this name since then has another index, and the journal says nothing about
    // it.
    if (sameFile &&
        LeftByJournalledSave(*header, copied.size, readCopy, now.size, ReaderOf(file))) {
        const bool back = PutBack(copy, file, header->oldLength);
        ::CloseHandle(file);
        FILE_DISPOSITION_INFO remove{};
        remove.DeleteFile = TRUE;
        // The mark takes effect when the handle is closed. If PutBack failed, the copy is not
        // marked and stays.
        const bool removed =
            back && ::SetFileInformationByHandle(copy, FileDispositionInfo, &remove, sizeof remove);
        ::CloseHandle(copy);
        // Also reached when the old bytes are back but the copy, and with it the name, could not
        // be removed.
        if (!removed)
            throw PlatformError(std::string(kStreamWriteErrorText));
        // The target was just rewritten, so facts recorded before that no longer describe it.
        reservation.refresh();
        notices.push_back(std::string(kRolledBackNotice));
        return notices;
    }
    ::CloseHandle(file);
    // Changed since: both stay, the copy as a plain copy of the old bytes.
    if (CutAt(copy, header->oldLength))
        ::FlushFileBuffers(copy);
    ::CloseHandle(copy);
    notices.push_back(Format(kChangedSinceNotice, {shownCopy, ShownPath(target)}));
    return notices;
}

} // namespace quenz
