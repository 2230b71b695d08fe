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
    EXPECT_EQ(CheckMapRegistration(MapKindInfo(TMapKind::Ck), true, lots, "201").message,
              QStringLiteral("도면 연도의 형식이 잘못 입력되었습니다! 확인하십시오."));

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
