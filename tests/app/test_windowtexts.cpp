// The program links every window into one binary, as this test program does: each window
// family keeps its own texts although their constants share one namespace.
#include <QLineEdit>
#include <gtest/gtest.h>

#include "books/bookcommon.h"
#include "platform/dialogs.h"
#include "sheets/mapfile.h"
#include "sheets/maplots.h"

namespace rz {

TEST(WindowTexts, MapAndBookWindowsEachRefuseAYearWithTheirOwnMessage)
{
    std::vector<TMapLotRow> lots(1);
    for (TMapKind kind : {TMapKind::Ck, TMapKind::Wd})
        for (const char* year : {"201", "999", "0999", "0000", "9999"})
            EXPECT_EQ(CheckMapRegistration(MapKindInfo(kind), true, lots, QString::fromLatin1(year)).message,
                      QStringLiteral("도면 연도의 형식이 잘못 입력되었습니다! 확인하십시오."))
                << MapKindInfo(kind).section.toStdString() << " " << year;

    ScriptedDialogs dlg;
    Dialogs* before = &dialogs();
    setDialogs(&dlg);
    QLineEdit year;
    year.setText(QStringLiteral("201"));
    EXPECT_FALSE(CheckYearField(&year));
    setDialogs(before);
    ASSERT_EQ(dlg.messages.size(), 1);
    EXPECT_EQ(dlg.messages[0], QStringLiteral("잘못된 연도 형식입니다! 확인하십시오."));
}

} // namespace rz
