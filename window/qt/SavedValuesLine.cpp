#include "window/qt/SavedValuesLine.h"

#include "platform/gui/QtText.h"
#include "window/SavedValuesText.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>

namespace quenz {

SavedValuesLine::SavedValuesLine(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void SavedValuesLine::showValues(const SavedValues& saved, const QString& path,
                                 const QString& shortcut, std::span<const std::string> notes)
{
    fullText_ = QtText(SavedValuesText(saved, notes));
    showElided();
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    setToolTip(QtText(SavedValuesHint(saved, Utf8Text(shown), Utf8Text(shortcut), notes)));
}

void SavedValuesLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showElided(); // narrowed for a wide readout
}

void SavedValuesLine::showElided()
{
    // A value of any length stays on the one line.
    setText(fontMetrics().elidedText(fullText_, Qt::ElideRight, width()));
}

} // namespace quenz
