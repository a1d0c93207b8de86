#pragma once

// The save: new content for a reserved file, all or nothing, and the undoing
// of a save that was killed. Written once for every system, over the file
// operations of platform/SaveFiles.h. The code cites these notes as [S1]...
//
// S1  One writer. A save runs only while the system's reservation keeps the
//     file to it and our other savers out. The moment it learns the
//     reservation is lost it writes nothing more, puts the old bytes back
//     where the file is still as it left it, and leaves the file to the
//     other program. A reservation without a lease cannot see every opener,
//     so right before the cut in place the save checks the file is still the
//     length it left it (the old one or what it wrote, the longer). Where a
//     program it could not see added to the file, nothing is cut: the old
//     bytes go back over the save's, what was added follows them (moved down
//     to the old end where the new content was longer), the copy goes, and
//     the save is reported not done, the file in use. Where the file was cut
//     instead, or will not hold still, it stays as it is beside the copy,
//     cut to the old bytes, and the user is told which holds what; a kill
//     meanwhile leaves the copy hot for recovery to judge (S8). A save that
//     could not see every opener says so once it is done.
//
// S2  Strategy. The file is replaced by one rename when the system says a
//     new file there keeps all the old one has and is ours alone to rename,
//     the file has a single link, and the new file was given its owner,
//     rights and attributes. Otherwise it is rewritten in place.
//
// S3  Replace. The new content is written whole into a nameless file, or
//     one under a temporary name, and synced before the rename; the rename
//     is the commit point, the folder is synced after it. A kill before it
//     leaves the old file and at most a temporary name, which the next save
//     removes (it holds the reservation, so no live save owns such a name).
//
// S4  The copy. Before the first byte goes into the file in place, the old
//     bytes followed by the journal's header (config/save/Journal.h) are
//     written into a new file, synced, and only then given the copy's fixed
//     name, which is synced too. A copy under its name therefore always
//     holds every old byte.
//
// S5  Journal order. Before each piece of new content goes into the file,
//     its records (offset, length, hash of each page) go to the end of the
//     copy; before the file is cut to its new length, a record of that
//     length. The records are not synced: they only have to outlive a kill,
//     which keeps the page cache (see S9 for a power cut).
//
// S6  Commit point in place: the file synced after its cut. Then the copy
//     is removed and its folder synced. A kill before the removal leaves the
//     copy hot.
//
// S7  A copy is hot when it is ours (a regular file of one link whose owner
//     could have written the file; anything else at the name is foreign,
//     never read, followed or removed), no live save can hold it (the
//     system locks our other savers out, or the copy opened sharing
//     nothing), and its journal's header and last record are whole.
//
// S8  Recovery decides by content alone, never by times, which a save need
//     not move. The file is as the killed save left it when it is the file
//     copied and every journalled range holds its new or its old bytes,
//     every other byte is old, and its length is one the save passed
//     through: then the old bytes go back, synced, the copy is removed, and
//     the user is told it was rolled back. Any other file (changed since, or
//     another file at the name) is kept, and so is the copy, cut to the old
//     bytes; the user is told which holds what. A copy whose journal cannot
//     be read or judged is left alone and named to the user. Recovery never
//     concludes "rolled back" without having put the old bytes back. A copy
//     whose bytes are back is emptied before it is removed: where the folder
//     keeps each account's names to it (a sticky folder), another account's
//     copy stays, empty, with nothing to put back; whoever may removes it,
//     and saves go past it (S11).
//
// S9  A power cut keeps what was synced; of the rest, any part may be lost.
//     Replace: the old file or the new one. In place before the commit
//     point: the copy is whole (S4); the file may hold any mix of old and
//     new pages and the journal may have lost records, so a file the
//     journal cannot explain is kept beside the copy and told (S8), never
//     overwritten.
//
// S10 A failure during the save puts the old bytes back (in place) or
//     removes the new file (replace) before it is reported. Where putting
//     them back fails too, the copy stays, hot, for the next save (S8).
//
// S11 The copy's name. The copy lives beside the file as
//     .<name>.quenz-backup, or, where the file's folder cannot take it, in
//     the saver's state folder under the file's volume and index; beside
//     that first name each account has its own, the first followed by "-"
//     and the account (its uid on POSIX, its SID on Windows). In place, a
//     save needs one: a copy kept for the user (ours, S7) at the first name
//     refuses the save and says where it is. A foreign object there is gone
//     past, and so is an emptied copy (S8): the save takes its account's own
//     name, and says once what foreign object it went past, never asking the
//     user to remove what may not be theirs to remove. Only something at the
//     account's own name too, which no other account's save puts there,
//     stops it. A save by rename needs neither, goes past a foreign object
//     at the first name and says so once. Recovery, by any account, looks at
//     the first name and at every account's own in each such place.
//
// S12 Due but not done. Where recovery cannot take the file for writing
//     (another program holds it, it or its file system is read-only, or the
//     putting back failed), the file is judged by S7 and S8 from a look that
//     writes nothing: a file a hot copy explains holds what a killed save
//     half wrote, and is said to, never shown as the saved values. The next
//     save or start that can take it rolls it back.
//
// S13 The mark. A copy in the saver's state folder is out of everyone
//     else's sight, so before the first byte goes into the file in place the
//     file itself is marked, synced, with the saver's account and the copy's
//     name; where it cannot be, the save is refused. The mark goes once the
//     copy is removed (S6, S10), or kept as a plain copy (S1). Every save
//     and every recovery reads it first. The marked account, or the system's
//     administrator, looks for the copy only in that account's own state
//     folder, under one of the names S11 gives it there, and judges it by
//     S7 and S8 as ever, owned by that account; once it is judged (rolled
//     back, or kept as changed since) the mark goes. Where nothing of ours
//     is at that name, the copy is gone: the mark goes, and the user is told
//     so. Any other account cannot look, so it never judges the file: it
//     refuses to save, and a look says the file is due (S12), naming the
//     account and the copy. A mark recovery could not clear (the copy
//     unjudged, or the file not ours to write yet) stops every save too, by
//     rename as well, which would drop it with the old file.

