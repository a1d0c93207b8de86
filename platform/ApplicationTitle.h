#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quenz {

// The title of the message box and the error report, from the executable's
// path: its file name, cut at the first ".", lower case after the first
// character ("TOOL.BETA.exe" gives "Tool"). In UTF-16, which both windows'
// toolkits hold paths in, so that no name is changed by a conversion; each
// window lowers with its own toolkit's case rules.
std::u16string
ApplicationTitle(std::u16string_view executablePath,
                 const std::function<std::u16string(std::u16string_view)>& lowerCase);

} // namespace quenz
