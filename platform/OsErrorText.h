#pragma once

#include <QString>

namespace quenz {

// The operating system's description of errno value error, as the platform
// error texts quote it: without trailing blanks, line ends or full stops.
QString OsErrorText(int error);

// The platform error texts of opening a file and of creating one: the path,
// then OsErrorText(error).
QString CannotOpenFileText(const QString& path, int error);
QString CannotCreateFileText(const QString& path, int error);
// The same text with the reason already worded.
QString CannotOpenFileText(const QString& path, const QString& reason);

} // namespace quenz
