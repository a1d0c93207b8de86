#include "window/qt/OpenFileDialog.h"

#include "platform/NativePath.h"
#include "platform/gui/QtText.h"

#include <QFileDialog>

namespace quenz {

std::filesystem::path TrimControlAndBlank(const std::filesystem::path& name)
{
    const std::string& text = name.native();
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    return text.substr(begin, end - begin);
}

std::optional<std::filesystem::path> ShowOpenFileDialog(QWidget* owner,
                                                        const std::filesystem::path& startDir)
{
    QFileDialog dialog(owner, QString(), QtText(ShownPath(startDir)));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return PathFromQt(dialog.selectedFiles().constFirst());
}

} // namespace quenz
