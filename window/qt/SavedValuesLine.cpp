#include "window/qt/SavedValuesLine.h"

#include "platform/gui/QtText.h"
#include "window/SavedValuesText.h"

#include <QFontMetrics>
#include <cmath>

namespace quenz {

SavedValuesLine::SavedValuesLine(QWidget* parent) : QLabel(parent)
{
    // A value holding angle brackets would otherwise be read as markup by QLabel.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void SavedValuesLine::showLine(const SavedValuesView& line)
{
    fullText_ = QtText(line.text);
    notes_ = line.notes;
    values_ = line.values;
    showElided();
    setToolTip(QtText(line.hint));
    setAccessibleName(fullText_); // whole, however little of the notes shows
}

void SavedValuesLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    showElided(); // narrowed for a wide readout
}

void SavedValuesLine::showElided()
{
    // The values stay whole, the notes before them give way; values too long
    // for the line themselves still end in an ellipsis on its one line.
    const QFontMetricsF metrics(font());
    const std::string fitted =
        FittedSavedValuesLine(notes_, values_, width(), [&metrics](std::string_view text) {
            return int(std::ceil(metrics.horizontalAdvance(QtText(text))));
        });
    setText(fontMetrics().elidedText(QtText(fitted), Qt::ElideRight, width()));
}

} // namespace quenz
