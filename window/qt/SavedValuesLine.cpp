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
                                 const QString& shortcut)
{
    fullText_ = QtText(SavedValuesText(saved));
    // A value of any length stays on the one line.
    setText(fontMetrics().elidedText(fullText_, Qt::ElideRight, width()));
    const QString shown = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    setToolTip(QtText(SavedValuesHint(Utf8Text(shown), Utf8Text(shortcut))));
}

} // namespace quenz
