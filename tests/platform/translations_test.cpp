// Qt's own dialogs speak Korean: the standard buttons of the message boxes and questions.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include "platform/translations.h"

namespace rz {

TEST(Translations, QtStandardButtonsInKorean)
{
    QTranslator* t = InstallKoreanTranslations();
    ASSERT_NE(t, nullptr) << "qtbase_ko.qm not found (Debian qt6-translations-l10n)";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("확인"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("취소"));
    QCoreApplication::removeTranslator(t);
    delete t;
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
}

TEST(Translations, MissingFolderLoadsNothing)
{
    EXPECT_EQ(InstallKoreanTranslations(QStringLiteral("/no/such/folder")), nullptr);
}

} // namespace rz
