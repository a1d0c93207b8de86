#pragma once

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace quenz {

// Told when the file holds no line for a value asked for; %1 is the key, or
// keys joined by ",".
inline const QString kSavedValueMissingMessage = QStringLiteral("配置文件config.ini中没有找到%1项");

// How far a read of the configuration file got.
enum class ReadState {
    Read,       // the file was read; values holds what each key's line says
    Missing,    // nothing at the path
    Unreadable, // something is there but it cannot be read as a text file
};

struct KeyReading {
    ReadState state = ReadState::Missing;
    // One entry per key asked for, in that order; empty where no line holds it.
    std::vector<std::optional<QString>> values;
    // The platform's reason when the file is unreadable, for display.
    QString error;
};

// The values the file holds now for the keys, found by the updater's own key
// rule and read in the file's own encoding (charset: the locale's character
// set for a file without a byte-order mark; empty for the process locale's).
// The first line holding a key gives its value, blanks around it removed.
// The read takes no lease or lock and changes nothing, not even the access
// time where the file is ours, so the consuming program never notices it.
KeyReading ReadKeys(const std::filesystem::path& path, std::span<const QString> keys,
                    const QByteArray& charset = {});

// What the file holds for the three keys the tool writes.
struct SavedValues {
    ReadState state = ReadState::Missing;
    std::optional<QString> x0;
    std::optional<QString> y0;
    std::optional<QString> aivalue;
    QString error;
};

SavedValues ReadSavedValues(const std::filesystem::path& path, const QByteArray& charset = {});

} // namespace quenz
