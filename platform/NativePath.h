#pragma once

#include <filesystem>
#include <string>

namespace quenz {

// Paths travel as std::filesystem::path: on POSIX systems native() is the
// bytes, which need not be text in any encoding; on Windows it is UTF-16.
// They become text only where they are shown. Each system's part implements
// these.

// The path as UTF-8 text for a message; what is no text shows as U+FFFD.
std::string ShownPath(const std::filesystem::path& path);

// The full path a relative one stands for, as the system resolves it, to
// show where a file is whatever the working folder.
std::filesystem::path FullPath(const std::filesystem::path& path);

// A path given on the command line, as the argument's bytes (POSIX) or its
// UTF-8 text (Windows, where main has turned the wide arguments into UTF-8).
std::filesystem::path PathFromArgument(const std::string& argument);

// The folder of the running executable.
std::filesystem::path ExecutableFolder();

} // namespace quenz
