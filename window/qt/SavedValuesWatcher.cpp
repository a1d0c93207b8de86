#include "window/qt/SavedValuesWatcher.h"

#include <QDir>
#include <QFileInfo>

namespace quenz {

SavedValuesWatcher::SavedValuesWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed))
{
    settle_.setSingleShot(true);
    settle_.setInterval(SettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] {
        arm(); // a replaced file is a new one to watch
        changed_();
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { noticed(); });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { noticed(); });
}

void SavedValuesWatcher::watch(const QString& path)
{
    path_ = QFileInfo(path).absoluteFilePath();
    arm();
}

void SavedValuesWatcher::noticed()
{
    if (!settle_.isActive())
        settle_.start();
}

void SavedValuesWatcher::arm()
{
    // A file replaced under its name is another file: watch it afresh. The
    // folder's watch stays, so no notice falls between.
    if (const QStringList files = watcher_.files(); !files.isEmpty())
        watcher_.removePaths(files);
    const QFileInfo file(path_);
    const QString folder = file.absolutePath();
    if (!watcher_.directories().contains(folder) && file.dir().exists()) {
        const QStringList others = watcher_.directories();
        if (!others.isEmpty())
            watcher_.removePaths(others);
        watcher_.addPath(folder);
    }
    if (file.exists())
        watcher_.addPath(path_);
}

} // namespace quenz
