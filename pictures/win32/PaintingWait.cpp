/*
 * Waits for a kernel object while pumping the thread's messages, so that windows repaint and
 * timers run. WaitPainting dispatches what is not input; IsInput and TakesTheLoadBack settle which
 * input is dropped and which ends the wait. A quit or close request met on the way is held and
 * posted again after the loop.
 */
#include "pictures/win32/PaintingWait.h"

namespace quenz::win32 {

namespace {

bool IsInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// Escape, or a request to close a window: the window to close after, or
// the message itself for Escape.
bool TakesTheLoadBack(const MSG& msg, HWND& closeAfter)
{
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
        return true;
    const bool closeBox = msg.message == WM_NCLBUTTONDOWN && msg.wParam == HTCLOSE;
    const bool altF4 = msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4;
    if (!closeBox && !altF4)
        return false;
    // The click or key may have been sent to a child window; the one to close is its root.
    closeAfter = GetAncestor(msg.hwnd, GA_ROOT);
    return true;
}

} // namespace

Waited WaitPainting(HANDLE object, ULONGLONG deadline)
{
    bool quit = false;
    int quitCode = 0;
    bool cancelled = false;
    HWND closeAfter = nullptr;
    while (!cancelled) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            break;
        const DWORD wait = deadline == kForever ? INFINITE : DWORD(deadline - now);
        const DWORD woke = MsgWaitForMultipleObjects(1, &object, FALSE, wait, QS_ALLINPUT);
        // Anything but a message ends the loop: the object, a timeout or a failed wait. The test
        // at the end tells them apart.
        if (woke != WAIT_OBJECT_0 + 1)
            break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = int(msg.wParam);
                continue;
            }
            if (IsInput(msg.message)) {
                // The first such input decides; later ones are dropped without changing
                // closeAfter.
                cancelled = cancelled || TakesTheLoadBack(msg, closeAfter);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (quit)
        PostQuitMessage(quitCode);
    if (closeAfter)
        PostMessageW(closeAfter, WM_CLOSE, 0, 0);
    // Asked once more, so an object signalled by now wins over a cancel or a deadline.
    if (WaitForSingleObject(object, 0) == WAIT_OBJECT_0)
        return Waited::Signalled;
    return cancelled ? Waited::Cancelled : Waited::TimedOut;
}

} // namespace quenz::win32
