#pragma once

// The file operations the save engine (config/save/Save.h) runs on, as each
// system supplies them, and a test can simulate them. Every call either
// happens whole or not at all, except that a write may stop between pages
// (see the engine's invariants); failures return false or nothing, and
// errorText() then gives the system's words for the last one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenz {

// What is at a name, looked at without following it.
struct FileFacts {
    enum class Kind { Regular, SymbolicLink, Other };
    Kind kind = Kind::Regular;
    std::uint64_t volume = 0; // with index, which file it is
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::uint32_t links = 1;
    // Whether its owner could have written the file being saved anyway: the
    // saver, the system's administrator, the file's owner or an account the
    // file lets write it. Only such an account's file can be a copy of ours.
    bool ownerCouldWrite = true;

    bool sameFile(const FileFacts& other) const
    {
        return volume == other.volume && index == other.index;
    }
};

// A file held open.
class SaveFile {
public:
    virtual ~SaveFile() = default;
    // Up to into.size() bytes at offset, fewer only at the end; nothing on failure.
    virtual std::optional<std::size_t> readAt(std::uint64_t offset, std::span<char> into) = 0;
    virtual bool writeAt(std::uint64_t offset, std::string_view bytes) = 0;
    virtual bool truncate(std::uint64_t length) = 0;
    // The content durable, as the system can make it.
    virtual bool sync() = 0;
    virtual std::optional<FileFacts> facts() = 0;
    // Copies length bytes of from at fromOffset to toOffset here, file to file
    // where the system can; the bytes copied, fewer when from ended first.
    virtual std::optional<std::uint64_t> copyFrom(SaveFile& from, std::uint64_t fromOffset,
                                                  std::uint64_t toOffset, std::uint64_t length);
};

// What creating a file in a folder came to.
enum class Created { Made, Refused, Failed };

// A folder held open, as a save of one file sees it: names are looked at and
// changed in it alone, and what is found is judged against that file.
class SaveFolder {
public:
    virtual ~SaveFolder() = default;
    virtual std::optional<FileFacts> look(const std::string& name) = 0;
    // name for reading and writing, never through a link, shared with no
    // other save while open; for reading only where writing is refused.
    virtual std::unique_ptr<SaveFile> open(const std::string& name) = 0;
    // A new, empty file only this process can reach: nameless where the
    // system can, else under a fresh temporary name made from stem. Refused:
    // the folder is closed to us (the copy may go to the state folder).
    // Dropped before it is named, it leaves nothing behind.
    virtual Created create(const std::string& stem, std::unique_ptr<SaveFile>& made) = 0;
    // Gives a created file name, which must be free.
    virtual bool name(SaveFile& created, const std::string& name) = 0;
    // Puts a created file in name's place in one step. Lost: another program
    // opened the file at name meanwhile, and it is left to them.
    enum class Replaced { Done, Lost, Failed };
    virtual Replaced replace(SaveFile& created, const std::string& name) = 0;
    virtual bool remove(const std::string& name) = 0;
    // The names in it durable.
    virtual bool sync() = 0;
    // Removes what a killed save left under the temporary names of stem.
    virtual void removeLeftoverTemps(const std::string& stem) = 0;
    // The names in it that begin with prefix, sorted; none where it cannot
    // be listed.
    virtual std::vector<std::string> namesStartingWith(const std::string& prefix) = 0;
    virtual std::string errorText() const = 0;
    // Whether the last failure was for want of room on the volume or in the
    // account's quota, which the user is told in words of their own.
    virtual bool outOfSpace() const { return false; }
};

// A folder a copy of the old bytes may be in.
struct CopyFolder {
    SaveFolder* folder = nullptr;
    std::filesystem::path path;
    // The saver's own state folder, where copies of many files meet.
    bool stateFolder = false;
};

// The state folder of the account a mark on the file names (config/save/
// Save.h, S13), as this account may reach it.
struct MarkedFolder {
    // Refused: this account may not read that account's copies, or the
    // folder is not that account's alone.
    enum class Reach { Opened, Missing, Refused } reach = Reach::Refused;
    CopyFolder folder;   // its path whatever the reach
    std::string account; // as the user knows it
};

// Asks a system's reservation only to look: the file opened for reading, if
// at all, and its copy places, for recovery to judge what a killed save left
// where the file cannot be reserved (config/save/Save.h, S12). It takes no
// lease or lock, is never held() and is never taken for writing.
struct LookOnly {};

// One reserved file, as the system holds it for a save.
class SaveTarget {
public:
    virtual ~SaveTarget() = default;
    // Reads always; writes once taken for writing.
    virtual SaveFile& file() = 0;
    virtual SaveFolder& folder() = 0;
    virtual const std::string& name() const = 0;
    virtual const std::string& shownPath() const = 0;
    virtual FileFacts facts() const = 0;
    // Where this save's copy goes, first; then every other folder where one
    // a killed save left may be.
    virtual std::span<const CopyFolder> copyFolders() = 0;

    // Whether the system lets a new file named over this one keep all it
    // has (owner, rights, attributes, streams) and be ours alone to rename.
    virtual bool mayReplace() const = 0;
    // Gives a created file the file's owner, rights and attributes; false
    // when the system cannot match them.
    virtual bool matchReplacement(SaveFile& created) = 0;
    // Lets whoever shares the file read its copy.
    virtual void shareCopy(SaveFile& created) = 0;
    // Whether a copy found can be no live save's: our other savers are
    // locked out while we hold the file.
    virtual bool liveSavesExcluded() const = 0;
    // The file is still as reserved and nobody else has it open; from here
    // it is ours to write in place until the save ends.
    virtual bool takeForWriting() = 0;
    // Nobody else opened or changed the file, and its name still names it.
    virtual bool stillExclusive() const = 0;
    // A cheap check between pieces of a long write.
    virtual bool leaseUnbroken() const = 0;
    // Whether the reservation would have met any program that has the file
    // open, whoever runs it.
    virtual bool seesEveryOpener() const = 0;
    // The saving account, as its copy's own name carries it.
    virtual std::string saverTag() const = 0;
    // Takes the file as it is now: after we wrote it ourselves.
    virtual void refresh() = 0;

    // A mark on the file itself, synced, telling every account that saves
    // it where a copy in a state folder is. Where the system has no state
    // folder, none is ever needed, and none can be made.
    virtual bool markCopy(std::string_view /*mark*/) { return false; }
    virtual std::optional<std::string> copyMark() { return std::nullopt; }
    // Synced; true where there was none.
    virtual bool removeCopyMark() { return true; }
    // account as a mark names it: the saving account's own state folder, or
    // for the system's administrator any account's.
    virtual MarkedFolder markedFolder(const std::string& account)
    {
        return {MarkedFolder::Reach::Refused, {}, account};
    }

    // Test seams, run once each by the engine.
    virtual void afterFirstWrite() {}
    virtual void beforeCommit() {}
};

} // namespace quenz
