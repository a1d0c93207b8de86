#pragma once

// The journal an in-place save keeps in its copy of the old bytes (the
// invariants it serves are those of config/save/Save.h).
//
// The copy holds the old bytes, zeros up to a multiple of kJournalRecordSize,
// then records of that size: first the file's identity; then, before each
// piece of new content goes into the file, one record per page it touches
// (offset, length, hash of the new bytes); last, before the file is cut to
// its new length, that length. A record never crosses a page, so a kill
// leaves each whole or absent, and every record repeats the old length, so
// the last one tells where the journal starts.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenz {

inline constexpr std::size_t kJournalRecordSize = 64;
// The unit a kill cannot split: a page of the page cache.
inline constexpr std::size_t kJournalPageSize = 4096;

// Which file was copied, in the system's own terms. No time: a save need
// not move it, so recovery never asks.
struct JournalIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Reads size bytes at offset; false when they cannot all be read.
using JournalRead = std::function<bool(std::uint64_t offset, char* data, std::size_t size)>;

// What follows the old bytes in a copy before it gets its name.
std::string JournalStart(std::uint64_t oldLength, const JournalIdentity& identity);
// The records to append before bytes go into the file at offset.
std::string JournalPiece(std::uint64_t oldLength, std::uint64_t offset, std::string_view bytes);
// The record to append before the file is cut to newLength.
std::string JournalCut(std::uint64_t oldLength, std::uint64_t newLength);

struct JournalHeader {
    std::uint64_t oldLength = 0;
    JournalIdentity identity;
};

// The journal's header when copySize bytes of copy end in a journal of ours;
// nothing for a plain copy or anything else.
std::optional<JournalHeader> ReadJournalHeader(std::uint64_t copySize, const JournalRead& copy);

// Whether the file (fileSize bytes) is as the journalled save left it, at any
// moment of it: each journalled range holds its new bytes or its old ones,
// every other byte is old, and its length is one the save passed through.
// copy gives the old bytes and the journal.
bool LeftByJournalledSave(const JournalHeader& header, std::uint64_t copySize,
                          const JournalRead& copy, std::uint64_t fileSize, const JournalRead& file);

} // namespace quenz
