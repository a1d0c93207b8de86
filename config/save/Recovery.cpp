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

// What came of one place a copy may be.
enum class Looked { Nothing, Judged, Left, Busy };

// What to do with one place a copy may be.
Looked LookAt(SaveTarget& target, const CopyPlace& place, std::vector<std::string>& notices)
{
    FoundCopy copy = Examine(target, place);
    if (copy.kind == FoundCopy::Kind::Nothing)
        return Looked::Nothing;
    if (copy.kind == FoundCopy::Kind::Emptied) {
        // Gone where we may remove it [S8].
        if (place.folder->remove(place.name))
            place.folder->sync();
        return Looked::Judged;
    }
    if (copy.kind == FoundCopy::Kind::Unjudged) {
        notices.push_back(Format(kCopyLeftNotice, {place.shown}));
        return Looked::Left;
    }
    // Ours to write from here; else in use now, and the next save tries again.
    if (!target.takeForWriting())
        return Looked::Busy;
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
        return Looked::Judged;
    }
    // Changed since: both stay, the copy as a plain copy of the old bytes [S8].
    if (copy.file->truncate(header.oldLength))
        copy.file->sync();
    notices.push_back(Format(kChangedSinceNotice, {place.shown, target.shownPath()}));
    return Looked::Judged;
}

// A copy's first name in a folder [S11].
CopyPlace FirstPlace(SaveTarget& target, const CopyFolder& folder)
{
    CopyPlace place{folder.folder, '.' + target.name() + ".quenz-backup", target.name(), {}};
    place.stateFolder = folder.stateFolder;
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

// The copy a mark on the file names, as this account may reach it [S13].
struct MarkedPlace {
    enum class Reach { Unmarked, Reached, Gone, Refused } reach = Reach::Unmarked;
    CopyPlace place;
    MarkedFolder folder;
};

MarkedPlace FollowMark(SaveTarget& target)
{
    MarkedPlace marked;
    const std::optional<std::string> mark = target.copyMark();
    if (!mark)
        return marked;
    const std::size_t cut = mark->find('\n');
    const std::string account = mark->substr(0, cut);
    const std::string name = cut == std::string::npos ? std::string() : mark->substr(cut + 1);
    marked.folder = target.markedFolder(account);
    const CopyPlace first = FirstPlace(target, marked.folder.folder);
    const CopyPlace own = OwnPlace(first, marked.folder.folder, account);
    // Only a name a save of that account gives its copy there: a mark is
    // anyone's to write who may write the file, and must lead nowhere else.
    const bool named = name == first.name || name == own.name;
    marked.place = name == own.name ? own : first;
    switch (marked.folder.reach) {
    case MarkedFolder::Reach::Refused:
        marked.reach = MarkedPlace::Reach::Refused;
        break;
    case MarkedFolder::Reach::Missing:
        marked.reach = MarkedPlace::Reach::Gone;
        break;
    case MarkedFolder::Reach::Opened:
        marked.reach = named ? MarkedPlace::Reach::Reached : MarkedPlace::Reach::Gone;
        break;
    }
    return marked;
}

void RemoveMark(SaveTarget& target)
{
    if (!target.removeCopyMark())
        throw PlatformError(std::string(kStreamWriteErrorText), FailureReason(target.folder()));
}

} // namespace

std::vector<std::string> RollBackInterruptedSave(SaveTarget& target)
{
    std::vector<std::string> notices;
    const MarkedPlace marked = FollowMark(target);
    if (marked.reach == MarkedPlace::Reach::Refused)
        return notices; // nothing is judged without the copy [S13]
    Looked looked = Looked::Nothing;
    if (marked.reach == MarkedPlace::Reach::Reached)
        looked = LookAt(target, marked.place, notices);
    if (marked.reach != MarkedPlace::Reach::Unmarked &&
        (looked == Looked::Nothing || looked == Looked::Judged) && target.takeForWriting()) {
        if (looked == Looked::Nothing)
            notices.push_back(Format(kStaleMarkNotice, {marked.place.shown}));
        RemoveMark(target); // [S13]
    }
    for (const CopyPlace& place : CopyPlaces(target)) {
        if (marked.reach != MarkedPlace::Reach::Reached || place.shown != marked.place.shown)
            LookAt(target, place, notices);
    }
    return notices;
}

std::string MarkedCopyRefusal(SaveTarget& target)
{
    const MarkedPlace marked = FollowMark(target);
    if (marked.reach == MarkedPlace::Reach::Unmarked)
        return {};
    return Format(kMarkedCopyReason, {marked.folder.account, marked.place.shown});
}

std::string CopyMarkText(const std::string& account, const std::string& copyName)
{
    return account + '\n' + copyName;
}

bool RollBackDue(SaveTarget& target)
{
    const MarkedPlace marked = FollowMark(target);
    if (marked.reach == MarkedPlace::Reach::Refused)
        return true; // the file cannot be judged, so it is never shown as saved [S13]
    std::vector<CopyPlace> places = CopyPlaces(target);
    if (marked.reach == MarkedPlace::Reach::Reached)
        places.insert(places.begin(), marked.place);
    for (const CopyPlace& place : places) {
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
