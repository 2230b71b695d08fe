#pragma once
// Tidn_view "이동결의서 조회": the book view frame on the land-movement resolutions.
#include "books/book_view.h"

namespace rz {

class Tidn_view : public TBookView {
public:
    explicit Tidn_view(QWidget* parent = nullptr);
};

extern QWidget* idn_view;

} // namespace rz
