/*
 * Plays a disk in memory whose process can be made to die at a chosen operation, with the file,
 * folder and target objects that a save works through. Operations change the live bytes and names
 * at once; a sync copies them to the durable ones, which is what a power cut falls back to. A test
 * makes its files, sets stopAt, runs a save, calls restart, and then recovers through a new target
 * on the same disk. Files, folders and targets share that disk by reference, so it must outlive
 * them.
 */
#include "SimulatedFiles.h"

#include "platform/TempNames.h"

#include <algorithm>

namespace quenz::testing {

// Folder 0 holds the file itself, folder 1 is the saver's state folder.
SimulatedDisk::SimulatedDisk() : folders_(2) {}

int SimulatedDisk::newInode()
{
    // Inodes are never taken out, even when their last name goes, so an index stays valid across
    // replace, remove and restart.
    inodes_.emplace_back();
    return int(inodes_.size() - 1);
}

// Not counted as an operation, so a test's setup never shifts the stop points.
int SimulatedDisk::makeFile(int folder, const std::string& name, const std::string& bytes,
                            bool synced)
{
    const int index = newInode();
    inode(index).live = bytes;
    // Unsynced, the bytes and the name are both live only: a restart that drops unsynced work
    // loses the file.
    inode(index).durable = synced ? bytes : std::string();
    liveNames(folder)[name] = index;
    if (synced)
        durableNames(folder)[name] = index;
    return index;
}

// This and the next three queries read the live state without counting, so they also answer once
// the process is dead.
std::optional<std::string> SimulatedDisk::bytesAt(int folder, const std::string& name) const
{
    const Names& names = folders_[std::size_t(folder)].live;
    const auto found = names.find(name);
    if (found == names.end())
        return std::nullopt;
    return inodes_[std::size_t(found->second)].live;
}

std::vector<std::string> SimulatedDisk::names(int folder) const
{
    std::vector<std::string> result;
    for (const auto& [name, index] : folders_[std::size_t(folder)].live)
        result.push_back(name);
    return result;
}

bool SimulatedDisk::foreignAt(int folder, const std::string& name) const
{
    const Names& names = folders_[std::size_t(folder)].live;
    const auto found = names.find(name);
    return found != names.end() && inodes_[std::size_t(found->second)].foreignOwner;
}

std::uint32_t SimulatedDisk::links(int index) const
{
    // Names in both folders count. A file that was created unnamed has 0 links until name or
    // replace gives it one.
    std::uint32_t count = 0;
    for (const Folder& folder : folders_)
        count +=
            std::uint32_t(std::count_if(folder.live.begin(), folder.live.end(),
                                        [&](const auto& entry) { return entry.second == index; }));
    return count;
}

void SimulatedDisk::stopAt(std::optional<std::size_t> stop, bool torn)
{
    // Stops count from 1, and the count starts over here. With no stop set, a whole run leaves in
    // calls_ the number of stop points to try.
    stop_ = stop;
    torn_ = torn;
    dead_ = false;
    calls_ = 0;
}

// The gate before an operation takes effect. The call that hits the stop does nothing, and every
// later one fails too, uncounted, until restart or stopAt.
bool SimulatedDisk::enter()
{
    if (dead_)
        return false;
    ++calls_;
    if (stop_ && calls_ == *stop_) {
        dead_ = true;
        return false;
    }
    return true;
}

// Returns how many bytes of the write go in: all of them, or at the stop none or, if torn, a part
// that ends on a page boundary.
std::size_t SimulatedDisk::enterWrite(std::uint64_t offset, std::size_t size)
{
    if (dead_)
        return 0;
    ++calls_;
    if (!stop_ || calls_ != *stop_)
        return size;
    dead_ = true;
    if (!torn_)
        return 0;
    // A kill stops a write only between pages: the first half of them went in.
    const std::uint64_t end = offset + size;
    // The first boundary after offset, even when offset is itself on one. A write that doesn't
    // reach past it can't be split, so none of it goes in.
    const std::uint64_t firstPage = (offset / kPage + 1) * kPage;
    if (firstPage >= end)
        return 0;
    // Pages after that boundary, the last one perhaps partial. Ten whole pages written at offset 0
    // leave 9 here, so 1 + 9 / 2 = 5 pages go in. The result is always short of size, so a torn
    // write is reported as failed.
    const std::uint64_t pages = (end - firstPage + kPage - 1) / kPage;
    return std::size_t(firstPage - offset + (pages / 2) * kPage);
}

void SimulatedDisk::restart(Survives survives, int filesInode)
{
    stop_.reset();
    dead_ = false;
    // A kill alone: what was written stays, synced or not.
    if (survives == Survives::Everything)
        return;
    for (std::size_t i = 0; i < inodes_.size(); ++i) {
        // The system may write the file's pages out on its own before the cut, while the unsynced
        // bytes of a copy and unsynced names are lost. This is the hard case for a save in place
        // that overwrites before its copy is durable.
        if (survives == Survives::FilePagesOnly && int(i) == filesInode)
            inodes_[i].durable = inodes_[i].live;
        // Marks are left alone here: they outlast a power cut without any sync.
        inodes_[i].live = inodes_[i].durable;
    }
    for (Folder& folder : folders_)
        folder.live = folder.durable;
}

namespace {

class SimulatedFile : public SaveFile {
public:
    SimulatedFile(SimulatedDisk& disk, int index) : disk_(disk), index_(index) {}
    // Removing the temporary name is a counted operation as well, so a stop can fall on it and
    // leave the name for a later cleanup.
    ~SimulatedFile() override
    {
        // Never named: a kill leaves the name, a live process removes it.
        if (!tempName.empty() && disk_.enter())
            disk_.liveNames(tempFolder).erase(tempName);
    }

    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<char> into) override
    {
        if (!disk_.enter())
            return std::nullopt;
        const std::string& bytes = disk_.inode(index_).live;
        // Also keeps copy from throwing on an offset past the end. Of 10 bytes, a read of 4 at
        // offset 8 gives 2, and at offset 10 gives 0; nullopt means failure, not the end.
        if (offset >= bytes.size())
            return 0;
        return bytes.copy(into.data(), into.size(), std::size_t(offset));
    }
    bool writeAt(std::uint64_t offset, std::string_view bytes) override
    {
        const std::size_t done = disk_.enterWrite(offset, bytes.size());
        std::string& live = disk_.inode(index_).live;
        if (done > 0) {
            // Grown first, with zeros in any gap, since replace throws on an offset past the end.
            if (live.size() < offset + done)
                live.resize(std::size_t(offset + done), '\0');
            live.replace(std::size_t(offset), done, bytes.substr(0, done));
        }
        return done == bytes.size();
    }
    bool truncate(std::uint64_t length) override
    {
        if (!disk_.enter())
            return false;
        disk_.inode(index_).live.resize(std::size_t(length), '\0');
        return true;
    }
    // Makes the bytes durable but not the name, which needs the folder's sync.
    bool sync() override
    {
        if (!disk_.enter())
            return false;
        disk_.inode(index_).durable = disk_.inode(index_).live;
        return true;
    }
    std::optional<FileFacts> facts() override
    {
        if (!disk_.enter())
            return std::nullopt;
        return FactsOf(disk_, index_);
    }

