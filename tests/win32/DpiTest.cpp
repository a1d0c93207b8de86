// The window's calls newer than Windows 7, driven through stand-ins for the
// system's functions as each Windows from 7 to 11 has them: the awareness
// each level settles on, what it calls, the DPI it reads and the frame it
// puts around the client area. Then the real lookup of system functions.
#include "window/win32/Dpi.h"

#include "platform/PlatformError.h"
#include "platform/win32/SystemFunction.h"
#include "platform/win32/Win32ErrorText.h"

#include <cstring>
#include <cwchar>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace quenz::win32 {
namespace {

// The two DPI values differ from each other and from the 144 the test hands to windowRect, so a
// wrong number shows which source it came from.
constexpr int kWindowDpi = 168;  // GetDpiForWindow's
constexpr int kMonitorDpi = 120; // GetDpiForMonitor's
constexpr int kFrame = 10;       // AdjustWindowRectExForDpi's border, each side

// The system's functions as a case's Windows answers them; each notes its
// call and arguments.
namespace standin {

struct Answers {
    BOOL context = TRUE;
    // Matters when context is FALSE: ERROR_ACCESS_DENIED is expected to count as per monitor v2
    // already set, while ERROR_INVALID_PARAMETER is expected to send Dpi on to
    // SetProcessDpiAwareness.
    DWORD contextError = ERROR_SUCCESS;
    // Here the error is the return value itself: E_ACCESSDENIED is expected to leave the level at
    // per monitor, E_INVALIDARG to lead on to SetProcessDPIAware.
    HRESULT awareness = S_OK;
    BOOL aware = TRUE;
} answers;
std::vector<std::string> calls;

// The last error is set after the call is noted, right before the return, so that nothing done
// while noting it can change the value the caller reads.
BOOL WINAPI SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context)
{
    calls.push_back(context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
                        ? "SetProcessDpiAwarenessContext(per monitor v2)"
                        : "SetProcessDpiAwarenessContext(other)");
    ::SetLastError(answers.contextError);
    return answers.context;
}

UINT WINAPI GetDpiForWindow(HWND)
{
    calls.push_back("GetDpiForWindow");
    return kWindowDpi;
}

// Adds the same 10 pixels a side whatever the style or DPI: 0,0,860,713 becomes -10,-10,870,723.
// The DPI shows in the note instead, which is how the test sees that the caller's value was passed
// on.
BOOL WINAPI AdjustWindowRectExForDpi(RECT* rect, DWORD, BOOL, DWORD, UINT dpi)
{
    calls.push_back("AdjustWindowRectExForDpi(" + std::to_string(dpi) + ")");
    ::InflateRect(rect, kFrame, kFrame);
    return TRUE;
}

HRESULT WINAPI SetProcessDpiAwareness(PROCESS_DPI_AWARENESS awareness)
{
    calls.push_back(awareness == PROCESS_PER_MONITOR_DPI_AWARE
                        ? "SetProcessDpiAwareness(per monitor)"
                        : "SetProcessDpiAwareness(other)");
    return answers.awareness;
}

HRESULT WINAPI GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* x, UINT* y)
{
    // The test asks for the DPI of the desktop window, so its monitor is the one expected here. A
    // null or different monitor is noted as "other monitor" and fails the comparison of calls.
    const bool windows =
        monitor == ::MonitorFromWindow(::GetDesktopWindow(), MONITOR_DEFAULTTONEAREST);
    calls.push_back(std::string("GetDpiForMonitor(") +
                    (windows ? "window's monitor" : "other monitor") + ", " +
                    (type == MDT_EFFECTIVE_DPI ? "effective" : "other") + ")");
    *x = *y = kMonitorDpi;
    return S_OK;
}

BOOL WINAPI SetProcessDPIAware()
{
    calls.push_back("SetProcessDPIAware");
    return answers.aware;
}

} // namespace standin

struct StandInFunction {
    const char* key; // how a case names it
    const wchar_t* dll;
    const char* name;
    FARPROC function;
};

// Drops the signature so that unlike functions fit in one table; whoever calls the pointer must
// cast it back to the exact type, calling convention included. The step through void* avoids
// compiler warnings about casts between unlike function types.
template <typename Function> FARPROC Far(Function function)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function));
}

