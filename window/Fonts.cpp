#include "window/Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QString>

namespace quenz {

void RegisterLayoutFont()
{
    // Chinese texts need nothing here: fontconfig falls back to a CJK font.
    for (const char* file :
         {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"}) {
        const QString path = QString::fromLatin1(file);
        if (QFile::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
}

} // namespace quenz
