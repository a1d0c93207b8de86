// Undoing a killed save, and what may be taken for a copy of ours.

#include "config/save/Journal.h"
#include "config/save/Save.h"
#include "platform/ErrorTexts.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"

#include <cstdio>

namespace quenz {

namespace {

JournalRead ReaderOf(SaveFile& file)
{
    return [&file](std::uint64_t offset, char* data, std::size_t size) {
        const std::optional<std::size_t> got = file.readAt(offset, std::span(data, size));
        return got && *got == size;
    };
}

// A copy found at a place, read as far as it had to be.
struct FoundCopy {
    enum class Kind { Nothing, Emptied, Unjudged, Hot } kind = Kind::Nothing;
    std::unique_ptr<SaveFile> file;
    std::uint64_t size = 0;
    JournalHeader header;
};

// What is at one place a copy may be [S7].
FoundCopy Examine(SaveTarget& target, const CopyPlace& place)
{
    FoundCopy found;
    SaveFolder& folder = *place.folder;
    const std::optional<FileFacts> looked = folder.look(place.name);
    if (!looked || !ForeignCopyReason(*looked).empty())
        return found; // nothing, or nothing of ours: a save goes past it [S11]
    // Fails while a live save holds it, where the system excludes it that way [S7].
    std::unique_ptr<SaveFile> copy = folder.open(place.name);
    if (!copy)
        return found;
    const std::optional<FileFacts> opened = copy->facts();
    if (!opened || !opened->sameFile(*looked) || !ForeignCopyReason(*opened).empty())
        return found; // swapped since it was looked at
    if (opened->size == 0) {
        found.kind = FoundCopy::Kind::Emptied; // its bytes are back already [S8]
        return found;
    }
    const std::optional<JournalHeader> header =
        target.liveSavesExcluded() ? ReadJournalHeader(opened->size, ReaderOf(*copy))
                                   : std::nullopt;
    found.kind = header ? FoundCopy::Kind::Hot : FoundCopy::Kind::Unjudged;
    found.file = std::move(copy);
    found.size = opened->size;
    if (header)
        found.header = *header;
    return found;
}

// Whether the file is as the save that left the hot copy was killed [S8].
bool LeftAsKilled(SaveTarget& target, FoundCopy& copy)
{
    const FileFacts now = target.facts();
    return copy.header.identity.device == now.volume && copy.header.identity.inode == now.index &&
           LeftByJournalledSave(copy.header, copy.size, ReaderOf(*copy.file), now.size,
                                ReaderOf(target.file()));
}

// What to do with one place a copy may be.
void LookAt(SaveTarget& target, const CopyPlace& place, std::vector<std::string>& notices)
{
    FoundCopy copy = Examine(target, place);
    if (copy.kind == FoundCopy::Kind::Nothing)
        return;
    if (copy.kind == FoundCopy::Kind::Emptied) {
        // Gone where we may remove it [S8].
        if (place.folder->remove(place.name))
            place.folder->sync();
        return;
    }
    if (copy.kind == FoundCopy::Kind::Unjudged) {
        notices.push_back(Format(kCopyLeftNotice, {place.shown}));
        return;
    }
    // Ours to write from here; else in use now, and the next save tries again.
    if (!target.takeForWriting())
        return;
    SaveFolder& folder = *place.folder;
    const JournalHeader& header = copy.header;
    if (LeftAsKilled(target, copy)) { // [S8]
        SaveFile& file = target.file();
        const std::optional<std::uint64_t> back = file.copyFrom(*copy.file, 0, 0, header.oldLength);
        if (back && *back != header.oldLength) // the copy ended early: no call failed
            throw PlatformError(std::string(kStreamWriteErrorText));
        if (!back || !file.truncate(header.oldLength) || !file.sync())
            throw PlatformError(std::string(kStreamWriteErrorText), FailureReason(folder));
        // Empty, it has nothing left to put back, should it stay [S8].
        const bool emptied = copy.file->truncate(0) && copy.file->sync();
        copy.file.reset();
        if (!(folder.remove(place.name) && folder.sync()) && !emptied)
            throw PlatformError(std::string(kStreamWriteErrorText), FailureReason(folder));
        target.refresh();
        notices.push_back(std::string(kRolledBackNotice));
        return;
    }
    // Changed since: both stay, the copy as a plain copy of the old bytes [S8].
    if (copy.file->truncate(header.oldLength))
        copy.file->sync();
    notices.push_back(Format(kChangedSinceNotice, {place.shown, target.shownPath()}));
}

// A copy's first name in a folder [S11].
CopyPlace FirstPlace(SaveTarget& target, const CopyFolder& folder)
{
    CopyPlace place{folder.folder, '.' + target.name() + ".quenz-backup", target.name(), {}};
    if (folder.stateFolder) {
        // Named by the file's identity: copies of many files meet there.
        const FileFacts file = target.facts();
        char name[96];
        std::snprintf(name, sizeof name, "%llx-%llx.quenz-backup",
                      static_cast<unsigned long long>(file.volume),
                      static_cast<unsigned long long>(file.index));
        place.name = name;
        place.stem = place.name.substr(0, place.name.find('.'));
    }
    place.shown = ShownPath(folder.path / PathFromArgument(place.name));
    return place;
}

// An account's own name beside the first. One per account rather than one
// second name for all: where names are kept to their owners, no other
// account's leftover can stand at it.
CopyPlace OwnPlace(const CopyPlace& first, const CopyFolder& folder, const std::string& account)
{
    CopyPlace place = first;
    place.name += '-' + account;
    place.shown = ShownPath(folder.path / PathFromArgument(place.name));
    return place;
}

} // namespace

std::vector<std::string> RollBackInterruptedSave(SaveTarget& target)
{
    std::vector<std::string> notices;
    for (const CopyPlace& place : CopyPlaces(target))
        LookAt(target, place, notices);
    return notices;
}

bool RollBackDue(SaveTarget& target)
{
    for (const CopyPlace& place : CopyPlaces(target)) {
        FoundCopy copy = Examine(target, place);
        if (copy.kind == FoundCopy::Kind::Hot && LeftAsKilled(target, copy))
            return true;
    }
    return false;
}

std::string ForeignCopyReason(const FileFacts& found)
{
    switch (found.kind) {
    case FileFacts::Kind::SymbolicLink:
        return std::string(kCopyIsSymbolicLink);
    case FileFacts::Kind::Other:
        return std::string(kCopyIsNotRegular);
    case FileFacts::Kind::Regular:
        break;
    }
    if (found.links != 1)
        return std::string(kCopyIsHardLink);
    // Putting back what such an account made gives it nothing it did not have.
    if (!found.ownerCouldWrite)
        return std::string(kCopyOfAnotherAccount);
    return {};
}

std::vector<CopyPlace> SaveCopyPlaces(SaveTarget& target)
{
    const std::span<const CopyFolder> folders = target.copyFolders();
    if (folders.empty())
        return {};
    const CopyPlace first = FirstPlace(target, folders.front());
    return {first, OwnPlace(first, folders.front(), target.saverTag())};
}

std::vector<CopyPlace> CopyPlaces(SaveTarget& target)
{
    std::vector<CopyPlace> places;
    const std::string own = target.saverTag();
    for (const CopyFolder& folder : target.copyFolders()) {
        const CopyPlace first = FirstPlace(target, folder);
        places.push_back(first);
        places.push_back(OwnPlace(first, folder, own)); // where the folder cannot be listed
        // Every other account's too: a killed save may be anyone's.
        const std::string prefix = first.name + '-';
        for (const std::string& name : folder.folder->namesStartingWith(prefix)) {
            if (name.substr(prefix.size()) != own)
                places.push_back(OwnPlace(first, folder, name.substr(prefix.size())));
        }
    }
    return places;
}

} // namespace quenz