const StandInFunction kFunctions[] = {
    {"context", L"user32.dll", "SetProcessDpiAwarenessContext",
     Far(&standin::SetProcessDpiAwarenessContext)},
    {"windowdpi", L"user32.dll", "GetDpiForWindow", Far(&standin::GetDpiForWindow)},
    {"adjustfordpi", L"user32.dll", "AdjustWindowRectExForDpi",
     Far(&standin::AdjustWindowRectExForDpi)},
    {"awareness", L"shcore.dll", "SetProcessDpiAwareness", Far(&standin::SetProcessDpiAwareness)},
    {"monitordpi", L"shcore.dll", "GetDpiForMonitor", Far(&standin::GetDpiForMonitor)},
    {"aware", L"user32.dll", "SetProcessDPIAware", Far(&standin::SetProcessDPIAware)},
};

// The lookup of a Windows that has the functions named, each in its own DLL.
FunctionLookup WindowsWith(std::vector<std::string> has)
{
    // The list is captured by value: the parameter is gone once WindowsWith returns, while the
    // lookup may be called later.
    return [has](const wchar_t* dll, const char* name) -> FARPROC {
        for (const StandInFunction& f : kFunctions) {
            // DLL and name must both match, case included. Asking user32.dll for GetDpiForMonitor
            // finds nothing, even when the case has "monitordpi", because the table puts it in
            // shcore.dll.
            if (std::wcscmp(f.dll, dll) == 0 && std::strcmp(f.name, name) == 0)
                for (const std::string& key : has)
                    if (key == f.key)
                        return f.function;
        }
        // Reached for an unknown name as well as for a known function the case leaves out; null is
        // also what GetProcAddress gives for a function that is not there.
        return nullptr;
    };
}

const std::vector<std::string> kWindows10From1703 = {"context",   "windowdpi",  "adjustfordpi",
                                                     "awareness", "monitordpi", "aware"};
// The list above without "context": the per-window functions are there, but per monitor v2 cannot
// be asked for.
const std::vector<std::string> kWindows10Version1607 = {"windowdpi", "adjustfordpi", "awareness",
                                                        "monitordpi", "aware"};
const std::vector<std::string> kWindows81 = {"awareness", "monitordpi", "aware"};
// With the system-wide call alone, the best level left is System, or Unaware when that call fails.
const std::vector<std::string> kWindows7 = {"aware"};

// The real screen's DPI as this process sees it. It depends on the machine, so cases that fall
// back on it say 0 instead of a fixed number.
int ScreenDpi()
{
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    return dpi;
}

enum class Frame { PerWindow, System };

// One Windows and what Dpi must make of it: the members up to awareResult set the scene, the rest
// are expectations. The cases fill them by position, and several are plain integers, so swapped
// values can compile unnoticed.
struct LevelCase {
    const char* name;
    std::vector<std::string> has;
    // An answer counts only if the function is in the case's list; for Windows7 the context and
    // awareness answers are mere fillers.
    BOOL contextResult;
    DWORD contextError;
    HRESULT awarenessResult;
    BOOL awareResult;
    DpiAwareness awareness;
    std::vector<std::string> setCalls;
    std::vector<std::string> dpiCalls;
    int dpi; // 0: the screen's, as GetDeviceCaps gives it
    Frame frame;
};

// Becomes part of the test's name, so it must be unique within the suite and made of letters,
// digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<LevelCase>& info)
{
    return info.param.name;
}

// gtest finds this through the argument's namespace and prints the case's name in a failure, where
// it would otherwise dump the struct's bytes.
void PrintTo(const LevelCase& c, std::ostream* out)
{
    *out << c.name;
}

class DpiLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(DpiLevelTest, SettlesOnTheBestLevelThereAndReadsTheDpiItGives)
{
    const LevelCase& c = GetParam();
    // Has to come before the Dpi is made, as the awareness functions are expected to be called by
    // then.
    standin::answers = {c.contextResult, c.contextError, c.awarenessResult, c.awareResult};
    standin::calls.clear();
    const Dpi dpi(WindowsWith(c.has));
    EXPECT_EQ(dpi.awareness(), c.awareness);
    // Compares the whole sequence, so a needless call fails too: on Windows10From1703 the context
    // call succeeds, and SetProcessDpiAwareness must not follow although it is there.
    EXPECT_EQ(standin::calls, c.setCalls);

