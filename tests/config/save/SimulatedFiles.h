#pragma once

// A disk in memory behind the save engine's file operations, which records
// every call and can stop the process at any one of them: that call and all
// after it do nothing and fail, as if the process had been killed there.
// What survives is then chosen: everything (a kill keeps the page cache),
// only what was synced (a power cut), or the worst of a power cut for the
// journal (the file's unsynced pages reached the disk, nothing else did).
// It has no times: recovery must do without them.

#include "platform/SaveFiles.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenz::testing {

enum class Survives { Everything, Synced, FilePagesOnly };

class SimulatedDisk {
public:
    static constexpr std::size_t kPage = 4096;

    struct Inode {
        std::string live;
        std::string durable;
        bool foreignOwner = false;
        bool folder = false;
        std::optional<std::string> mark; // set and removed synced
    };
    using Names = std::map<std::string, int>; // name -> inode

    SimulatedDisk();

    // Folder 0 is the file's, folder 1 the saver's state folder.
    int makeFile(int folder, const std::string& name, const std::string& bytes, bool synced = true);
    std::optional<std::string> bytesAt(int folder, const std::string& name) const;
    std::vector<std::string> names(int folder) const;
    // Whether what is at name belongs to an account that could not write the file.
    bool foreignAt(int folder, const std::string& name) const;
    Inode& inode(int index) { return inodes_[std::size_t(index)]; }
    std::uint32_t links(int index) const;

    // Stops at call number stop (from 1); a write stopped there keeps its
    // first torn pages when torn is set.
    void stopAt(std::optional<std::size_t> stop, bool torn = false);
    bool dead() const { return dead_; }
    std::size_t calls() const { return calls_; }
    // After the stop: what a new process finds.
    void restart(Survives survives, int filesInode);

    // Every operation asks first: false once the process is dead. A write
    // asks with its size, and learns how many bytes of it happen.
    bool enter();
    std::size_t enterWrite(std::uint64_t offset, std::size_t size);

    Names& liveNames(int folder) { return folders_[std::size_t(folder)].live; }
    Names& durableNames(int folder) { return folders_[std::size_t(folder)].durable; }
    int newInode();

private:
    struct Folder {
        Names live;
        Names durable;
    };
    std::vector<Inode> inodes_;
    std::vector<Folder> folders_;
    std::optional<std::size_t> stop_;
    bool torn_ = false;
    bool dead_ = false;
    std::size_t calls_ = 0;
};

// The reserved file of one process, config.ini in folder 0.
class SimulatedTarget : public SaveTarget {
public:
    // InPlacePastForeign: in place, with another account's file at the
    // copy's first name.
    enum class Strategy {
        Replace,
        ReplaceNoUnnamed,
        InPlace,
        InPlaceInStateFolder,
        InPlacePastForeign
    };

    // account: the saver's, whose state folder is folder 1.
    SimulatedTarget(SimulatedDisk& disk, Strategy strategy, std::string account = kSaver);
    ~SimulatedTarget() override;

    SaveFile& file() override;
    SaveFolder& folder() override;
    const std::string& name() const override { return name_; }
    const std::string& shownPath() const override { return shown_; }
    FileFacts facts() const override;
    std::span<const CopyFolder> copyFolders() override { return copyFolders_; }
    bool mayReplace() const override;
    bool matchReplacement(SaveFile&) override { return true; }
    void shareCopy(SaveFile&) override {}
    bool liveSavesExcluded() const override { return true; }
    bool takeForWriting() override { return disk_.enter(); }
    bool stillExclusive() const override { return disk_.enter(); }
    bool leaseUnbroken() const override { return true; }
    bool seesEveryOpener() const override { return true; }
    std::string saverTag() const override { return account_; }
    void refresh() override {}
    bool markCopy(std::string_view mark) override;
    std::optional<std::string> copyMark() override;
    bool removeCopyMark() override;
    MarkedFolder markedFolder(const std::string& account) override;

    static constexpr const char* kSaver = "1000";

private:
    SimulatedDisk& disk_;
    Strategy strategy_;
    std::string name_ = "config.ini";
    std::string shown_ = "/data/config.ini";
    std::string account_;
    int inode_;
    std::unique_ptr<SaveFile> file_;
    std::unique_ptr<SaveFolder> folder_;
    std::unique_ptr<SaveFolder> stateFolder_;
    std::vector<CopyFolder> copyFolders_;
};

} // namespace quenz::testing
