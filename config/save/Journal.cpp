#include "config/save/Journal.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quenz {

namespace {

constexpr char kMagic[8] = {'Q', 'Z', 'S', 'A', 'V', 'E', 'J', '1'};

enum class Kind : std::uint64_t { Header = 1, Range = 2, Cut = 3 };

// Five numbers after the kind: the old length and four that depend on it.
struct Record {
    Kind kind = Kind::Header;
    std::uint64_t oldLength = 0;
    std::uint64_t values[4] = {};
};

// Not a cryptographic hash: it tells the save's own bytes from what someone
// changed by accident. Whoever could forge it could write the file anyway.
std::uint64_t Hash(std::string_view bytes)
{
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t hash = 0xC2B2AE3D27D4EB4Full ^ (std::uint64_t(bytes.size()) * kMultiplier);
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        hash = std::rotl((hash ^ word) * kMultiplier, 29);
    }
    std::uint64_t last = 0;
    if (at < bytes.size())
        std::memcpy(&last, bytes.data() + at, bytes.size() - at);
    hash ^= last;
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    return hash ^ (hash >> 33);
}

void Put(char* at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = char((value >> (8 * i)) & 0xFF);
}

std::uint64_t Get(const char* at)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t(static_cast<unsigned char>(at[i])) << (8 * i);
    return value;
}

void Append(std::string& out, const Record& record)
{
    char bytes[kJournalRecordSize] = {};
    std::memcpy(bytes, kMagic, sizeof kMagic);
    Put(bytes + 8, std::uint64_t(record.kind));
    Put(bytes + 16, record.oldLength);
    for (int i = 0; i < 4; ++i)
        Put(bytes + 24 + 8 * i, record.values[i]);
    Put(bytes + 56, Hash(std::string_view(bytes, 56)));
    out.append(bytes, sizeof bytes);
}

std::optional<Record> Parse(const char* bytes)
{
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0 ||
        Get(bytes + 56) != Hash(std::string_view(bytes, 56))) {
        return std::nullopt;
    }
    Record record;
    record.kind = Kind(Get(bytes + 8));
    record.oldLength = Get(bytes + 16);
    for (int i = 0; i < 4; ++i)
        record.values[i] = Get(bytes + 24 + 8 * i);
    return record;
}

std::uint64_t JournalBegin(std::uint64_t oldLength)
{
    return (oldLength + kJournalRecordSize - 1) / kJournalRecordSize * kJournalRecordSize;
}

// Whether the file holds the old bytes in [from, to).
bool HoldsOldBytes(std::uint64_t from, std::uint64_t to, const JournalRead& copy,
                   const JournalRead& file)
{
    constexpr std::size_t kChunk = 64 * 1024;
    std::string old(kChunk, '\0');
    std::string now(kChunk, '\0');
    while (from < to) {
        const std::size_t size = std::size_t(std::min<std::uint64_t>(kChunk, to - from));
        if (!copy(from, old.data(), size) || !file(from, now.data(), size) ||
            std::memcmp(old.data(), now.data(), size) != 0) {
            return false;
        }
        from += size;
    }
    return true;
}

} // namespace

std::string JournalStart(std::uint64_t oldLength, const JournalIdentity& identity)
{
    std::string out(std::size_t(JournalBegin(oldLength) - oldLength), '\0');
    Append(out, {Kind::Header, oldLength, {identity.device, identity.inode, 0, 0}});
    return out;
}

std::string JournalPiece(std::uint64_t oldLength, std::uint64_t offset, std::string_view bytes)
{
    std::string out;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::uint64_t at = offset + done;
        const std::size_t size = std::size_t(
            std::min<std::uint64_t>(bytes.size() - done, kJournalPageSize - at % kJournalPageSize));
        Append(out, {Kind::Range, oldLength, {at, size, Hash(bytes.substr(done, size)), 0}});
        done += size;
    }
    return out;
}

std::string JournalCut(std::uint64_t oldLength, std::uint64_t newLength)
{
    std::string out;
    Append(out, {Kind::Cut, oldLength, {newLength, 0, 0, 0}});
    return out;
}

std::optional<JournalHeader> ReadJournalHeader(std::uint64_t copySize, const JournalRead& copy)
{
    char bytes[kJournalRecordSize];
    if (copySize < kJournalRecordSize || copySize % kJournalRecordSize != 0 ||
        !copy(copySize - kJournalRecordSize, bytes, sizeof bytes)) {
        return std::nullopt;
    }
    const std::optional<Record> last = Parse(bytes);
    if (!last)
        return std::nullopt;
    const std::uint64_t begin = JournalBegin(last->oldLength);
    if (last->oldLength > copySize || begin + kJournalRecordSize > copySize ||
        !copy(begin, bytes, sizeof bytes)) {
        return std::nullopt;
    }
    const std::optional<Record> first = Parse(bytes);
    if (!first || first->kind != Kind::Header || first->oldLength != last->oldLength)
        return std::nullopt;
    return JournalHeader{first->oldLength, {first->values[0], first->values[1]}};
}

bool LeftByJournalledSave(const JournalHeader& header, std::uint64_t copySize,
                          const JournalRead& copy, std::uint64_t fileSize, const JournalRead& file)
{
    const std::uint64_t oldLength = header.oldLength;
    // The old bytes where the file holds them in [from, to), which the save
    // never wrote: it can only be old there.
    auto old = [&](std::uint64_t from, std::uint64_t to) {
        return from >= to || (to <= oldLength && HoldsOldBytes(from, to, copy, file));
    };
    std::uint64_t checked = 0; // every byte of the file before this is accounted for
    std::uint64_t written = 0; // the end of the last journalled range
    bool lengthPassed = fileSize == oldLength;
    std::string piece(kJournalPageSize, '\0');
    constexpr std::size_t kBatch = 1024;
    std::string records(kBatch * kJournalRecordSize, '\0');
    std::uint64_t at = JournalBegin(oldLength) + kJournalRecordSize;
    while (at < copySize) {
        const std::size_t count =
            std::size_t(std::min<std::uint64_t>(kBatch, (copySize - at) / kJournalRecordSize));
        if (!copy(at, records.data(), count * kJournalRecordSize))
            return false;
        at += count * kJournalRecordSize;
        for (std::size_t i = 0; i < count; ++i) {
            const std::optional<Record> record = Parse(records.data() + i * kJournalRecordSize);
            if (!record || record->oldLength != oldLength)
                return false;
            if (record->kind == Kind::Cut) {
                lengthPassed = lengthPassed || fileSize == record->values[0];
                continue;
            }
            const std::uint64_t begin = record->values[0];
            const std::uint64_t size = record->values[1];
            const std::uint64_t end = begin + size;
            if (record->kind != Kind::Range || begin < written || size == 0 ||
                size > kJournalPageSize || end < begin) {
                return false;
            }
            written = end;
            if (!old(checked, std::min(begin, fileSize)))
                return false;
            if (end <= fileSize) {
                if (!file(begin, piece.data(), std::size_t(size)))
                    return false;
                const bool isNew =
                    Hash(std::string_view(piece.data(), std::size_t(size))) == record->values[2];
                if (!isNew && !old(begin, end))
                    return false;
                lengthPassed = lengthPassed || end == fileSize;
            } else if (begin < fileSize && !old(begin, fileSize)) {
                return false; // the file ends inside the range: only the old length can
            }
            checked = std::max(checked, std::min(end, fileSize));
        }
    }
    return old(checked, fileSize) && lengthPassed;
}

} // namespace quenz
