/*
 * Words what was read from the configuration file and shows it in a label. showValues builds the
 * whole text with SavedValuesText, keeps it, and displays a copy shortened to the label's width. A
 * missing or unreadable file returns early, so the keys are looked at only in the Read state.
 */
#include "window/SavedValuesLine.h"

#include "platform/gui/QtText.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>

namespace quenz {

namespace {

QString Missing(const QString& keys)
{
    return QStringLiteral("没有%1项").arg(keys);
}

} // namespace

QString SavedValuesText(const SavedValues& saved)
{
    const QString prefix = QStringLiteral("已保存：");
    switch (saved.state) {
    case ReadState::Missing:
        return prefix + QStringLiteral("配置文件config.ini不存在");
    case ReadState::Unreadable:
        return prefix + QStringLiteral("配置文件config.ini无法读取（%1）").arg(QtText(saved.error));
    case ReadState::Read:
        break;
    }
    QString center;
    if (saved.x0 && saved.y0)
        center = QtText(*saved.x0) + u',' + QtText(*saved.y0);
    else if (saved.x0)
        center = Missing(QStringLiteral("y0"));
    else if (saved.y0)
        center = Missing(QStringLiteral("x0"));
    else
        center = Missing(QStringLiteral("x0、y0"));
    // Both parts go in through one arg call, so a %2 inside the saved center stays as it is
    // instead of being replaced by the threshold.
    const QString threshold =
        saved.aivalue ? QtText(*saved.aivalue) : Missing(QStringLiteral("aivalue"));
    // An ideographic space between the two, as the labels above are spaced.
    return prefix + QStringLiteral("中心点 %1\u3000阈值 %2").arg(center, threshold);
}

SavedValuesLine::SavedValuesLine(QWidget* parent) : QLabel(parent)
{
    // Markup in a saved value is shown literally, not interpreted.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void SavedValuesLine::showValues(const SavedValues& saved, const QString& path)
{
    // The text is shortened for the width at this call; a later resize does not redo it.
    fullText_ = SavedValuesText(saved);
    // A value of any length stays on the one line.
    setText(fontMetrics().elidedText(fullText_, Qt::ElideRight, width()));
    setToolTip(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
}

} // namespace quenz
