#include "window/qt/SavedValuesLine.h"

#include <QFontMetrics>

namespace quenz {

SavedValuesLine::SavedValuesLine(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void SavedValuesLine::showLine(const QString& text, const QString& hint)
{
    fullText_ = text;
    showElided();
    setToolTip(hint);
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
