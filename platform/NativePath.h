#pragma once

#include <QString>
#include <filesystem>

namespace quenz {

// File names on this system are bytes and need not be text in any encoding (a
// folder may be named with byte 0xFF), and Qt 6 cannot carry such bytes
// through a QString. So paths travel as std::filesystem::path, whose native()
// is the bytes, and become text only where they are shown.

// The path as text for a message; bytes that are no UTF-8 show as U+FFFD.
QString ShownPath(const std::filesystem::path& path);

// A name that Qt gives as text (a file dialog's choice, a temporary folder),
// as the bytes Qt would open. Lossless only for names that were text before.
std::filesystem::path PathFromQt(const QString& name);

// The folder of the running executable, read from /proc/self/exe as bytes;
// Qt's applicationDirPath() decodes it and would lose bytes that are no UTF-8.
std::filesystem::path ExecutableFolder();

} // namespace quenz
