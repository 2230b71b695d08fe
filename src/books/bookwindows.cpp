/*
 * Registers one factory per register, classify and kind window under its class name. Each factory
 * hands the new window the address of its global pointer, and the view windows are registered by
 * RegisterBookViewWindows at the end.
 */
#include "books/bookwindows.h"

#include "books/book_viewwindows.h"
#include "books/bookinsert.h"
#include "books/bookselect.h"
#include "books/tjbkind.h"
#include "core/windowregistry.h"

namespace rz {

void RegisterBookWindows()
{
    // Each lambda builds a fresh window only when called, passing the slot the window stores
    // itself in.
    RegisterWindow(QStringLiteral("Tidn_insert"), [] { return new Tidn_insert(&idn_insert); });
    RegisterWindow(QStringLiteral("Thz_insert"), [] { return new Thz_insert(&hz_insert); });
    RegisterWindow(QStringLiteral("Ttjb_insert"), [] { return new Ttjb_insert(&tjb_insert); });
    RegisterWindow(QStringLiteral("Tbb_insert"), [] { return new Tbb_insert(&bb_insert); });
    RegisterWindow(QStringLiteral("Tidn_select"), [] { return new Tidn_select(&idn_select); });
    RegisterWindow(QStringLiteral("Thz_select"), [] { return new Thz_select(&hz_select); });
    RegisterWindow(QStringLiteral("Ttjb_select"), [] { return new Ttjb_select(&tjb_select); });
    RegisterWindow(QStringLiteral("Tbb_select"), [] { return new Tbb_select(&bb_select); });
    RegisterWindow(QStringLiteral("Ttjb_kind"), [] { return new Ttjb_kind(&tjb_kind); });
    RegisterBookViewWindows();
}

} // namespace rz
