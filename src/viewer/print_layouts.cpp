/*
 * Builds printable A4 pages from one picture plus framed boxes and text labels, and draws them on
 * a printer, a paged device or an image. Each TQuickRep owns its controls; each control keeps a
 * layout-pixel rectangle and a separately given millimetre one, relative to the band. Paint turns
 * millimetre rectangles into device units with the dpi it is given. TCertifiedLayout places fixed
 * boxes and captions for a landscape or a portrait page, and SetDecorations then disables some of
 * them or fills the placeholder captions. Free functions choose a layout from the picture's shape,
 * fit a picture into a box and cut an A4-sized piece around a clicked point.
 */
#include "viewer/print_layouts.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <QtMath>

#include <cmath>

#include "platform/errors.h"
#include "platform/fonts.h"
#include "viewer/imageloader.h"

namespace rz {

namespace {

// The layouts name the font "바탕"; make it resolve to the Nanum fonts (once).
void ensureFontSubstitutions()
{
    // The flag keeps later layout constructions from registering the substitutions again.
    static bool done = false;
    if (!done) {
        done = true;
        RegisterFontSubstitutions();
    }
}

// Each coordinate is scaled by kMmPerLayoutPx, so the result is relative to the same corner as the
// pixel rectangle.
QRectF pxToMm(const QRect& px)
{
    return QRectF(px.x() * kMmPerLayoutPx, px.y() * kMmPerLayoutPx, px.width() * kMmPerLayoutPx,
                  px.height() * kMmPerLayoutPx);
}

// Device rectangle of a millimetre rectangle given relative to the paper corner.
QRectF mmToDevice(const QRectF& mm, double dpiX, double dpiY)
{
    // There are 25.4 mm to an inch: at 300 dpi one millimetre is about 11.81 device units, so x =
    // 10 mm lands at 118.1.
    const double sx = dpiX / 25.4, sy = dpiY / 25.4;
    return QRectF(mm.x() * sx, mm.y() * sy, mm.width() * sx, mm.height() * sy);
}

} // namespace

// ---- TQRImage ----

void TQRImage::LoadFromFile(const QString& path)
{
    QString error;
    QImage img = LoadImageFile(path, &error);
    // A null picture signals failure. The loader's own text is preferred, and a message naming the
    // path is used when it gave none. Picture keeps its old value when this throws.
    if (img.isNull())
        throw Error(error.isEmpty() ? QStringLiteral("\"%1\" 파일을 열 수 없습니다.").arg(path) : error);
    Picture = img;
}

QRectF TQRImage::Mm() const { return pxToMm(Px); }

// ---- TQuickRep ----

TQuickRep::TQuickRep(TLayoutKind kind) : kind_(kind)
{
    ensureFontSubstitutions();
    // The picture starts out covering the whole band in band coordinates, from 0,0, whereas
    // QRBand1Px itself starts at 4,4.
    QRImage1.Px = QRect(QPoint(0, 0), QRBand1Px().size());
}

// These are A4 sizes in millimetres, with width and height swapped for landscape.
QSizeF TQuickRep::PaperMm() const { return Landscape() ? QSizeF(297, 210) : QSizeF(210, 297); }

QRect TQuickRep::QRBand1Px() const
{
    return Landscape() ? QRect(4, 4, 1115, 786) : QRect(4, 4, 786, 1115);
}

QRectF TQuickRep::QRBand1Mm() const
{
    return Landscape() ? QRectF(kPageMarginMm, kPageMarginMm, 295.0, 208.0)
                       : QRectF(kPageMarginMm, kPageMarginMm, 208.0, 295.0);
}

// This is a linear search in creation order. With duplicate names the first control added is
// returned, and nullptr when no name matches.
TQRControl* TQuickRep::Control(const QString& name)
{
    for (TQRControl* c : controls_)
        if (c->Name == name)
            return c;
    return nullptr;
}

TQRControl* TQuickRep::addShape(const QString& name, QRect px, QRectF mm)
{
    // owned_ keeps the control alive while controls_ holds the same pointer. Creation order is
    // also the drawing order among shapes and among labels.
    auto c = std::make_unique<TQRControl>();
    c->Name = name;
    c->ControlKind = TQRControl::Shape;
    c->Px = px;
    c->Mm = mm;
    controls_.append(c.get());
    owned_.push_back(std::move(c));
    return controls_.last();
}

TQRControl* TQuickRep::addLabel(const QString& name, QRect px, QRectF mm, double pt,
                                Qt::Alignment align, const QString& caption, bool placeholder,
                                bool bold)
{
    auto c = std::make_unique<TQRControl>();
    c->Name = name;
    c->ControlKind = TQRControl::Label;
    c->Px = px;
    c->Mm = mm;
    c->PointSize = pt;
    c->Alignment = align;
    c->Caption = caption;
    c->Placeholder = placeholder;
    c->Bold = bold;
    controls_.append(c.get());
    owned_.push_back(std::move(c));
    return controls_.last();
}

void TQuickRep::SetupPrinter(QPrinter& printer) const
{
    // Full page with zero margins puts device 0,0 at the paper's corner, which Paint's millimetre
    // mapping relies on.
    printer.setFullPage(true);
    QPageLayout layout(QPageSize(QPageSize::A4),
                       Landscape() ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    layout.setMode(QPageLayout::FullPageMode);
    printer.setPageLayout(layout);
    printer.setCopyCount(1);
    printer.setDuplex(QPrinter::DuplexNone);
    // Any other ColorOption value leaves the printer's colour mode as it was.
    if (ColorOption == coColor)
        printer.setColorMode(QPrinter::Color);
    else if (ColorOption == coMonochrome)
        printer.setColorMode(QPrinter::GrayScale);
    // A PrintQuality of zero or less keeps the printer's own resolution.
    if (PrintQuality > 0)
        printer.setResolution(PrintQuality);
}

void TQuickRep::Paint(QPainter& painter, double dpiX, double dpiY) const
{
    // The outer save and restore return the caller's painter to its state before the pens,
    // brushes, fonts and clips set below.
    painter.save();
    const QRectF band = QRBand1Mm();
    // Controls and the picture are stored relative to the band, so their rectangles are shifted by
    // the band's top-left before scaling.
    auto onPage = [&](const QRectF& rel) {
        return mmToDevice(rel.translated(band.topLeft()), dpiX, dpiY);
    };

    // The band: white and opaque.
    painter.fillRect(mmToDevice(band, dpiX, dpiY), Qt::white);

    // The picture.
    if (QRImage1.Enabled && !QRImage1.Picture.isNull()) {
        const QRectF box = onPage(QRImage1.Mm());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Stretch scales the whole picture to fill the box, without keeping its aspect ratio.
        if (QRImage1.Stretch) {
            painter.drawImage(box, QRImage1.Picture);
        } else {
            // One picture pixel per layout pixel, centred in the box and cut at its edges.
            const QSizeF size(QRImage1.Picture.width() * kMmPerLayoutPx * dpiX / 25.4,
                              QRImage1.Picture.height() * kMmPerLayoutPx * dpiY / 25.4);
            QRectF target(QPointF(0, 0), size);
            target.moveCenter(box.center());
            painter.setClipRect(box);
            painter.drawImage(target, QRImage1.Picture);
        }
        painter.restore();
    }

    // Shapes, then labels.
    const double penWidth = 3 * kMmPerLayoutPx * dpiX / 25.4;
    // All shapes are drawn before any label, so a label's white fill covers frame lines that run
    // under its box.
    for (const TQRControl* c : controls_) {
        if (!c->Enabled || c->ControlKind != TQRControl::Shape)
            continue;
        QPen pen(Qt::black);
        // The width is three layout pixels converted with the horizontal dpi only. MiterJoin keeps
        // frame corners square.
        pen.setWidthF(penWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(onPage(c->Mm));
    }
    for (const TQRControl* c : controls_) {
        // A label still marked as a placeholder is not painted, so its name used as caption does
        // not reach the page.
        if (!c->Enabled || c->ControlKind != TQRControl::Label || c->Placeholder)
            continue;
        const QRectF r = onPage(c->Mm);
        // The white fill blanks the picture or lines beneath the label's box before the text is
        // drawn.
        painter.fillRect(r, Qt::white);
        QFont font(c->FontFamily);
        font.setPointSizeF(c->PointSize);
        font.setBold(c->Bold);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.save();
        // Clipping stops wrapped text that overflows the box from spilling onto its neighbours.
        // The inner restore drops the clip before the next label.
        painter.setClipRect(r);
        painter.drawText(r, int(c->Alignment | Qt::AlignTop | Qt::TextWordWrap), c->Caption);
        painter.restore();
    }
    painter.restore();
}

bool TQuickRep::Print(QPrinter& printer) const
{
    SetupPrinter(printer);
    QPainter painter;
    // If begin fails nothing is painted and false is returned.
    if (!painter.begin(&printer))
        return false;
    // Paint needs the same logical dpi that the painter's coordinates use on this printer.
    Paint(painter, printer.logicalDpiX(), printer.logicalDpiY());
    const bool ended = painter.end();
    // A printer left in the error state counts as failure even when end succeeded.
    return ended && printer.printerState() != QPrinter::Error;
}

bool TQuickRep::PaintOn(QPagedPaintDevice& device) const
{
    // These settings give the same A4 size, orientation and zero margins as SetupPrinter, so
    // Paint's coordinates mean the same on both devices.
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(Landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    Paint(painter, device.logicalDpiX(), device.logicalDpiY());
    return painter.end();
}

QImage TQuickRep::RenderImage(double dpi) const
{
    const QSizeF mm = PaperMm();
    // At 300 dpi a portrait page is 210 * 300 / 25.4 = 2480.3, rounded to 2480, by 297 * 300 /
    // 25.4 = 3507.9, rounded to 3508 pixels.
    QImage img(qRound(mm.width() * dpi / 25.4), qRound(mm.height() * dpi / 25.4),
               QImage::Format_ARGB32);
    // Dividing by 0.0254 converts dots per inch to dots per metre: 300 dpi gives 11811.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    // The whole image is filled first because Paint fills only the band, and a freshly constructed
    // QImage holds uninitialised pixels.
    img.fill(Qt::white);
    QPainter painter(&img);
    Paint(painter, dpi, dpi);
    painter.end();
    return img;
}

// ---- The four layouts ----

Tprint_w::Tprint_w() : TQuickRep(TLayoutKind::print_w) {}
Tprint_h::Tprint_h() : TQuickRep(TLayoutKind::print_h) {}

TCertifiedLayout::TCertifiedLayout(TLayoutKind kind) : TQuickRep(kind)
{
    // print_lw takes the first set of rectangles; any other kind takes the second.
    const bool w = kind == TLayoutKind::print_lw;
    const Qt::Alignment L = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;
    if (w) {
        // The picture box sits 3 layout pixels inside QRShape1 on the left, top and right (22 + 3
        // = 25, 22 + 1071 = 25 + 1065 + 3).
        QRImage1.Px = QRect(25, 25, 1065, 659);
        // Paint draws shapes and labels from the millimetre rectangle only, so changing a pixel
        // rectangle alone does not move anything on paper.
        QRShape1 = addShape("QRShape1", {22, 22, 1071, 666}, {5.8, 5.8, 283.4, 176.2});
        QRShape2 = addShape("QRShape2", {22, 688, 70, 38}, {5.8, 182.0, 18.5, 10.1});
        QRShape3 = addShape("QRShape3", {22, 726, 70, 38}, {5.8, 192.1, 18.5, 10.1});
        QRShape4 = addShape("QRShape4", {92, 688, 159, 38}, {24.3, 182.0, 42.1, 10.1});
        QRShape5 = addShape("QRShape5", {92, 726, 159, 38}, {24.3, 192.1, 42.1, 10.1});
        QRShape6 = addShape("QRShape6", {251, 688, 842, 76}, {66.4, 182.0, 222.8, 20.1});
        Label1 = addLabel("Label1", {258, 695, 827, 18}, {68.3, 183.9, 218.8, 4.8}, 13, L,
                          kCertifiedStatement, false);
        // Placeholder labels carry their own name as caption until SetDecorations fills them.
        DTLabel = addLabel("DTLabel", {629, 712, 190, 18}, {166.4, 188.4, 50.3, 4.8}, 13, R,
                           "DTLabel", true);
        Label2 = addLabel("Label2", {258, 733, 593, 24}, {68.3, 193.9, 156.9, 6.3}, 17, R,
                          "Label2", true, true);
        QRLabel1 = addLabel("QRLabel1", {26, 698, 62, 18}, {6.9, 184.7, 16.4, 4.8}, 13, C,
                            QStringLiteral("담당자"), false);
        QRLabel2 = addLabel("QRLabel2", {26, 735, 62, 18}, {6.9, 194.5, 16.4, 4.8}, 13, C,
                            QStringLiteral("연락처"), false);
        q_name = addLabel("q_name", {96, 698, 151, 18}, {25.4, 184.7, 40.0, 4.8}, 13, C,
                          "q_name", true);
        q_tel = addLabel("q_tel", {96, 735, 151, 18}, {25.4, 194.5, 40.0, 4.8}, 13, C, "q_tel",
                         true);
    } else {
        QRImage1.Px = QRect(25, 25, 736, 986);
        QRShape1 = addShape("QRShape1", {22, 22, 742, 992}, {5.8, 5.8, 196.3, 262.5});
        QRShape2 = addShape("QRShape2", {22, 1014, 70, 40}, {5.8, 268.3, 18.5, 10.6});
        QRShape3 = addShape("QRShape3", {22, 1054, 70, 40}, {5.8, 278.9, 18.5, 10.6});
        QRShape4 = addShape("QRShape4", {92, 1014, 159, 40}, {24.3, 268.3, 42.1, 10.6});
        QRShape5 = addShape("QRShape5", {92, 1054, 159, 40}, {24.3, 278.9, 42.1, 10.6});
        QRShape6 = addShape("QRShape6", {251, 1014, 513, 80}, {66.4, 268.3, 135.7, 21.2});
        Label1 = addLabel("Label1", {257, 1020, 501, 18}, {68.0, 269.9, 132.6, 4.8}, 13, L,
                          kCertifiedStatement, false);
        DTLabel = addLabel("DTLabel", {512, 1041, 208, 20}, {135.5, 275.4, 55.0, 5.3}, 14, R,
                           "DTLabel", true);
        Label2 = addLabel("Label2", {259, 1065, 490, 24}, {68.5, 281.8, 129.6, 6.3}, 17, R,
                          "Label2", true, true);
        QRLabel1 = addLabel("QRLabel1", {26, 1025, 62, 18}, {6.9, 271.2, 16.4, 4.8}, 13, C,
                            QStringLiteral("담당자"), false);
        QRLabel2 = addLabel("QRLabel2", {26, 1065, 62, 18}, {6.9, 281.8, 16.4, 4.8}, 13, C,
                            QStringLiteral("연락처"), false);
        q_name = addLabel("q_name", {96, 1025, 151, 18}, {25.4, 271.2, 40.0, 4.8}, 13, C,
                          "q_name", true);
        q_tel = addLabel("q_tel", {96, 1065, 151, 18}, {25.4, 281.8, 40.0, 4.8}, 13, C, "q_tel",
                         true);
    }
}

void TCertifiedLayout::SetDecorations(bool labelck, bool frame, const QString& date,
                                      const QString& issuer, const QString& name,
                                      const QString& tel)
{
    // Without labels every control is disabled and the picture box grows to the band's pixel
    // rectangle. That rectangle keeps its 4,4 origin, unlike the constructor's 0,0.
    if (!labelck) {
        for (TQRControl* c : Controls())
            c->Enabled = false;
        QRImage1.Px = QRBand1Px();
        return;
    }
    DTLabel->SetCaption(date);
    Label2->SetCaption(issuer);
    // With a frame, the name and phone captions are filled and every box stays enabled.
    if (frame) {
        q_name->SetCaption(name);
        q_tel->SetCaption(tel);
        return;
    }
    // Without a frame only Label1, DTLabel and Label2 stay, so the statement, date and issuer show
    // without the boxes around them.
    for (TQRControl* c : {QRShape1, QRShape2, QRShape3, QRShape4, QRShape5, QRShape6, QRLabel1,
                          QRLabel2, q_name, q_tel})
        c->Enabled = false;
}

Tprint_lw::Tprint_lw() : TCertifiedLayout(TLayoutKind::print_lw) {}
Tprint_lh::Tprint_lh() : TCertifiedLayout(TLayoutKind::print_lh) {}

// ---- Rules ----

bool IsLandscapePicture(const QSize& picture) { return picture.width() > picture.height(); }

std::unique_ptr<TQuickRep> NewPicturePage(const QSize& picture)
{
    // A square picture counts as portrait, because the width must be strictly greater than the
    // height.
    if (IsLandscapePicture(picture))
        return std::make_unique<Tprint_w>();
    return std::make_unique<Tprint_h>();
}

std::unique_ptr<TCertifiedLayout> NewCertifiedPage(const QSize& picture)
{
    if (IsLandscapePicture(picture))
        return std::make_unique<Tprint_lw>();
    return std::make_unique<Tprint_lh>();
}

QRect FitPictureBox(const QRect& box, const QSize& picture)
{
    // The 64-bit values keep products such as H * BW from overflowing int.
    const qint64 BW = box.width(), BH = box.height();
    const qint64 W = picture.width(), H = picture.height();
    QRect r = box;
    // A picture with no size returns the box unchanged, which also keeps W and H out of the
    // divisions below.
    if (W <= 0 || H <= 0)
        return r;
    qint64 NW = BW, NH = BH;
    // For a wider picture the height follows the box width. If that is too tall, the width follows
    // the box height and the box is centred horizontally only, with the top kept. For box 1065 x
    // 659 and picture 2000 x 1500, NH = 798 > 659, so NW = 659 * 1065 / 798 = 879 and left moves
    // by (1065 - 879) / 2 = 93.
    if (BW < W) {
        NH = H * BW / W;
        if (BH < NH) {
            NW = BH * BW / NH;
            NH = BH;
            r.moveLeft(r.left() + int((BW - NW) / 2));
        }
        r.setWidth(int(NW));
        r.setHeight(int(NH));
    } else if (W < BW && BH < H) {
        NW = BH * W / H;
        r.moveLeft(r.left() + int((BW - NW) / 2));
        r.setWidth(int(NW));
        r.setHeight(int(NH));
    }
    return r;
}

bool IsDrawingKind(const QString& kindName)
{
    return kindName.endsWith(QStringLiteral("도")) || kindName.endsWith(QStringLiteral("도면"));
}

bool StretchForKind(const QString& kindName, bool psizeNot0)
{
    // Pictures are stretched to their box unless the kind is a drawing. A drawing is still
    // stretched when psizeNot0 is true.
    return !IsDrawingKind(kindName) || psizeNot0;
}

QSize A4PieceSize(double dpi)
{
    // Written as !(dpi > 0), the check also rejects NaN along with zero and negative values.
    if (!(dpi > 0))
        throw Error(QStringLiteral("Division by zero"));
    // 3484 x 2457 is the piece at 300 dpi and scales linearly: at 150 dpi the factor is 2, giving
    // 1742 x 1228 (1228.5 truncated).
    const double factor = 300.0 / dpi;
    return QSize(int(std::trunc(3484 / factor)), int(std::trunc(2457 / factor)));
}

QRect A4PieceRect(const QPoint& click, const QSize& piece)
{
    const double W = piece.width(), H = piece.height();
    const double x = click.x(), y = click.y();
    int left, right, top, bottom;
    // Near the left or top edge the piece starts at 1 instead of being centred. With width 1742, a
    // click at x = 2000 gives left 1129 and right 2871. A click at x = 500, below half of 1742,
    // gives left 1 and right 1742.
    if (x >= W / 2) {
        left = int(std::trunc(x - W / 2));
        right = int(std::trunc(W / 2 + x));
    } else {
        left = 1;
        right = piece.width();
    }
    if (y >= H / 2) {
        top = int(std::trunc(y - H / 2));
        bottom = int(std::trunc(H / 2 + y));
    } else {
        top = 1;
        bottom = piece.height();
    }
    // QRect's bottom-right corner is inclusive, hence the minus one.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QImage CutA4Piece(const QImage& page, const QRect& source, const QSize& piece)
{
    // With an empty source, a source off the page or a null page, the result is an all-white
    // piece.
    QImage out(piece, QImage::Format_RGB32);
    out.fill(Qt::white);
    if (source.isEmpty() || page.isNull())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Source pixels beyond the page stay white: draw the part of the page that the source
    // rectangle covers, placed where it falls in the piece.
    const QRect inside = source.intersected(page.rect());
    if (!inside.isEmpty()) {
        // The part inside the page keeps its offset within the source, scaled to the piece. With a
        // 1742-wide source and piece sx is 1, so inside starting 100 pixels right of the source's
        // left lands at x = 100.
        const double sx = double(piece.width()) / source.width();
        const double sy = double(piece.height()) / source.height();
        const QRectF target((inside.x() - source.x()) * sx, (inside.y() - source.y()) * sy,
                            inside.width() * sx, inside.height() * sy);
        p.drawImage(target, page, inside);
    }
    p.end();
    return out;
}

} // namespace rz
