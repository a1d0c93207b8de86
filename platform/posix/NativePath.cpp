#include "platform/NativePath.h"

#include "platform/Text.h"

#include <string>
#include <unistd.h>

namespace quenz {

std::string ShownPath(const std::filesystem::path& path)
{
    return Utf8Lossy(path.native());
}

std::filesystem::path FullPath(const std::filesystem::path& path)
{
    // Lexically, as a file dialog shows it: a link on the way stays a link.
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? path : full.lexically_normal();
}

std::filesystem::path PathFromArgument(const std::string& argument)
{
    return std::filesystem::path(argument);
}

std::filesystem::path ExecutableFolder()
{
    // Read as bytes: a folder name need not be text.
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
        if (length < 0)
            return {}; // no /proc mounted: relative to the working folder
        if (std::size_t(length) < target.size()) {
            target.resize(std::size_t(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    return std::filesystem::path(target).parent_path();
}

} // namespace quenz
