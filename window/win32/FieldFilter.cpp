/*
 * Subclasses edit fields so that unwanted characters are dropped on typing and pasting, and so
 * that Enter runs a handler. Each install function allocates a small object holding the callback
 * and hands it to the subclass, which deletes it when the field is destroyed. One field can carry
 * both subclasses.
 */
#include "window/win32/FieldFilter.h"

#include <commctrl.h>
#include <string>

namespace quenz::win32 {

namespace {

struct Filter {
    std::function<bool(char32_t)> isKey;
};

// Refuses the whole paste if one character fails: nothing is filtered out. It also refuses when
// the clipboard can't be opened or holds no text.
bool ClipboardPasses(HWND field, const Filter& filter)
{
    if (!OpenClipboard(field))
        return false;
    bool passes = false;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            // A surrogate pair is no character one could type here either.
            const std::wstring pasted(text);
            passes = true;
            for (wchar_t ch : pasted)
                passes = passes && filter.isKey(char32_t(ch));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return passes;
}

LRESULT CALLBACK FilterProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                            DWORD_PTR data)
{
    auto* filter = reinterpret_cast<Filter*>(data);
    switch (message) {
    // Ctrl+V arrives here as 0x16 and passes; the edit control then sends itself WM_PASTE, where
    // the text is checked.
    case WM_CHAR:
        // Control characters are the editing shortcuts and Backspace.
        if (wParam >= 0x20 && !filter->isKey(char32_t(wParam)))
            return 0;
        break;
    case WM_PASTE:
        if (!ClipboardPasses(field, *filter))
            return 0;
        break;
    case WM_NCDESTROY:
        // The procedure and the number must match those given to SetWindowSubclass. The filter
        // isn't used after its deletion.
        RemoveWindowSubclass(field, FilterProc, 2);
        delete filter;
        break;
    default:
        break;
    }
    return DefSubclassProc(field, message, wParam, lParam);
}

struct Entered {
    std::function<void()> entered;
};

LRESULT CALLBACK EnterProc(HWND field, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR data)
{
    auto* enter = reinterpret_cast<Entered*>(data);
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            enter->entered();
            return 0;
        }
        break;
    case WM_CHAR:
        // Handling the key press does not stop the character already posted for it, so that is
        // swallowed too.
        if (wParam == L'\r' || wParam == L'\n')
            return 0;
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(field, EnterProc, 3);
        delete enter;
        break;
    default:
        break;
    }
    return DefSubclassProc(field, message, wParam, lParam);
}

} // namespace

// The subclass owns the new Filter from here on and frees it at WM_NCDESTROY.
void InstallFieldKeyFilter(HWND field, std::function<bool(char32_t)> isKey)
{
    SetWindowSubclass(field, FilterProc, 2,
                      reinterpret_cast<DWORD_PTR>(new Filter{std::move(isKey)}));
}

void InstallFieldEnter(HWND field, std::function<void()> entered)
{
    SetWindowSubclass(field, EnterProc, 3,
                      reinterpret_cast<DWORD_PTR>(new Entered{std::move(entered)}));
}

} // namespace quenz::win32
