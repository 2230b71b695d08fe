#pragma once
// Pictures of the main window's tool buttons (100 x 82 pixels, shown above the caption).
//
// Drawn by the program itself, so that they need no image files and no icon theme: each
// document kind has a picture of its own (a card, a book, a plan, a map ...), and the three
// tool bar tabs that address every kind add a badge for what the button does: a magnifier
// for 검색, a plus for 등록, a pencil for 수정. The other buttons (integrated search, CAD
// viewer, atlas, statistics, kinds, users, settings, support, about, exit) have pictures of
// their own.
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>

namespace rz {

// Size of a tool button picture.
inline constexpr QSize kToolPictureSize{100, 82};

// The picture of a tool button by its component name ("ToolButton17" ...), drawn at the given
// device pixel ratio (transparent background); a null image for a name without a picture.
QImage ToolButtonPicture(const QString& component, qreal dpr = 1.0);
// The icon of a tool button: its picture at ratios 1 and 2 (an empty icon without a picture).
QIcon ToolButtonIcon(const QString& component);

} // namespace rz