    // Static and uncounted, so that a target can give its facts without adding a stop point. Both
    // folders report the same volume, so the index alone tells two files apart.
    static FileFacts FactsOf(SimulatedDisk& disk, int index)
    {
        FileFacts facts;
        facts.kind = disk.inode(index).folder ? FileFacts::Kind::Other : FileFacts::Kind::Regular;
        facts.volume = 1;
        facts.index = std::uint64_t(index);
        facts.size = disk.inode(index).live.size();
        facts.links = disk.links(index);
        facts.ownerCouldWrite = !disk.inode(index).foreignOwner;
        return facts;
    }

    int index() const { return index_; }
    int tempFolder = 0;
    std::string tempName; // set while only a temporary name is its own
    bool unnamed = false;

private:
    SimulatedDisk& disk_;
    int index_;
};

class SimulatedFolder : public SaveFolder {
public:
    SimulatedFolder(SimulatedDisk& disk, int folder, bool unnamedFiles)
        : disk_(disk), folder_(folder), unnamedFiles_(unnamedFiles)
    {
    }

    // A missing name and a dead process both give nullopt.
    std::optional<FileFacts> look(const std::string& name) override
    {
        const auto found = lookUp(name);
        if (!found)
            return std::nullopt;
        return SimulatedFile::FactsOf(disk_, *found);
    }
    std::unique_ptr<SaveFile> open(const std::string& name) override
    {
        const auto found = lookUp(name);
        if (!found || disk_.inode(*found).folder)
            return nullptr;
        return std::make_unique<SimulatedFile>(disk_, *found);
    }
    Created create(const std::string& stem, std::unique_ptr<SaveFile>& made) override
    {
        if (!disk_.enter())
            return Created::Failed;
        auto file = std::make_unique<SimulatedFile>(disk_, disk_.newInode());
        file->tempFolder = folder_;
        file->unnamed = unnamedFiles_;
        if (!unnamedFiles_) {
            // Takes the lowest free number. The name is live only until the folder is synced.
            for (std::uint64_t number = 1;; ++number) {
                file->tempName = TempName(stem, number);
                if (!disk_.liveNames(folder_).contains(file->tempName))
                    break;
            }
            disk_.liveNames(folder_)[file->tempName] = file->index();
        }
        made = std::move(file);
        return Created::Made;
    }
    bool name(SaveFile& created, const std::string& name) override
    {
        auto& file = static_cast<SimulatedFile&>(created);
        // Refuses a taken name, where replace takes it over. The file must come from this folder's
        // create, as its temporary name is erased here.
        if (!disk_.enter() || disk_.liveNames(folder_).contains(name))
            return false;
        disk_.liveNames(folder_)[name] = file.index();
        if (!file.tempName.empty())
            disk_.liveNames(folder_).erase(file.tempName);
        file.tempName.clear();
        file.unnamed = false;
        return true;
    }
    Replaced replace(SaveFile& created, const std::string& name) override
    {
        auto& file = static_cast<SimulatedFile&>(created);
        if (!disk_.enter())
            return Replaced::Failed;
        // One step with a single stop point: the name leads to the old inode or the new one, never
        // to nothing.
        disk_.liveNames(folder_)[name] = file.index();
        if (!file.tempName.empty())
            disk_.liveNames(folder_).erase(file.tempName);
        file.tempName.clear();
        return Replaced::Done;
    }
    bool remove(const std::string& name) override
    {
        return disk_.enter() && disk_.liveNames(folder_).erase(name) == 1;
    }
    bool sync() override
    {
        if (!disk_.enter())
            return false;
        // Additions, removals and renames all become durable together. A file whose own bytes were
        // not synced first comes back empty under its durable name.
        disk_.durableNames(folder_) = disk_.liveNames(folder_);
        return true;
    }
    void removeLeftoverTemps(const std::string& stem) override
    {
        if (!disk_.enter())
            return;
        std::erase_if(disk_.liveNames(folder_), [&](const auto& entry) {
            return IsLeftoverTempName(std::string_view(entry.first), stem);
        });
    }
    std::vector<std::string> namesStartingWith(const std::string& prefix) override
    {
        std::vector<std::string> found;
        if (!disk_.enter())
            return found;
        for (const auto& [name, index] : disk_.liveNames(folder_)) {
            if (name.starts_with(prefix))
                found.push_back(name);
        }
        return found;
    }
    std::string errorText() const override { return "Simulated failure"; }

private:
    std::optional<int> lookUp(const std::string& name)
    {
        if (!disk_.enter())
            return std::nullopt;
        const auto found = disk_.liveNames(folder_).find(name);
        if (found == disk_.liveNames(folder_).end())
            return std::nullopt;
        return found->second;
    }