    standin::calls.clear();
    EXPECT_EQ(dpi.windowDpi(::GetDesktopWindow()), c.dpi ? c.dpi : ScreenDpi());
    EXPECT_EQ(standin::calls, c.dpiCalls);

    standin::calls.clear();
    constexpr DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    constexpr DWORD exStyle = WS_EX_DLGMODALFRAME;
    const RECT client{0, 0, 860, 713};
    const RECT got = dpi.windowRect(client, style, exStyle, 144);
    RECT wanted = client;
    if (c.frame == Frame::PerWindow) {
        ::InflateRect(&wanted, kFrame, kFrame);
        EXPECT_EQ(standin::calls, std::vector<std::string>{"AdjustWindowRectExForDpi(144)"});
    } else {
        // The expected frame is computed by the real function in this same process, so the
        // machine's own border and caption sizes cancel out. FALSE says the window has no menu.
        ASSERT_TRUE(::AdjustWindowRectEx(&wanted, style, FALSE, exStyle));
        EXPECT_TRUE(standin::calls.empty());
    }
    EXPECT_TRUE(::EqualRect(&got, &wanted))
        << got.left << "," << got.top << "," << got.right << "," << got.bottom;
}

const std::string kContext = "SetProcessDpiAwarenessContext(per monitor v2)";
const std::string kAwareness = "SetProcessDpiAwareness(per monitor)";
const std::string kAware = "SetProcessDPIAware";
const std::string kMonitor = "GetDpiForMonitor(window's monitor, effective)";

// The per-window functions are expected only when they exist and the level is per monitor v2.
// Windows10ContextRefused has all six functions but ends at per monitor, so it must read 120 from
// GetDpiForMonitor and use the system's frame; ContextAlone reaches v2 without those functions and
// must do the same.
INSTANTIATE_TEST_SUITE_P(Windows7To11, DpiLevelTest,
                         ::testing::Values(LevelCase{"Windows10From1703",
                                                     kWindows10From1703,
                                                     TRUE,
                                                     ERROR_SUCCESS,
                                                     S_OK,
                                                     TRUE,
                                                     DpiAwareness::PerMonitorV2,
                                                     {kContext},
                                                     {"GetDpiForWindow"},
                                                     kWindowDpi,
                                                     Frame::PerWindow},
                                           // The manifest asked for it before the call could.
                                           LevelCase{"Windows10ManifestFirst",
                                                     kWindows10From1703,
                                                     FALSE,
                                                     ERROR_ACCESS_DENIED,
                                                     S_OK,
                                                     TRUE,
                                                     DpiAwareness::PerMonitorV2,
                                                     {kContext},
                                                     {"GetDpiForWindow"},
                                                     kWindowDpi,
                                                     Frame::PerWindow},
                                           LevelCase{"Windows10ContextRefused",
                                                     kWindows10From1703,
                                                     FALSE,
                                                     ERROR_INVALID_PARAMETER,
                                                     S_OK,
                                                     TRUE,
                                                     DpiAwareness::PerMonitor,
                                                     {kContext, kAwareness},
                                                     {kMonitor},
                                                     kMonitorDpi,
                                                     Frame::System},
                                           LevelCase{"Windows10Version1607",
                                                     kWindows10Version1607,
                                                     TRUE,
                                                     ERROR_SUCCESS,
                                                     S_OK,
                                                     TRUE,
                                                     DpiAwareness::PerMonitor,
                                                     {kAwareness},
                                                     {kMonitor},
                                                     kMonitorDpi,
                                                     Frame::System},
                                           LevelCase{"Windows81",
                                                     kWindows81,
                                                     TRUE,
                                                     ERROR_SUCCESS,
                                                     S_OK,
                                                     TRUE,
                                                     DpiAwareness::PerMonitor,
                                                     {kAwareness},
                                                     {kMonitor},
                                                     kMonitorDpi,
                                                     Frame::System},
                                           LevelCase{"Windows81ManifestFirst",
                                                     kWindows81,
                                                     TRUE,
                                                     ERROR_SUCCESS,
                                                     E_ACCESSDENIED,
                                                     TRUE,
                                                     DpiAwareness::PerMonitor,
                                                     {kAwareness},
                                                     {kMonitor},
                                                     kMonitorDpi,
                                                     Frame::System},
                                           LevelCase{"Windows81AwarenessRefused",
                                                     kWindows81,
                                                     TRUE,
                                                     ERROR_SUCCESS,
                                                     E_INVALIDARG,
                                                     TRUE,
                                                     DpiAwareness::System,
                                                     {kAwareness, kAware},
                                                     {},
                                                     0,
                                                     Frame::System},
                                           LevelCase{"Windows7",
                                                     kWindows7,
                                                     TRUE,
                                                     ERROR_SUCCESS,
                                                     S_OK,
                                                     TRUE,
                                                     DpiAwareness::System,
                                                     {kAware},
                                                     {},
                                                     0,
                                                     Frame::System},
                                           LevelCase{"Windows7AwareRefused",
                                                     kWindows7,
                                                     TRUE,
                                                     ERROR_SUCCESS,
                                                     S_OK,
                                                     FALSE,
                                                     DpiAwareness::Unaware,
                                                     {kAware},
                                                     {},
                                                     0,
                                                     Frame::System},
                                           LevelCase{"NoneOfThem",
                                                     {},
                                                     TRUE,
                                                     ERROR_SUCCESS,
                                                     S_OK,
                                                     TRUE,
                                                     DpiAwareness::Unaware,
                                                     {},
                                                     {},
                                                     0,
                                                     Frame::System},
                                           // Per monitor v2 without the per-window calls: the
                                           // monitor's DPI and the system's frame.
                                           LevelCase{"ContextAlone",
                                                     {"context", "monitordpi"},
                                                     TRUE,
                                                     ERROR_SUCCESS,
                                                     S_OK,
                                                     TRUE,
                                                     DpiAwareness::PerMonitorV2,
                                                     {kContext},
                                                     {kMonitor},
                                                     kMonitorDpi,
                                                     Frame::System}),
                         CaseName);

