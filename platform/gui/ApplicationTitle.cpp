#include "platform/gui/ApplicationTitle.h"

namespace quenz {

QString ApplicationTitle(const QString& executablePath)
{
    const QString name = executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
    const QString stem = name.left(name.indexOf(u'.'));
    if (stem.isEmpty())
        return stem;
    // The first character may be a surrogate pair; keep it whole.
    const qsizetype first = stem.at(0).isHighSurrogate() && stem.size() > 1 ? 2 : 1;
    return stem.left(first) + stem.mid(first).toLower();
}

} // namespace quenz