    SimulatedDisk& disk_;
    int folder_;
    bool unnamedFiles_;
};

} // namespace

// The file must exist before its target does: at throws if config.ini is missing. The inode is
// fixed from then on, so after a replace this target still refers to the old file.
SimulatedTarget::SimulatedTarget(SimulatedDisk& disk, Strategy strategy, std::string account)
    : disk_(disk), strategy_(strategy), account_(std::move(account)),
      inode_(disk.liveNames(0).at("config.ini"))
{
    const bool unnamed = strategy != Strategy::ReplaceNoUnnamed;
    file_ = std::make_unique<SimulatedFile>(disk, inode_);
    folder_ = std::make_unique<SimulatedFolder>(disk, 0, unnamed);
    stateFolder_ = std::make_unique<SimulatedFolder>(disk, 1, unnamed);
    const CopyFolder beside{folder_.get(), "/data", false};
    const CopyFolder state{stateFolder_.get(), "/state", true};
    // Both folders are listed for every strategy; just their order changes.
    if (strategy == Strategy::InPlaceInStateFolder)
        copyFolders_ = {state, beside};
    else
        copyFolders_ = {beside, state};
}

SimulatedTarget::~SimulatedTarget() = default;

SaveFile& SimulatedTarget::file()
{
    return *file_;
}

SaveFolder& SimulatedTarget::folder()
{
    return *folder_;
}

FileFacts SimulatedTarget::facts() const
{
    return SimulatedFile::FactsOf(disk_, inode_);
}

bool SimulatedTarget::markCopy(std::string_view mark)
{
    if (!disk_.enter())
        return false;
    // Kept on the inode, not under a name, so any target opened on the same file sees it, whatever
    // its account.
    disk_.inode(inode_).mark = std::string(mark);
    return true;
}

std::optional<std::string> SimulatedTarget::copyMark()
{
    // No mark and a failed call look the same here.
    return disk_.enter() ? disk_.inode(inode_).mark : std::nullopt;
}

bool SimulatedTarget::removeCopyMark()
{
    if (!disk_.enter())
        return false;
    disk_.inode(inode_).mark.reset();
    return true;
}

// Folder 1 is the saver's; no other account's state folder is reachable.
MarkedFolder SimulatedTarget::markedFolder(const std::string& account)
{
    if (account != account_)
        return {MarkedFolder::Reach::Refused, {nullptr, "/state-" + account, true}, account};
    return {MarkedFolder::Reach::Opened, {stateFolder_.get(), "/state", true}, account};
}

bool SimulatedTarget::mayReplace() const
{
    // The remaining strategies write in place. InPlacePastForeign acts just like InPlace here; the
    // foreign file is planted by the test.
    return strategy_ == Strategy::Replace || strategy_ == Strategy::ReplaceNoUnnamed;
}

} // namespace quenz::testing
