#pragma once

#include <QLocale>

class QTranslator;

namespace quenz {

// Installs Qt's own translations for locale (the file dialog's, the standard
// buttons'), where the system has them; the tool's own texts stay as they
// are. The installed translator, owned by the application, or null when the
// system has none for locale.
QTranslator* InstallQtTranslations(const QLocale& locale);

} // namespace quenz
