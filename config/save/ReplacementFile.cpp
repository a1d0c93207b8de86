#include "config/save/Journal.h"
#include "config/save/Save.h"
#include "platform/ErrorTexts.h"
#include "platform/PlatformError.h"
#include "platform/SaveTexts.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>

namespace quenz {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void StreamWriteError(std::string reason = {})
{
    throw PlatformError(std::string(kStreamWriteErrorText), reason);
}

// What is at a copy's name. The save began with recovery, so a copy of ours
// still there is one kept for the user, or one emptied that this account may
// not remove [S7, S8, S11].
enum class AtName { Free, Kept, Emptied, Foreign };

AtName Look(const CopyPlace& place, std::string& why)
{
    const std::optional<FileFacts> found = place.folder->look(place.name);
    if (!found)
        return AtName::Free;
    why = ForeignCopyReason(*found);
    if (!why.empty())
        return AtName::Foreign;
    return found->size == 0 ? AtName::Emptied : AtName::Kept;
}

} // namespace

std::string FailureReason(const SaveFolder& folder)
{
    return folder.outOfSpace() ? std::string(kDiskFullReason)
                               : std::string(TrimReason(folder.errorText()));
}

ReplacementFile::ReplacementFile(SaveTarget& target, std::uint64_t oldSize)
    : target_(target), oldSize_(oldSize)
{
    buffer_.resize(kBufferSize);
    // Recovery could not clear the mark: the file is a killed save's [S13].
    refusal_ = MarkedCopyRefusal(target);
    if (!refusal_.empty()) {
        inPlace_ = true;
        lost_ = true;
        return;
    }
    const std::vector<CopyPlace> places = SaveCopyPlaces(target);
    copyPlace_ = places.front();
    std::string foreign;
    const AtName first = Look(copyPlace_, foreign);
    // We hold the reservation: no live save owns a temporary name [S3].
    target_.folder().removeLeftoverTemps(target_.name());
    if (copyPlace_.folder != &target_.folder())
        copyPlace_.folder->removeLeftoverTemps(copyPlace_.stem);

    inPlace_ = !target_.mayReplace() || target_.facts().links != 1 || !prepareReplacement(); // [S2]
    bool kept = first == AtName::Kept;
    if (first == AtName::Foreign)
        notices_.push_back(Format(kForeignCopyNotice, {copyPlace_.shown, foreign}));
    if (inPlace_ && (first == AtName::Foreign || first == AtName::Emptied)) {
        copyPlace_ = places[1]; // gone past, to the account's own name [S11]
        const AtName own = Look(copyPlace_, foreign);
        if (own == AtName::Foreign)
            throw PlatformError(CannotCreateFileText(copyPlace_.shown, foreign));
        kept = own != AtName::Free;
    }
    if (inPlace_ && kept) {
        refusal_ = Format(kCopyKeptReason, {copyPlace_.shown});
        lost_ = true;
    }
    if (inPlace_ && !lost_) {
        makeCopy();
        // As late as may be before the first byte in place [S1].
        if (!lost_ && !target_.takeForWriting()) {
            lost_ = true;
            dropCopy();
        }
    }
}

// The new file beside the old one, given all it has [S2]; false when it
// cannot be, so the file is rewritten in place.
bool ReplacementFile::prepareReplacement()
{
    switch (target_.folder().create(target_.name(), out_)) {
    case Created::Refused:
        return false; // a folder closed to us: the copy goes to the state folder
    case Created::Failed:
        throw PlatformError(
            CannotCreateFileText(target_.shownPath(), target_.folder().errorText()));
    case Created::Made:
        break;
    }
    if (!target_.matchReplacement(*out_)) {
        out_.reset(); // leaves nothing behind
        return false;
    }
    return true;
}

ReplacementFile::~ReplacementFile()
{
    if (inPlace_ && copied_ && !committed_ && !lost_)
        restore(); // [S10]
}

void ReplacementFile::write(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (used_ + bytes.size() <= buffer_.size()) {
        std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        return;
    }
    flush();
    if (bytes.size() >= buffer_.size()) {
        writeOut(bytes);
    } else {
        std::memcpy(buffer_.data(), bytes.data(), bytes.size());
        used_ = bytes.size();
    }
}

void ReplacementFile::flush()
{
    const std::size_t pending = used_;
    used_ = 0;
    writeOut(std::string_view(buffer_.data(), pending));
}

void ReplacementFile::writeOut(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (inPlace_) {
        writeInPlace(bytes);
    } else {
        if (!out_->writeAt(offset_, bytes))
            StreamWriteError(FailureReason(target_.folder()));
        offset_ += bytes.size();
    }
    noteFirstWrite();
}

void ReplacementFile::noteFirstWrite()
{
    if (!wroteFirst_) {
        wroteFirst_ = true;
        target_.afterFirstWrite();
    }
}

