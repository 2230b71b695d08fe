#pragma once
// Qt's own texts (the buttons of message boxes, the printer set-up, file dialogs and print
// preview) in Korean, beside the windows' own Korean captions.
#include <QString>

class QTranslator;

namespace rz {

// Installs Qt's Korean translation (qtbase_ko from Qt's translations folder, or `folder` when
// given) on the application. Call once after the QApplication exists. Returns the installed
// translator (owned by the application), or nullptr when no translation could be loaded (the
// dialogs then speak English).
QTranslator* InstallKoreanTranslations(const QString& folder = QString());

} // namespace rz
