// The picture decoder program: decodes the picture file open on its standard
// input, reduced to cover the size its two arguments give (device pixels),
// and writes the reply to its standard output. Exits with 2 when the file is
// no picture. The window starts it with limits and trusts nothing it says.
// Started with --standby instead, it waits for requests on the socket at its
// standard input and decodes each in a process forked from itself. Started
// with --region left top width height, it writes back only those pixels of
// the picture, at its own resolution, with their samples.
#include "pictures/Confinement.h"
#include "pictures/DecoderReply.h"
#include "pictures/PictureDecoder.h"
#include "pictures/StandbyProtocol.h"
#include "platform/PlatformError.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QThreadPool>
#include <QtPlugin>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <malloc.h>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Whether the file on standard input may be a drawing (SVG): XML text, or
// compressed. Anything else the readers decode without fonts.
bool mayBeDrawing()
{
    unsigned char start[64] = {};
    const ssize_t got = ::pread(STDIN_FILENO, start, sizeof start, 0);
    if (got >= 2 && start[0] == 0x1F && start[1] == 0x8B)
        return true;
    for (ssize_t i = 0; i < got; ++i) {
        if (start[i] == '<')
            return true;
        // A byte order mark or blanks may come before the first tag.
        if (!std::isspace(start[i]) && start[i] != 0xEF && start[i] != 0xBB && start[i] != 0xBF)
            return false;
    }
    return false;
}

// The image plugin a picture with this signature needs, if any: Qt reads PNG
// and BMP itself. Qt would otherwise read every plugin's description to
// choose one, a good part of this program's start.
const char* pluginFor(const unsigned char* start, ssize_t got)
{
    const auto is = [&](const char* signature, std::size_t at = 0) {
        const std::size_t length = std::strlen(signature);
        return got >= static_cast<ssize_t>(at + length) &&
               std::memcmp(start + at, signature, length) == 0;
    };
    if (is("\x89PNG\r\n\x1a\n") || is("BM"))
        return "";
    if (is("RIFF") && is("WEBP", 8))
        return "libqwebp.so";
    if (is("GIF8"))
        return "libqgif.so";
    if (got >= 4 && (std::memcmp(start, "II*\0", 4) == 0 || std::memcmp(start, "MM\0*", 4) == 0))
        return "libqtiff.so";
    return nullptr;
}

QByteArray pluginPath(const char* plugin)
{
    return QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath)) + "/imageformats/" +
           plugin;
}

