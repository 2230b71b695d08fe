#include "books/bookwindows.h"

#include "books/book_viewwindows.h"
#include "books/bookinsert.h"
#include "books/tjbkind.h"
#include "core/windowregistry.h"

namespace rz {

void RegisterBookWindows()
{
    RegisterWindow(QStringLiteral("Tidn_insert"), [] { return new Tidn_insert(&idn_insert); });
    RegisterWindow(QStringLiteral("Thz_insert"), [] { return new Thz_insert(&hz_insert); });
    RegisterWindow(QStringLiteral("Ttjb_insert"), [] { return new Ttjb_insert(&tjb_insert); });
    RegisterWindow(QStringLiteral("Tbb_insert"), [] { return new Tbb_insert(&bb_insert); });
    RegisterWindow(QStringLiteral("Ttjb_kind"), [] { return new Ttjb_kind(&tjb_kind); });
    RegisterBookViewWindows();
}

} // namespace rz
