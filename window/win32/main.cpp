#include "config/ConfigFile.h"
#include "platform/ErrorReport.h"
#include "platform/PlatformError.h"
#include "window/Layout.h"
#include "window/win32/CalibrationWindow.h"
#include "window/win32/MessageBoxSink.h"
#include "window/win32/PictureFiles.h"
#include "window/win32/Units.h"

#include <commctrl.h>
#include <cstddef>
#include <span>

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

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Layout in 96-dpi units, scaled by each monitor's own scale.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    quenz::win32::Picture sample;
    try {
        // Decoded only as large as the view shows it on the primary monitor.
        const quenz::win32::Scale scale{int(GetDpiForSystem())};
        sample = quenz::win32::DecodeSample(SamplePictureBytes(),
                                            {scale.px(quenz::layout::PictureView.width),
                                             scale.px(quenz::layout::PictureView.height)});
    } catch (const quenz::PlatformError&) {
        const std::string text = quenz::ErrorReportText("The built-in picture cannot be decoded");
        quenz::win32::MessageBoxSink(nullptr, quenz::win32::ApplicationTitle(), MB_ICONERROR)
            .showMessage(text);
        return 1;
    }

    quenz::win32::CalibrationWindow window(std::move(sample), quenz::win32::LoadPictureFile,
                                           quenz::ConfigFilePath());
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
