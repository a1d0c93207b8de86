/*
 * Takes the arguments from the UTF-16 command line and returns them as UTF-8, because the narrow
 * argv cannot hold characters outside the process's code page.
 */
#include "platform/Arguments.h"

#include "platform/Text.h"

#include <windows.h>
// shellapi.h needs what windows.h declares.
#include <shellapi.h>

namespace quenz {

std::vector<std::string> ProgramArguments(int argc, char* argv[])
{
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // Splitting failed, so the narrow arguments are passed on unconverted.
    if (wide == nullptr)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    arguments.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::wstring_view units(wide[i]);
        // On Windows wchar_t is a 16-bit UTF-16 unit, so only the type changes here.
        arguments.push_back(Utf8FromUtf16Lossy(
            std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size())));
    }
    ::LocalFree(wide);
    return arguments;
}

} // namespace quenz
