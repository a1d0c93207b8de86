/*
 * Converts paths between Qt strings and native bytes with QFile's file-name coding, and finds the
 * running program's folder through the kernel's link to it.
 */
#include "platform/NativePath.h"

#include <QCoreApplication>
#include <QFile>
#include <string>
#include <unistd.h>

namespace quenz {

QString ShownPath(const std::filesystem::path& path)
{
    const std::string& bytes = path.native();
    return QFile::decodeName(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

std::filesystem::path PathFromQt(const QString& name)
{
    return QFile::encodeName(name).toStdString();
}

std::filesystem::path ExecutableFolder()
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
        if (length < 0) {
            // No /proc mounted: Qt's answer is the best there is.
            return PathFromQt(QCoreApplication::applicationDirPath());
        }
        // readlink cuts silently and adds no NUL, so a full buffer may hold a cut path: 256 bytes
        // in 256 doubles it to 512 and retries, 255 is whole.
        if (std::size_t(length) < target.size()) {
            target.resize(std::size_t(length));
            break;
        }
        target.resize(target.size() * 2);
    }
    return std::filesystem::path(target).parent_path();
}

} // namespace quenz