TEST(SystemFunctionTest, FindsOnlyWhatTheSystemFolderHas)
{
    // kernel32.dll is loaded in every Windows process, so its handle can be had without loading
    // it, and both ways must give the same address.
    EXPECT_EQ(FindSystemFunction(L"kernel32.dll", "GetTickCount64"),
              ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetTickCount64"));
    // The two ways to find nothing: a DLL that is there without the function, then a DLL that is
    // not there, asked for a function name that does exist elsewhere. Both must give null rather
    // than throw.
    EXPECT_EQ(FindSystemFunction(L"user32.dll", "QuenzNoSuchFunction"), nullptr);
    EXPECT_EQ(FindSystemFunction(L"quenz-no-such.dll", "GetTickCount64"), nullptr);
    // Windows 7 without the search flag loads by the system folder's path.
    const HMODULE flagged = LoadSystemDll(L"comdlg32.dll", true);
    // Stops the test here on null; otherwise two failed loads would compare equal below and pass.
    ASSERT_NE(flagged, nullptr);
    // Windows gives the same handle for a module already loaded, so equality shows that both ways
    // reach the same file.
    EXPECT_EQ(LoadSystemDll(L"comdlg32.dll", false), flagged);
    EXPECT_EQ(LoadSystemDll(L"quenz-no-such.dll", false), nullptr);
}

TEST(SystemFunctionTest, MissingFunctionIsAPlatformErrorWithTheSystemsText)
{
    try {
        // Making the object is enough to throw. user32.dll itself exists, so the error has to be
        // the one for a missing function, not for a missing DLL.
        SystemFunction<FARPROC>(L"user32.dll", "QuenzNoSuchFunction");
        FAIL() << "no error";
    } catch (const PlatformError& error) {
        // The system's text depends on its language, so the expected one is fetched from the
        // system too instead of being written out.
        EXPECT_EQ(error.text(), Win32ErrorText(ERROR_PROC_NOT_FOUND));
    }
}

} // namespace
} // namespace quenz::win32
