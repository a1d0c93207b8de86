/*
 * Decides, before Qt starts, whether a platform it will try has a display that answers, and words
 * the message for when none has. MissingDisplay takes the platform list from the arguments, the
 * environment or the session, in that order, probes the entries in turn and returns an empty
 * string at the first one not ruled out, otherwise a line joining the reasons. PlatformFailureExit
 * covers a failure that comes later: it swaps Qt's message handler for its lifetime and shares its
 * line with StopOnFatal through globals.
 */
#include "window/qt/DisplayCheck.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace quenz {

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value of one of Qt's own options ("-name value", "--name value",
// "-name=value"), the last one given; empty when none is.
std::string QtOption(const std::vector<std::string>& arguments, std::string_view name)
{
    std::string value;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument.starts_with("--"))
            argument.remove_prefix(1);
        if (!argument.starts_with('-') || !argument.substr(1).starts_with(name))
            continue;
        // What follows the name decides the form: for "display", "-display" leaves nothing and
        // takes the next argument, "-display=:1" leaves "=:1" and gives ":1", and a longer option
        // that merely begins the same way is ignored.
        const std::string_view rest = argument.substr(1 + name.size());
        if (rest.empty() && i + 1 < arguments.size())
            value = arguments[++i];
        else if (rest.starts_with('='))
            value = rest.substr(1);
    }
    return value;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    // The tail after the last separator is added even when empty, so "wayland;xcb" gives two parts
    // and an empty text gives one empty part.
    parts.push_back(text.substr(start));
    return parts;
}

// The platforms Qt tries when none is named, as it picks them: the Wayland
// session's own first (except on GNOME, where Qt ignores it), X11 always.
std::string SessionPlatforms()
{
    const auto lower = [](std::string text) {
        for (char& c : text)
            c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return text;
    };
    // The desktop names are searched, not compared, because XDG_CURRENT_DESKTOP can be a list such
    // as "ubuntu:GNOME".
    if (Environment("XDG_SESSION_TYPE") == "wayland" &&
        lower(Environment("XDG_CURRENT_DESKTOP")).find("gnome") == std::string::npos &&
        lower(Environment("XDG_SESSION_DESKTOP")).find("gnome") == std::string::npos)
        return "wayland;xcb";
    return "xcb";
}

// Opens and closes a connection to the X server as Qt's plugin would, through
// the same library, loaded only here so the program needs no more than Qt
// does. Without the library there is nothing to tell: Qt gets to try.
bool X11DisplayOpens(const std::string& display)
{
    void* xcb = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return true;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    const auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(::dlsym(xcb, "xcb_disconnect"));
    if (!connect || !hasError || !disconnect)
        return true;
    void* connection = connect(display.c_str(), nullptr);
    // xcb_connect hands back a connection object even when it fails, so the error check has to
    // tell, and the object is disconnected either way.
    const bool opened = hasError(connection) == 0;
    disconnect(connection);
    return opened;
}

// Whether the compositor's socket accepts a connection; name as in
// WAYLAND_DISPLAY, relative to XDG_RUNTIME_DIR unless absolute.
bool WaylandSocketAccepts(std::string name)
{
    if (!Environment("WAYLAND_SOCKET").empty())
        return true; // a connection handed over by the parent
    // front() needs a non-empty name; MissingDisplay passes "wayland-0" in place of an empty one.
    // With XDG_RUNTIME_DIR at /run/user/1000 that becomes /run/user/1000/wayland-0.
    if (name.front() != '/') {
        const std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        name = runtime + '/' + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An equal length is refused too, which leaves room for the terminating zero; copy() writes
    // none and relies on the zeroed address.
    if (name.size() >= sizeof address.sun_path)
        return false;
    name.copy(address.sun_path, name.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return true;
    const bool accepted =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return accepted;
}

// The program as a shell would take it back.
std::string ShellWord(const std::string& word)
{
    if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuv"
                                                "wxyz0123456789_./+-=:,") == std::string::npos)
        return word;
    // Nothing can be escaped within single quotes, so each quote closes them, adds an escaped
    // quote and reopens them: it's becomes 'it'\''s'. An empty word becomes ''.
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + '\'';
}

std::string* failureLine = nullptr;
QtMessageHandler previousHandler = nullptr;

void StopOnFatal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Qt aborts once the handler returns from a fatal message, so the process has to end here.
    // _Exit runs no destructors or atexit handlers, and Qt's own text is dropped in favour of the
    // line.
    if (type == QtFatalMsg && failureLine) {
        std::fprintf(stderr, "%s\n", failureLine->c_str());
        std::_Exit(1);
    }
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

std::string VirtualDisplayAdvice(const std::string& program)
{
    return "to run it without a screen, start it on a virtual X server: xvfb-run " +
           ShellWord(program);
}

std::string MissingDisplay(const std::vector<std::string>& arguments)
{
    std::string platforms = QtOption(arguments, "platform");
    if (platforms.empty())
        platforms = Environment("QT_QPA_PLATFORM");
    const bool named = !platforms.empty();
    if (!named)
        platforms = SessionPlatforms();

    const std::string program = arguments.empty() ? "QuenzCalib" : arguments.front();
    const std::string prefix = "QuenzCalib: ";
    const std::string advice = VirtualDisplayAdvice(program);
    const std::string x11 = [&] {
        const std::string given = QtOption(arguments, "display");
        return given.empty() ? Environment("DISPLAY") : given;
    }();
    const std::string wayland = Environment("WAYLAND_DISPLAY");
    if (!named && x11.empty() && wayland.empty())
        return prefix + "no display: DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are not set; " +
               advice;

    std::vector<std::string> problems;
    for (const std::string& platform : Split(platforms, ';')) {
        const std::string key = platform.substr(0, platform.find(':'));
        if (key == "xcb") {
            if (x11.empty()) {
                problems.push_back("DISPLAY is not set");
            } else if (X11DisplayOpens(x11)) {
                return {};
            } else {
                problems.push_back("the X display \"" + x11 + "\" cannot be opened");
            }
        } else if (key.starts_with("wayland")) {
            // Wayland clients fall back to wayland-0, so an unset variable alone does not rule the
            // platform out.
            if (WaylandSocketAccepts(wayland.empty() ? "wayland-0" : wayland))
                return {};
            problems.push_back(wayland.empty()
                                   ? std::string("WAYLAND_DISPLAY is not set")
                                   : "the Wayland display \"" + wayland + "\" does not answer");
        } else if (!key.empty()) {
            return {}; // offscreen, vnc, eglfs...: Qt's to judge
        }
    }
    std::string said;
    for (const std::string& problem : problems)
        said += (said.empty() ? "" : ", ") + problem;
    // said is empty only when every entry had an empty key, as with ";".
    return prefix + "no usable display: " + (said.empty() ? "no platform named" : said) + "; " +
           advice;
}

PlatformFailureExit::PlatformFailureExit(std::string line)
{
    // The line is in place before the handler that reads it. Both globals hold one value, so only
    // one such object may exist at a time.
    failureLine = new std::string(std::move(line));
    previousHandler = qInstallMessageHandler(StopOnFatal);
}

PlatformFailureExit::~PlatformFailureExit()
{
    // The handler goes out first, so that later messages do not reach StopOnFatal with a deleted
    // line.
    qInstallMessageHandler(previousHandler);
    delete failureLine;
    failureLine = nullptr;
}

} // namespace quenz