// Offers Qt's readers only the one plugin the picture needs, taken from Qt's
// own plugin folder, as if it were built in. False when that cannot be done.
bool onlyThePluginNeeded()
{
    unsigned char start[12] = {};
    const char* plugin = pluginFor(start, ::pread(STDIN_FILENO, start, sizeof start, 0));
    if (!plugin)
        return false;
    if (*plugin) {
        void* library = ::dlopen(pluginPath(plugin).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        const auto instance =
            reinterpret_cast<QtPluginInstanceFunction>(::dlsym(library, "qt_plugin_instance"));
        const auto metaData = reinterpret_cast<QtPluginMetaDataFunction>(
            ::dlsym(library, "qt_plugin_query_metadata_v2"));
        if (!instance || !metaData)
            return false;
        qRegisterStaticPluginFunction(QStaticPlugin(instance, metaData));
    }
    QCoreApplication::setLibraryPaths({});
    return true;
}

bool threadCanStart()
{
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// What is decoded from the picture and written as the reply: false when the
// picture does not decode (PlatformError) or the reply cannot be written.
using Job = std::function<bool(QIODevice& input)>;

// Decodes the picture on standard input into the reply on standard output
// and ends the process.
[[noreturn]] void decodeStandardInput(const Job& job, char* program)
{
    // Drawings need fonts, hence a GUI application, but never a display; the
    // rest starts faster without one.
    int appArgc = 1;
    char* appArgv[] = {program, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (mayBeDrawing()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(appArgc, appArgv);
    } else {
        app = std::make_unique<QCoreApplication>(appArgc, appArgv);
    }
    QFile input;
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly))
        ::_exit(2);
    const QStringList everyPlugin = QCoreApplication::libraryPaths();
    const bool fewerPlugins = onlyThePluginNeeded();
    int status = 2;
    // Qt splits a large picture's conversion and scaling over its global
    // thread pool, unless the caller is one of that pool's threads. A thread
    // it starts once the picture fills the address space fails to start, and
    // the conversion waits for its share for ever. So all of the decode runs
    // on the pool's one thread, started now, while the space is free.
    static_assert(QT_VERSION < QT_VERSION_CHECK(6, 6, 0),
                  "newer Qt splits image work over a pool of its own: run the decode there");
    const auto decode = [&] {
        bool written = false;
        try {
            written = job(input);
        } catch (const quenz::PlatformError&) {
            // With every reader, as in the window, before calling it no picture.
            if (fewerPlugins) {
                QCoreApplication::setLibraryPaths(everyPlugin);
                try {
                    written = job(input);
                } catch (const quenz::PlatformError&) {
                }
            }
        }
        status = written ? 0 : 2;
    };
    // Qt does not tell when its thread fails to start, and would wait for it
    // for ever: under limits too tight for any thread, the decode stays here,
    // where the limits refuse the picture before anything is split.
    if (threadCanStart()) {
        QThreadPool& pool = *QThreadPool::globalInstance();
        pool.setMaxThreadCount(1);
        pool.start(decode);
        pool.waitForDone();
    } else {
        decode();
    }
    // The reply is out and nothing else is kept: tearing Qt down would only
    // keep the window waiting.
    ::_exit(status);
}

Job pictureJob(QSize minCover)
{
    return [minCover](QIODevice& input) {
        return quenz::WriteDecoderReply(STDOUT_FILENO, quenz::DecodePicture(input, minCover));
    };
}

Job regionJob(QRect region)
{
    return [region](QIODevice& input) {
        return quenz::WriteRegionReply(STDOUT_FILENO, region,
                                       quenz::DecodePictureRegion(input, region));
    };
}

// One request from the window, with the picture's and the reply's descriptors.
bool receive(quenz::standby::Request& request, int& picture, int& reply)
{
    iovec data{&request, sizeof request};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got = 0;
    do {
        got = ::recvmsg(STDIN_FILENO, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    const cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (got != ssize_t(sizeof request) || header == nullptr || header->cmsg_type != SCM_RIGHTS ||
        header->cmsg_len != CMSG_LEN(2 * sizeof(int))) {
        return false;
    }
    int fds[2];
    std::memcpy(fds, CMSG_DATA(header), sizeof fds);
    picture = fds[0];
    reply = fds[1];
    return true;
}

void answer(quenz::standby::Answer::Kind kind, int value)
{
    const quenz::standby::Answer message{kind, value};
    ::send(STDIN_FILENO, &message, sizeof message, MSG_NOSIGNAL);
}

// Waits for requests until the window closes its end. The libraries are
// loaded once, here; each picture gets a fresh process with the window's
// limits, in a group of its own, as a helper started for it would.
[[noreturn]] void standBy(char* program)
{
    // The plugins' libraries too, so a forked decoder finds them loaded.
    for (const char* plugin : {"libqwebp.so", "libqtiff.so", "libqgif.so"})
        ::dlopen(pluginPath(plugin).constData(), RTLD_NOW | RTLD_LOCAL);
    const pid_t self = ::getpid();
    for (;;) {
        quenz::standby::Request request;
        int picture = -1;
        int reply = -1;
        if (!receive(request, picture, reply))
            ::_exit(0);
        const quenz::DecodeLimits limits{request.addressSpaceBytes, request.cpuSeconds};
        const pid_t decoder = ::fork();
        if (decoder == 0) {
            if (!quenz::ConfineDecodingChild(self, limits) || ::dup2(picture, STDIN_FILENO) < 0 ||
                ::dup2(reply, STDOUT_FILENO) < 0) {
                ::_exit(2);
            }
            ::close(picture);
            ::close(reply);
            decodeStandardInput(pictureJob(QSize(request.width, request.height)), program);
        }
        ::close(picture);
        ::close(reply);
        if (decoder < 0) {
            answer(quenz::standby::Answer::Ended, -1);
            continue;
        }
        ::setpgid(decoder, decoder); // before the window may signal the group
        answer(quenz::standby::Answer::Started, decoder);
        // Ended but not yet reaped, its group cannot be reused: end whatever
        // it left behind first.
        siginfo_t ended{};
        while (::waitid(P_PID, id_t(decoder), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        ::kill(-decoder, SIGKILL);
        int status = 0;
        while (::waitpid(decoder, &status, 0) < 0 && errno == EINTR) {
        }
        answer(quenz::standby::Answer::Ended, status);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // One malloc arena for all threads: each of Qt's painting threads would
    // otherwise reserve one of 64 MiB against the address-space limit; a few
    // use it up, the next thread cannot start, and the fill waiting for it
    // never ends.
    ::mallopt(M_ARENA_MAX, 1);
    if (argc == 2 && std::strcmp(argv[1], quenz::standby::kArgument) == 0)
        standBy(argv[0]);
    if (argc == 6 && std::strcmp(argv[1], quenz::kRegionArgument) == 0) {
        const QRect region(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                           std::atoi(argv[5]));
        if (region.isEmpty())
            return 2;
        decodeStandardInput(regionJob(region), argv[0]);
    }
    if (argc != 3)
        return 2;
    decodeStandardInput(pictureJob(QSize(std::atoi(argv[1]), std::atoi(argv[2]))), argv[0]);
}
