#pragma once

#include <QString>

namespace quenz {

// The operating system's description of errno value error, as the platform
// error texts quote it: without trailing blanks, line ends or full stops.
QString OsErrorText(int error);

} // namespace quenz
