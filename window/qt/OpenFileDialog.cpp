/*
 * Runs a modal file dialog and converts between native paths and Qt's text on the way in and out.
 */
#include "window/qt/OpenFileDialog.h"

#include "platform/NativePath.h"
#include "platform/gui/QtText.h"

#include <QFileDialog>

namespace quenz {

std::optional<std::filesystem::path> ShowOpenFileDialog(QWidget* owner,
                                                        const std::filesystem::path& startDir)
{
    QFileDialog dialog(owner, QString(), QtText(ShownPath(startDir)));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    // An accepted dialog with an empty selection counts as cancelled, which also keeps
    // constFirst() from being called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return PathFromQt(dialog.selectedFiles().constFirst());
}

} // namespace quenz