#include "platform/SaveFiles.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenz {

// A place a copy may be, named [S11].
struct CopyPlace {
    SaveFolder* folder = nullptr;
    std::string name;
    std::string stem; // what its temporary names are made from
    std::string shown;
    bool stateFolder = false; // out of other accounts' sight: marked [S13]
};

// Where this save's copy goes: under the first name, else under the
// saving account's own [S11].
std::vector<CopyPlace> SaveCopyPlaces(SaveTarget& target);
// Every place a copy of the file may be: in each folder, under the first
// name and under every account's own found there.
std::vector<CopyPlace> CopyPlaces(SaveTarget& target);

class ReplacementFile {
public:
    // oldSize: how many bytes of the file were read through the reservation;
    // they are the old bytes. Throws PlatformError(CannotCreateFileText(...))
    // naming the file or its copy.
    ReplacementFile(SaveTarget& target, std::uint64_t oldSize);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Throws PlatformError(kStreamWriteErrorText) with the failure's reason
    // (kDiskFullReason for want of room, else the system's words); in
    // place, the old bytes are back when it does.
    void write(std::string_view bytes);
    // Appends the old bytes [offset, offset + length), file to file where
    // the system can. Throws as write() does.
    void copyRange(std::uint64_t offset, std::uint64_t length);
    // Old bytes from offset, read from wherever they are whole (in place:
    // the copy); fewer than into holds only at their end, none once the save
    // has given the file up.
    std::size_t readOld(std::uint64_t offset, std::span<char> into);

    // Makes the new content durable and the file's own. False: the file was
    // left to another program (S1) or a kept copy holds the name (refusal()).
    // Throws PlatformError(kStreamWriteErrorText) when a write, sync or
    // rename fails.
    bool commit();

    bool inPlace() const { return inPlace_; }
    // Why commit() will refuse though nothing was lost; empty otherwise.
    const std::string& refusal() const { return refusal_; }
    // What the user is told once, whatever the outcome; whole once commit()
    // has returned.
    const std::vector<std::string>& notices() const { return notices_; }

private:
    bool prepareReplacement();
    bool commitInPlace();
    bool commitByRename();
    void makeCopy();
    void dropCopy() noexcept;
    void flush();
    void writeOut(std::string_view bytes);
    void writeInPlace(std::string_view bytes);
    void noteFirstWrite();
    void stopInPlace();
    void giveWay(std::uint64_t size);
    bool putBackBeforeTheirs(std::uint64_t size);
    void keepCopy();
    bool unmark() noexcept;
    bool restore() noexcept;
    // callFailed: a file operation failed, and its reason goes with the error.
    [[noreturn]] void restoreAndFail(bool callFailed = true);

    SaveTarget& target_;
    CopyPlace copyPlace_;
    std::uint64_t oldSize_ = 0;
    std::unique_ptr<SaveFile> out_;  // the replacement
    std::unique_ptr<SaveFile> copy_; // in place: the old bytes and the journal
    std::string refusal_;
    std::vector<std::string> notices_;
    std::uint64_t journalEnd_ = 0; // where the copy's next record goes
    std::uint64_t offset_ = 0;     // bytes of new content written so far
    bool inPlace_ = false;
    bool copied_ = false;       // in place: the copy is named, the file may differ
    bool lost_ = false;         // nothing more is written (S1, S11)
    bool sourceShrunk_ = false; // the old bytes ended early: the file changed under us
    bool committed_ = false;
    bool wroteFirst_ = false;
    bool marked_ = false; // the file names the copy [S13]
    std::string buffer_;
    std::size_t used_ = 0;
};

// Undoes what a killed in-place save left (S7, S8) in every copy place of
// the file. Returns what the user must be told. Throws PlatformError
// (kStreamWriteErrorText) when the old bytes cannot be put back.
std::vector<std::string> RollBackInterruptedSave(SaveTarget& target);

// Why no save may go on over the file: it is still marked, as recovery
// could not reach or judge the copy [S13]; empty otherwise.
std::string MarkedCopyRefusal(SaveTarget& target);

// The mark an in-place save puts on the file for its copy [S13].
std::string CopyMarkText(const std::string& account, const std::string& copyName);

// Whether a hot copy (S7) explains the file as a killed save left it (S8):
// a rollback is due [S12]. Reads only, so target may be one that cannot be
// taken for writing.
bool RollBackDue(SaveTarget& target);

// Why the last file operation failed, in the user's words: kDiskFullReason
// for want of room, else the system's; the line under kStreamWriteErrorText.
std::string FailureReason(const SaveFolder& folder);

// Why what is at a copy's name cannot be a copy a save of ours left (S7);
// empty when it can be.
std::string ForeignCopyReason(const FileFacts& found);

} // namespace quenz
