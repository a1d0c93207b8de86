// Reads a running window as assistive technology does and prints what it
// finds, one tab-separated line per window, UTF-8, for end-to-end tests:
//   probe window CAPTION      the top-level window and each of its controls,
//                             nested ones too
//   probe focus CAPTION [ID]  the control that has the keyboard focus; with ID,
//                             once that control has it
//   probe dialog OWNER [TEXT] the box owned by the window captioned OWNER, once
//                             it takes keys: the foreground window, the focus
//                             on one of its controls (with TEXT, one that
//                             reads TEXT)
//   probe box CAPTION         a message box owned by no window, as dialog
//   probe nodialog OWNER      waits until that window owns no box
//   probe hasdialog OWNER     whether that window owns a box now, at once
//   probe tooltip OWNER       the text of the tooltip the window shows, as is
//   probe notooltip OWNER     waits until that window shows no tooltip
//   probe hit CAPTION X Y ID  waits until the screen point X,Y lands on control
//                             ID of that window, shown and enabled, in a
//                             window no box disables
//   probe gone CAPTION        waits until no window has that caption
//   probe measure CAPTION ID  control ID's text measured in its own font:
//                             extent, client width and height, lines it
//                             breaks into, line height, font height, face
//   probe hold FILE           keeps FILE open, sharing everything, until killed
// Each waits for what it looks for up to a deadline that only a failure
// reaches, then says what it saw instead and ends with status 1.
#include "MeasureHook.h"
#include "window/win32/Dpi.h"

#include <oleacc.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// IAccessible's id spelt out: the import library's symbol for it is not the
// GUID itself when linked statically.
constexpr IID kAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Long enough for a loaded machine to start Wine's programs; only a failure
// waits it out.
constexpr ULONGLONG kDeadlineMs = 30000;

std::string Utf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), size, nullptr,
                        nullptr);
    return text;
}

// Tabs and line ends inside a text would break the line format.
std::string Field(const std::wstring& wide)
{
    std::string text = Utf8(wide);
    for (char& ch : text)
        if (ch == '\t' || ch == '\n' || ch == '\r')
            ch = ' ';
    return text;
}

void Print(const std::string& line)
{
    const std::string out = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), DWORD(out.size()), &written, nullptr);
}

std::wstring TextOf(HWND window)
{
    // WM_GETTEXT across processes, as a screen reader reads it.
    wchar_t buffer[1024] = {};
    DWORD_PTR length = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, std::size(buffer), LPARAM(buffer), SMTO_ABORTIFHUNG,
                        2000, &length);
    return std::wstring(buffer, std::size_t(length));
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, int(std::size(name)));
    return name;
}

std::string Rect(RECT r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top);
}

// What a failing wait saw of a window: its class, id and text.
std::string Describe(HWND window)
{
    if (!window)
        return "nothing";
    return Field(ClassOf(window)) + " " + std::to_string(GetDlgCtrlID(window)) + " '" +
           Field(TextOf(window)) + "'";
}

// The accessible name and role of a window's client object.
std::string Accessible(HWND window)
{
    IAccessible* accessible = nullptr;
    std::wstring name = L"-";
    std::wstring role = L"-";
    HRESULT found = AccessibleObjectFromWindow(window, DWORD(OBJID_CLIENT), kAccessible,
                                               reinterpret_cast<void**>(&accessible));
    if (FAILED(found)) {
        char code[32];
        wsprintfA(code, "error %08lx", DWORD(found));
        return std::string(code) + "\t-";
    }
    if (accessible) {
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR text = nullptr;
        if (accessible->get_accName(self, &text) == S_OK && text) {
            name = std::wstring(text, SysStringLen(text));
            SysFreeString(text);
        }
        VARIANT value;
        VariantInit(&value);
        if (SUCCEEDED(accessible->get_accRole(self, &value)) && value.vt == VT_I4) {
            wchar_t roleText[128] = {};
            GetRoleTextW(DWORD(value.lVal), roleText, UINT(std::size(roleText)));
            role = roleText;
        }
        VariantClear(&value);
        accessible->Release();
    }
    return Field(name) + "\t" + Field(role);
}

POINT ClientOrigin(HWND window)
{
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return origin;
}

