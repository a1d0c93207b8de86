#pragma once

#include <QString>

namespace quenz {

// The title of the message box and the error report, from the executable's
// path: its file name, cut at the first ".", lower case after the first
// character ("TOOL.BETA.exe" gives "Tool").
QString ApplicationTitle(const QString& executablePath);

} // namespace quenz
