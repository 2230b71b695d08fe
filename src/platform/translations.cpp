#include "platform/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace rz {

QTranslator* InstallKoreanTranslations(const QString& folder)
{
    const QString dir = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // Owned by the application: it lives as long as the texts it translates.
    auto* qtbase = new QTranslator(QCoreApplication::instance());
    if (!qtbase->load(QStringLiteral("qtbase_ko"), dir)) {
        delete qtbase;
        return nullptr;
    }
    QCoreApplication::installTranslator(qtbase);
    return qtbase;
}

} // namespace rz