void ReplacementFile::writeInPlace(std::string_view bytes)
{
    while (!bytes.empty() && !lost_) {
        if (!target_.leaseUnbroken()) {
            stopInPlace();
            return;
        }
        const std::string_view piece = bytes.substr(0, kBufferSize);
        // Journalled first, so that what a kill leaves is known [S5].
        const std::string records = JournalPiece(oldSize_, offset_, piece);
        if (!copy_->writeAt(journalEnd_, records))
            restoreAndFail();
        journalEnd_ += records.size();
        if (!target_.file().writeAt(offset_, piece))
            restoreAndFail();
        offset_ += piece.size();
        bytes.remove_prefix(piece.size());
    }
}

void ReplacementFile::copyRange(std::uint64_t offset, std::uint64_t length)
{
    if (offset >= oldSize_ || lost_ || sourceShrunk_)
        return;
    length = std::min(length, oldSize_ - offset);
    flush();
    if (!inPlace_) {
        const std::optional<std::uint64_t> copied =
            out_->copyFrom(target_.file(), offset, offset_, length);
        if (!copied)
            StreamWriteError(FailureReason(target_.folder()));
        offset_ += *copied;
        // Fewer bytes: the file was cut meanwhile, and the save gives way [S1].
        sourceShrunk_ = *copied < length;
    } else {
        // Through memory, from the copy: every piece in place is journalled.
        while (length > 0 && !lost_) {
            const auto piece = std::size_t(std::min<std::uint64_t>(length, buffer_.size()));
            const std::optional<std::size_t> got =
                copy_->readAt(offset, std::span(buffer_.data(), piece));
            if (!got)
                restoreAndFail();
            if (*got != piece)
                restoreAndFail(false); // cut under us: no call failed
            writeInPlace(std::string_view(buffer_.data(), piece));
            offset += piece;
            length -= piece;
        }
    }
    noteFirstWrite();
}

std::size_t ReplacementFile::readOld(std::uint64_t offset, std::span<char> into)
{
    if (lost_ || sourceShrunk_ || offset >= oldSize_)
        return 0;
    const auto wanted = std::size_t(std::min<std::uint64_t>(oldSize_ - offset, into.size()));
    SaveFile& from = inPlace_ ? *copy_ : target_.file();
    std::size_t done = 0;
    while (done < wanted) {
        const std::optional<std::size_t> got =
            from.readAt(offset + done, into.subspan(done, wanted - done));
        if (!got) {
            if (inPlace_)
                restoreAndFail();
            StreamWriteError(FailureReason(target_.folder()));
        }
        if (*got == 0) {
            sourceShrunk_ = true;
            break;
        }
        done += *got;
    }
    return done;
}

bool ReplacementFile::commit()
{
    flush();
    const bool done = inPlace_ ? commitInPlace() : commitByRename();
    if (done && !target_.seesEveryOpener())
        notices_.push_back(std::string(kUnseenOpenersNotice)); // [S1]
    return done;
}

bool ReplacementFile::commitInPlace()
{
    if (lost_)
        return false;
    target_.beforeCommit();
    if (!target_.leaseUnbroken()) {
        stopInPlace();
        return false;
    }
    const std::string cut = JournalCut(oldSize_, offset_); // [S5]
    if (!copy_->writeAt(journalEnd_, cut))
        restoreAndFail();
    journalEnd_ += cut.size();
    // As near the cut as may be: a program the reservation could not see
    // may have added to the file [S1].
    const std::optional<FileFacts> now = target_.file().facts();
    if (!now)
        restoreAndFail();
    if (now->size != std::max(oldSize_, offset_)) {
        giveWay(now->size);
        return false;
    }
    if (!target_.file().truncate(offset_) || !target_.file().sync())
        restoreAndFail();
    committed_ = true; // [S6]
    copy_.reset();
    // The new bytes are durable; a copy that cannot be removed is only
    // reported by the next save.
    if (!copyPlace_.folder->remove(copyPlace_.name) || !copyPlace_.folder->sync())
        StreamWriteError(FailureReason(target_.folder()));
    copied_ = false;
    if (!unmark()) // [S13]
        StreamWriteError(FailureReason(target_.folder()));
    return true;
}

bool ReplacementFile::commitByRename()
{
    if (sourceShrunk_)
        return false;
    if (!out_->sync())
        StreamWriteError(FailureReason(target_.folder()));
    target_.beforeCommit();
    if (!target_.stillExclusive())
        return false;
    switch (target_.folder().replace(*out_, target_.name())) { // the commit point [S3]
    case SaveFolder::Replaced::Lost:
        return false;
    case SaveFolder::Replaced::Failed:
        StreamWriteError(FailureReason(target_.folder()));
    case SaveFolder::Replaced::Done:
        break;
    }
    committed_ = true;
    out_.reset();
    // In its place now; a failed sync still means it may not survive a crash.
    if (!target_.folder().sync())
        StreamWriteError(FailureReason(target_.folder()));
    return true;
}

} // namespace quenz
