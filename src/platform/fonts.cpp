/*
 * Registers Qt font substitutions so that three Korean family names the program asks for are drawn
 * with Nanum fonts.
 */
#include "platform/fonts.h"

#include <QFont>

namespace rz {

void RegisterFontSubstitutions()
{
    QFont::insertSubstitution(QStringLiteral("바탕"), QStringLiteral("NanumMyeongjo"));
    QFont::insertSubstitution(QStringLiteral("굴림"), QStringLiteral("NanumGothic"));
    QFont::insertSubstitution(QStringLiteral("맑은 고딕"), QStringLiteral("NanumGothic"));
}

} // namespace rz