void PrintControl(HWND control, POINT origin)
{
    RECT r;
    GetWindowRect(control, &r);
    RECT inClient{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    Print("control\t" + std::to_string(GetDlgCtrlID(control)) + "\t" + Field(ClassOf(control)) +
          "\t" + Field(TextOf(control)) + "\t" + Rect(inClient) + "\t" + Rect(r) + "\t" +
          Accessible(control) + "\t" + ((style & WS_TABSTOP) ? "tab" : "notab") + "\t" +
          (IsWindowVisible(control) ? "visible" : "hidden") + "\t" +
          (IsWindowEnabled(control) ? "enabled" : "disabled"));
}

// Asks find again until it finds something or the deadline passes.
template <class Find> auto Wait(Find find) -> decltype(find())
{
    const ULONGLONG deadline = GetTickCount64() + kDeadlineMs;
    for (;;) {
        if (auto found = find())
            return found;
        if (GetTickCount64() >= deadline)
            return {};
        Sleep(50);
    }
}

HWND Shown(HWND window)
{
    return window && IsWindowVisible(window) ? window : nullptr;
}

struct DialogSearch {
    HWND owner;
    const wchar_t* windowClass;
    HWND found = nullptr;
};

// The enumeration callbacks are functions, not lambdas: 32-bit Windows calls
// them with the stdcall convention, which a lambda cannot have.
BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM data)
{
    auto* s = reinterpret_cast<DialogSearch*>(data);
    if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == s->owner &&
        ClassOf(window) == s->windowClass) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM data)
{
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
    return TRUE;
}

HWND OwnedDialog(HWND owner, const wchar_t* windowClass = L"#32770")
{
    DialogSearch search{owner, windowClass};
    EnumWindows(FindOwnedDialog, LPARAM(&search));
    return search.found;
}

// The control that has the keyboard focus in the thread of window.
HWND FocusIn(HWND window)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

// Keys pressed now reach the box: the system's foreground window is the box,
// and the focus is on one of its controls (reading text, when one is given).
bool TakesKeys(HWND box, const std::wstring* text)
{
    if (GetForegroundWindow() != box)
        return false;
    HWND focus = FocusIn(box);
    return focus && IsChild(box, focus) && (!text || TextOf(focus) == *text);
}

void PrintDialog(HWND dialog)
{
    Print("dialog\t" + Field(TextOf(dialog)) + "\t" + Accessible(dialog));
    const POINT origin = ClientOrigin(dialog);
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        if (ClassOf(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
            // The box keeps the place of an icon even when it shows none.
            const bool shown =
                IsWindowVisible(child) && SendMessageW(child, STM_GETICON, 0, 0) != 0;
            Print(std::string("icon\t") + (shown ? "visible" : "none"));
            continue;
        }
        if (IsWindowVisible(child))
            PrintControl(child, origin);
    }
    // The button Enter presses: the focused one, when it is the default.
    HWND focus = FocusIn(dialog);
    const bool isDefault =
        focus && (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
    Print("focus\t" + std::to_string(GetDlgCtrlID(focus)) + "\t" + Field(ClassOf(focus)) + "\t" +
          Field(TextOf(focus)) + "\t" + (isDefault ? "default" : "plain"));
}

// A box once it takes keys, or, past the deadline, what was there instead.
int ReadyDialog(HWND box, const std::wstring* text)
{
    if (Wait([&] { return TakesKeys(box, text); })) {
        PrintDialog(box);
        return 0;
    }
    Print("dialog not taking keys: foreground " + Describe(GetForegroundWindow()) + ", focus " +
          Describe(FocusIn(box)));
    return 1;
}

int HoldFile(const std::wstring& path)
{
    // Another Windows program with the file open, as the consuming one has it.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        Print("cannot open");
        return 1;
    }
    Print("held");
    Sleep(INFINITE);
    return 0;
}

