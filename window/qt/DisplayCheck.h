#pragma once

#include <string>
#include <vector>

namespace quenz {

// Why the window cannot show here, in one line that says what is missing and
// how to run it under xvfb-run; empty when it can, or when nothing tells that
// it cannot. Looks, before any QGuiApplication exists (Qt aborts the process
// when its platform plugin cannot start), at the platforms Qt is going to
// try, in Qt's own order: -platform, QT_QPA_PLATFORM, else the session's
// (Wayland then X11, or X11). An X11 display counts when a connection to it
// opens, a Wayland one when its socket accepts one; any other platform is
// trusted. arguments: the program's, its name first.
std::string MissingDisplay(const std::vector<std::string>& arguments);

// The advice that ends every such line: how to run the program on a virtual
// X server.
std::string VirtualDisplayAdvice(const std::string& program);

// While alive, a fatal error of Qt (its platform plugin failing despite the
// check above) ends the program with line on standard error and status 1
// instead of a core dump.
class PlatformFailureExit {
public:
    explicit PlatformFailureExit(std::string line);
    ~PlatformFailureExit();
    PlatformFailureExit(const PlatformFailureExit&) = delete;
    PlatformFailureExit& operator=(const PlatformFailureExit&) = delete;
};

} // namespace quenz
