#include "config/ConfigFile.h"
#include "pictures/win32/PictureFiles.h"
#include "platform/Arguments.h"
#include "platform/ErrorReport.h"
#include "platform/NativePath.h"
#include "platform/PlatformError.h"
#include "window/Layout.h"
#include "window/WindowArguments.h"
#include "window/win32/CalibrationWindow.h"
#include "window/win32/Dpi.h"
#include "window/win32/MessageBoxSink.h"
#include "window/win32/Units.h"

#include <commctrl.h>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace {

// The built-in 800x600 JPEG, compiled in as a resource.
std::span<const std::byte> SamplePictureBytes()
{
    HRSRC found = FindResourceW(nullptr, L"SAMPLE", MAKEINTRESOURCEW(10)); // RT_RCDATA
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return {};
    return {static_cast<const std::byte*>(bytes), SizeofResource(nullptr, found)};
}

const quenz::HelpRow kExitStatuses[] = {
    {"0", "The window was closed."},
    {"1", "The built-in picture could not be decoded, or the program's own folder was not found."},
    {"2", "Wrong arguments."},
};

// A window program has no console: the help, the version or a usage error
// goes where standard output (standard error for the error) was redirected
// to, a file or a pipe, and into a message box otherwise. The exit status.
int Tell(const quenz::WindowRequest& request)
{
    const bool error = request.kind == quenz::WindowRequest::Kind::UsageError;
    const int status = error ? 2 : 0;
    HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    const DWORD type =
        out && out != INVALID_HANDLE_VALUE ? GetFileType(out) : DWORD(FILE_TYPE_UNKNOWN);
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
        DWORD written = 0;
        const bool wrote =
            WriteFile(out, request.text.data(), DWORD(request.text.size()), &written, nullptr) &&
            written == request.text.size();
        return wrote || error ? status : 1;
    }
    std::string text = request.text;
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    quenz::win32::MessageBoxSink(nullptr, quenz::win32::ApplicationTitle(),
                                 error ? MB_ICONERROR : 0)
        .showMessage(text);
    return status;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // The wide command line, as UTF-8.
    const std::vector<std::string> arguments = quenz::ProgramArguments(0, nullptr);
    const std::string program = arguments.empty() ? "QuenzCalib" : arguments.front();
    const quenz::WindowRequest request = quenz::ReadWindowArguments(
        std::span(arguments).subspan(arguments.empty() ? 0 : 1), program,
        "Shows the calibration window: place the frame on the picture's center point, type the "
        "return threshold, and save either into the configuration file.",
        kExitStatuses);
    if (request.kind != quenz::WindowRequest::Kind::Run)
        return Tell(request);

    // Layout in 96-dpi units, scaled by each monitor's own scale where this
    // Windows can, else by the system's.
    const quenz::win32::Dpi& dpi = quenz::win32::ProcessDpi();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    quenz::Picture sample;
    try {
        // Decoded as large as the loupe shows it on the primary monitor: the
        // view's size twice over.
        const quenz::win32::Scale scale{dpi.systemDpi()};
        sample = quenz::win32::DecodeSample(SamplePictureBytes(),
                                            {2 * scale.px(quenz::layout::PictureView.width),
                                             2 * scale.px(quenz::layout::PictureView.height)});
    } catch (const quenz::PlatformError& error) {
        // The decoder's own words, as on Linux: they tell a missing codec
        // from a damaged resource.
        const std::string text = quenz::ErrorReportText(error.text());
        quenz::win32::MessageBoxSink(nullptr, quenz::win32::ApplicationTitle(), MB_ICONERROR)
            .showMessage(text);
        return 1;
    }

    std::filesystem::path configPath;
    try {
        configPath =
            request.config ? quenz::PathFromArgument(*request.config) : quenz::ConfigFilePath();
    } catch (const quenz::PlatformError& error) {
        quenz::win32::MessageBoxSink(nullptr, quenz::win32::ApplicationTitle(), MB_ICONERROR)
            .showMessage(quenz::ErrorReportText(error.text()));
        return 1;
    }
    quenz::win32::CalibrationWindow window(std::move(sample), quenz::win32::LoadPictureFile,
                                           std::move(configPath));
    window.show();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (window.preTranslate(msg) || IsDialogMessageW(window.hwnd(), &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return int(msg.wParam);
}
