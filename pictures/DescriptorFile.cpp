/*
 * Ties a duplicated descriptor to a shared object: Duplicate() makes it, and the last shared_ptr
 * closes it.
 */
#include "pictures/DescriptorFile.h"

#include "platform/PlatformError.h"
#include "platform/posix/OsErrorText.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quenz {

std::shared_ptr<const DescriptorFile> DescriptorFile::Duplicate(int fd)
{
    // Both descriptors share one file offset, so a read() through either moves both.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        throw PlatformError(OsErrorText(errno));
    return std::make_shared<const DescriptorFile>(own);
}

DescriptorFile::~DescriptorFile()
{
    ::close(fd_);
}

} // namespace quenz
