// The picture decoder program: decodes the picture file open on its standard
// input, reduced to cover the size its two arguments give (device pixels),
// and writes the reply to its standard output. Exits with 2 when the file is
// no picture. The window starts it with limits and trusts nothing it says.
#include "pictures/DecoderReply.h"
#include "pictures/PictureDecoder.h"
#include "platform/PlatformError.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QtPlugin>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <optional>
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

// Offers Qt's readers only the one plugin the picture needs, taken from Qt's
// own plugin folder, as if it were built in. False when that cannot be done.
bool onlyThePluginNeeded()
{
    unsigned char start[12] = {};
    const char* plugin = pluginFor(start, ::pread(STDIN_FILENO, start, sizeof start, 0));
    if (!plugin)
        return false;
    if (*plugin) {
        const QByteArray path = QFile::encodeName(QLibraryInfo::path(QLibraryInfo::PluginsPath)) +
                                "/imageformats/" + plugin;
        void* library = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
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

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    const QSize minCover(std::atoi(argv[1]), std::atoi(argv[2]));
    // Drawings need fonts, hence a GUI application, but never a display; the
    // rest starts faster without one.
    int appArgc = 1;
    std::unique_ptr<QCoreApplication> app;
    if (mayBeDrawing()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(appArgc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(appArgc, argv);
    }
    QFile input;
    if (!input.open(STDIN_FILENO, QIODevice::ReadOnly))
        return 2;
    const QStringList everyPlugin = QCoreApplication::libraryPaths();
    const bool fewerPlugins = onlyThePluginNeeded();
    std::optional<quenz::Picture> picture;
    try {
        picture = quenz::DecodePicture(input, minCover);
    } catch (const quenz::PlatformError&) {
        // With every reader, as in the window, before calling it no picture.
        if (fewerPlugins) {
            QCoreApplication::setLibraryPaths(everyPlugin);
            try {
                picture = quenz::DecodePicture(input, minCover);
            } catch (const quenz::PlatformError&) {
            }
        }
    }
    const int status = picture && quenz::WriteDecoderReply(STDOUT_FILENO, *picture) ? 0 : 2;
    // The reply is out and nothing else is kept: tearing Qt down would only
    // keep the window waiting.
    ::_exit(status);
}
