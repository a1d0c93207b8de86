#pragma once

#include "platform/MessageSink.h"

#include <string>
#include <windows.h>

namespace quenz::win32 {

// Shows each text in the system's modal message box owned by the window,
// with the application title as caption and the system's own OK button:
// messages with no icon, the error report with the stop icon.
class MessageBoxSink : public MessageSink {
public:
    MessageBoxSink(HWND owner, std::wstring title, UINT icon = 0);
    void showMessage(const std::string& text) override;

private:
    HWND owner_;
    std::wstring title_;
    UINT icon_;
};

// The file name of the running executable cut at its first ".", lower case
// after the first character ("TOOL.BETA.exe" gives "Tool").
std::wstring ApplicationTitle();

} // namespace quenz::win32