int PrintWindow(HWND window)
{
    RECT r;
    GetWindowRect(window, &r);
    RECT client;
    GetClientRect(window, &client);
    const POINT origin = ClientOrigin(window);
    char styles[64];
    wsprintfA(styles, "%08lx\t%08lx", DWORD(GetWindowLongPtrW(window, GWL_STYLE)),
              DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    Print("window\t" + Field(ClassOf(window)) + "\t" + Field(TextOf(window)) + "\t" + Rect(r) +
          "\t" + std::to_string(origin.x) + "," + std::to_string(origin.y) + "," +
          std::to_string(client.right) + "," + std::to_string(client.bottom) + "\t" + styles +
          "\t" + std::to_string(quenz::win32::ProcessDpi().windowDpi(window)) + "\t" +
          Accessible(window));
    std::vector<HWND> controls;
    EnumChildWindows(window, CollectChild, LPARAM(&controls));
    // Controls inside controls too (the frame in the picture view), placed in
    // the window's client area all the same.
    for (HWND control : controls)
        PrintControl(control, origin);
    return 0;
}

int WaitFocus(HWND window, const std::wstring& wanted)
{
    const int id = wanted.empty() ? 0 : _wtoi(wanted.c_str());
    HWND focus = Wait([&] {
        HWND now = FocusIn(window);
        return now && (!id || GetDlgCtrlID(now) == id) ? now : nullptr;
    });
    if (!focus) {
        Print("focus on " + Describe(FocusIn(window)));
        return 1;
    }
    PrintControl(focus, ClientOrigin(window));
    return 0;
}

// The control a click at the screen point would reach, when it is control
// id, shown and enabled, and no box holds the window.
int WaitHit(HWND window, int x, int y, int id)
{
    const POINT at{x, y};
    HWND hit = Wait([&] {
        HWND under = WindowFromPoint(at);
        return under && GetDlgCtrlID(under) == id && GetAncestor(under, GA_ROOT) == window &&
                       IsWindowVisible(under) && IsWindowEnabled(under) && IsWindowEnabled(window)
                   ? under
                   : nullptr;
    });
    if (!hit) {
        Print("at " + std::to_string(x) + "," + std::to_string(y) + ": " +
              Describe(WindowFromPoint(at)) + (IsWindowEnabled(window) ? "" : ", window disabled"));
        return 1;
    }
    PrintControl(hit, ClientOrigin(window));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        Print("usage: probe window|focus|dialog|box|nodialog|hasdialog|tooltip|notooltip|hit|gone|"
              "measure|hold CAPTION [more]");
        return 2;
    }
    // Places in the window's own device pixels, whatever its scale.
    quenz::win32::ProcessDpi();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring command = argv[1];
    const std::wstring caption = argv[2];
    const std::wstring third = argc > 3 ? argv[3] : L"";
    if (command == L"hold")
        return HoldFile(caption);
    if (command == L"gone") {
        if (Wait([&] { return !FindWindowW(nullptr, caption.c_str()); }))
            return 0;
        Print("still there: " + Describe(FindWindowW(nullptr, caption.c_str())));
        return 1;
    }
    if (command == L"box") {
        // A message box of its own, owned by no window.
        HWND box = Wait([&] { return Shown(FindWindowW(L"#32770", caption.c_str())); });
        if (!box) {
            Print("nobox");
            return 1;
        }
        return ReadyDialog(box, nullptr);
    }
    // Found once shown: during its creation it has no place yet.
    HWND window = Wait([&] { return Shown(FindWindowW(nullptr, caption.c_str())); });
    if (!window) {
        Print("nowindow");
        return 1;
    }
    if (command == L"window")
        return PrintWindow(window);
    if (command == L"focus")
        return WaitFocus(window, third);
    if (command == L"measure" && argc == 4) {
        const int id = _wtoi(argv[3]);
        HWND control = Wait([&] { return GetDlgItem(window, id); });
        const std::optional<probe::Measured> m =
            control ? probe::MeasureControl(control, kDeadlineMs) : std::nullopt;
        if (!m) {
            Print("not measured: " + Describe(control));
            return 1;
        }
        Print("measure\t" + std::to_string(id) + "\t" + std::to_string(m->extent) + "\t" +
              std::to_string(m->width) + "\t" + std::to_string(m->height) + "\t" +
              std::to_string(m->lines) + "\t" + std::to_string(m->lineHeight) + "\t" +
              std::to_string(m->fontHeight) + "\t" + Field(m->face));
        return 0;
    }
    if (command == L"hit" && argc == 6)
        return WaitHit(window, _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]));
    if (command == L"dialog") {
        HWND dialog = Wait([&] { return OwnedDialog(window); });
        if (!dialog) {
            Print("nodialog");
            return 1;
        }
        return ReadyDialog(dialog, argc > 3 ? &third : nullptr);
    }
    if (command == L"tooltip") {
        HWND tip = Wait([&] { return OwnedDialog(window, L"tooltips_class32"); });
        if (!tip) {
            Print("notooltip");
            return 1;
        }
        Print(Utf8(TextOf(tip)));
        return 0;
    }
    if (command == L"notooltip") {
        if (Wait([&] { return !OwnedDialog(window, L"tooltips_class32"); }))
            return 0;
        Print("tooltip still shown");
        return 1;
    }
    if (command == L"hasdialog") {
        const bool shown = OwnedDialog(window) != nullptr;
        Print(shown ? "dialog" : "nodialog");
        return shown ? 0 : 1;
    }
    if (command == L"nodialog") {
        if (Wait([&] { return !OwnedDialog(window); }))
            return 0;
        Print("dialog still shown");
        return 1;
    }
    Print("unknown command");
    return 2;
}
