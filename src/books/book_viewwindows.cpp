/*
 * Defines the four book view windows as thin subclasses of TBookView, one per book kind. Each
 * constructor passes its kind and the address of its kind's global pointer to TBookView, then
 * stores itself in that pointer. RegisterBookViewWindows maps each class name to a factory that
 * creates a new window of that class.
 */
#include "books/book_viewwindows.h"

#include "books/bb_view.h"
#include "books/hz_view.h"
#include "books/idn_view.h"
#include "books/tjb_view.h"
#include "core/windowregistry.h"

namespace rz {

// One pointer per kind, holding the window its constructor last created; TBookView also receives
// the pointer's address.
QWidget* idn_view = nullptr;
QWidget* hz_view = nullptr;
QWidget* tjb_view = nullptr;
QWidget* bb_view = nullptr;

Tidn_view::Tidn_view(QWidget* parent) : TBookView(TBookKind::Idn, &idn_view, parent) { idn_view = this; }
Thz_view::Thz_view(QWidget* parent) : TBookView(TBookKind::Hz, &hz_view, parent) { hz_view = this; }
Ttjb_view::Ttjb_view(QWidget* parent) : TBookView(TBookKind::Tjb, &tjb_view, parent) { tjb_view = this; }
Tbb_view::Tbb_view(QWidget* parent) : TBookView(TBookKind::Bb, &bb_view, parent) { bb_view = this; }

void RegisterBookViewWindows()
{
    RegisterWindow(QStringLiteral("Tidn_view"), [] { return new Tidn_view; });
    RegisterWindow(QStringLiteral("Thz_view"), [] { return new Thz_view; });
    RegisterWindow(QStringLiteral("Ttjb_view"), [] { return new Ttjb_view; });
    RegisterWindow(QStringLiteral("Tbb_view"), [] { return new Tbb_view; });
}

} // namespace rz
