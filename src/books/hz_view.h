#pragma once
// Thz_view "환지계획서 조회": the book view frame on the replotting plans: certified copies of a page or a page range, with the fee and the print log.
#include "books/book_view.h"

namespace rz {

class Thz_view : public TBookView {
public:
    explicit Thz_view(QWidget* parent = nullptr);
};

extern QWidget* hz_view;

} // namespace rz
