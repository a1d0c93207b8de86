#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace quenz {

// Tells changed() shortly after the file at a path changes, is replaced,
// removed or comes back. It watches the file and its folder through the
// system's change notices; it never opens the file.
class SavedValuesWatcher : public QObject {
public:
    static constexpr int SettleMs = 100; // a save's steps come as one notice

    SavedValuesWatcher(std::function<void()> changed, QObject* parent);

    void watch(const QString& path);
    // Runs from the first notice to changed(); tests watch it fire.
    const QTimer* settleTimer() const { return &settle_; }

private:
    void arm();
    void noticed();

    QFileSystemWatcher watcher_;
    QTimer settle_;
    QString path_;
    std::function<void()> changed_;
};

} // namespace quenz
