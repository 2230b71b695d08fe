#pragma once
// Ttjb_view "특별조치법보증서류 조회": the book view frame on the special-act guarantee documents.
#include "books/book_view.h"

namespace rz {

class Ttjb_view : public TBookView {
public:
    explicit Ttjb_view(QWidget* parent = nullptr);
};

extern QWidget* tjb_view;

} // namespace rz
