#pragma once

#include <string>

namespace quenz {

// Why a file can or cannot be reserved. Every value but Available means the
// user is told the file is missing or in use.
enum class Availability {
    Available,
    Missing,     // nothing at the path, or a dangling link
    NotRegular,  // a folder, FIFO, device...
    NotWritable, // no write permission, read-only file or file system, or (POSIX)
                 // no lease and a folder where no copy can be kept
    InUse,       // another process has it open, holds a lease on it or saves it
    LinkRefused, // (POSIX) a link at the path that the rule for shared folders
                 // does not follow
};

// The user's words for what kept the file from us (see platform/SaveTexts.h);
// empty for Available.
std::string ReasonFor(Availability availability, bool readOnlyFileSystem);

} // namespace quenz
