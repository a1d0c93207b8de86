#pragma once

#include <QWidget>
#include <filesystem>
#include <optional>

namespace quenz {

// Shows Qt's open-file dialog owned by owner, starting in startDir: the
// chosen name, or nothing when the user cancelled. Qt's dialog knows names
// only as text: a folder or file whose name is no UTF-8 cannot be started in
// or chosen through it.
std::optional<std::filesystem::path> ShowOpenFileDialog(QWidget* owner,
                                                        const std::filesystem::path& startDir);

} // namespace quenz
