#pragma once

#include "pictures/Picture.h"

#include <memory>

namespace quenz {

// The file a picture was decoded from, held open by a descriptor of its own
// (closed on exec), so that its regions come from that file and never from
// whatever its name leads to later.
class DescriptorFile : public PictureFile {
public:
    // A duplicate of fd, which the caller keeps; PlatformError when the
    // system refuses one.
    static std::shared_ptr<const DescriptorFile> Duplicate(int fd);
    explicit DescriptorFile(int ownFd) : fd_(ownFd) {}
    ~DescriptorFile() override;
    DescriptorFile(const DescriptorFile&) = delete;
    DescriptorFile& operator=(const DescriptorFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace quenz
