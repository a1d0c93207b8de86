/*
 * Maps the result of a reservation attempt to the fixed text the user reads; the file system flag
 * matters only for NotWritable.
 */
#include "platform/Availability.h"

#include "platform/SaveTexts.h"

namespace quenz {

std::string ReasonFor(Availability availability, bool readOnlyFileSystem)
{
    // With no default label, a compiler that checks enum switches can flag a value added without a
    // text.
    switch (availability) {
    case Availability::Missing:
        return std::string(kFileMissingReason);
    case Availability::NotRegular:
        return std::string(kNotRegularReason);
    case Availability::NotWritable:
        return std::string(readOnlyFileSystem ? kReadOnlyFileSystemReason : kReadOnlyFileReason);
    case Availability::InUse:
        return std::string(kHeldOpenReason);
    case Availability::LinkRefused:
        return std::string(kLinkRefusedReason);
    case Availability::Available:
        break;
    }
    return {};
}

} // namespace quenz
