// The copy of an in-place save: made before the first byte goes in, put back
// when the save cannot finish, kept for the user when the file is no longer
// as the save left it.

#include "config/save/Journal.h"
#include "config/save/Save.h"
#include "platform/ErrorTexts.h"
#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"

#include <algorithm>

namespace quenz {

namespace {

// How often the save moves another program's bytes down before it gives up
// on a file that keeps growing.
constexpr int kSettleRounds = 8;

} // namespace

// The old bytes and the journal's header, synced, named only once whole [S4].
void ReplacementFile::makeCopy()
{
    SaveFolder& folder = *copyPlace_.folder;
    auto fail = [&](const std::string& reason) {
        copy_.reset();
        throw PlatformError(CannotCreateFileText(copyPlace_.shown, reason));
    };
    if (folder.create(copyPlace_.stem, copy_) != Created::Made)
        fail(folder.errorText());
    target_.shareCopy(*copy_);
    const std::optional<std::uint64_t> copied = copy_->copyFrom(target_.file(), 0, 0, oldSize_);
    if (copied && *copied < oldSize_) {
        // Cut meanwhile: the file is someone else's now [S1].
        copy_.reset();
        lost_ = true;
        return;
    }
    const FileFacts facts = target_.facts();
    const std::string header = JournalStart(oldSize_, {facts.volume, facts.index});
    if (!copied || !copy_->writeAt(oldSize_, header) || !copy_->sync() ||
        !folder.name(*copy_, copyPlace_.name)) {
        fail(folder.errorText());
    }
    journalEnd_ = oldSize_ + header.size();
    copied_ = true;
    if (!folder.sync()) {
        const std::string reason = folder.errorText();
        dropCopy();
        fail(reason);
    }
    // Out of other accounts' sight: the file must say where it is [S13].
    if (copyPlace_.stateFolder) {
        marked_ = target_.markCopy(CopyMarkText(target_.saverTag(), copyPlace_.name));
        if (!marked_) {
            dropCopy();
            refusal_ = std::string(kCopyMarkRefusedReason);
            lost_ = true;
        }
    }
}

// Only once the copy is gone, or no longer hot [S13].
bool ReplacementFile::unmark() noexcept
{
    if (marked_ && target_.removeCopyMark())
        marked_ = false;
    return !marked_;
}

void ReplacementFile::dropCopy() noexcept
{
    copy_.reset();
    if (copied_ && copyPlace_.folder->remove(copyPlace_.name)) {
        copied_ = false;
        copyPlace_.folder->sync();
        unmark();
    }
}

// The old bytes back in place, the copy dropped [S10]; when that fails the
// copy stays, hot, for the next save.
bool ReplacementFile::restore() noexcept
{
    if (!copied_)
        return true;
    SaveFile& file = target_.file();
    const std::optional<std::uint64_t> back =
        copy_ ? file.copyFrom(*copy_, 0, 0, oldSize_) : std::nullopt;
    if (!back || *back != oldSize_ || !file.truncate(oldSize_) || !file.sync())
        return false;
    dropCopy();
    return !copied_;
}

void ReplacementFile::restoreAndFail(bool callFailed)
{
    // Taken first: putting the old bytes back makes calls of its own.
    const std::string reason = callFailed ? FailureReason(target_.folder()) : std::string();
    restore();
    throw PlatformError(std::string(kStreamWriteErrorText), reason);
}

// The reservation is gone in the middle of an in-place write [S1]: the old
// bytes go back unless the file was changed under us; then it is theirs, and
// the copy stays for the user.
void ReplacementFile::stopInPlace()
{
    lost_ = true;
    const std::optional<FileFacts> now = target_.file().facts();
    if (now && now->size == std::max(oldSize_, offset_))
        restore();
}

// Another program changed the file's length while the save, which could not
// see it, wrote the file: nothing of theirs is cut off [S1].
void ReplacementFile::giveWay(std::uint64_t size)
{
    lost_ = true;
    if (size > std::max(oldSize_, offset_) && putBackBeforeTheirs(size)) {
        dropCopy();
        return;
    }
    keepCopy();
}

// The old bytes back over the save's, and what the other program added after
// them, moved down to the old end where the new content was longer. False
// when a step fails or the file will not hold still for it.
bool ReplacementFile::putBackBeforeTheirs(std::uint64_t size)
{
    SaveFile& file = target_.file();
    const std::uint64_t overwritten = std::min(oldSize_, offset_);
    const std::optional<std::uint64_t> back = file.copyFrom(*copy_, 0, 0, overwritten);
    if (!back || *back != overwritten)
        return false;
    const std::uint64_t left = std::max(oldSize_, offset_);
    const std::uint64_t shift = left - oldSize_;
    std::uint64_t from = left;
    for (int round = 0; shift > 0; ++round) {
        if (round == kSettleRounds)
            return false;
        while (from < size) {
            const auto piece = std::size_t(std::min<std::uint64_t>(size - from, buffer_.size()));
            const std::optional<std::size_t> got =
                file.readAt(from, std::span(buffer_.data(), piece));
            if (!got || *got == 0 ||
                !file.writeAt(from - shift, std::string_view(buffer_.data(), *got)))
                return false;
            from += *got;
        }
        const std::optional<FileFacts> now = file.facts();
        if (!now || now->size < size)
            return false;
        if (now->size == size) {
            if (!file.truncate(size - shift))
                return false;
            break;
        }
        size = now->size; // added to again: that moves down too
    }
    return file.sync();
}

// The file stays as the other program left it, beside the old bytes, which
// the copy keeps as a plain copy [S1, S8].
void ReplacementFile::keepCopy()
{
    if (copy_ && copy_->truncate(oldSize_))
        copy_->sync();
    copy_.reset();
    copied_ = false;
    unmark(); // the user is told where the old bytes are
    notices_.push_back(Format(kChangedDuringSaveNotice, {copyPlace_.shown, target_.shownPath()}));
}

} // namespace quenz
