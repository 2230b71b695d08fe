#pragma once
// The four page layouts of the system's printed pages and the rules that place a picture
// on them.
//
// Tprint_w / Tprint_h: a picture on an A4 landscape / portrait sheet.
// Tprint_lw / Tprint_lh: a certified copy: a framed picture above a footer with the statement,
// the date, the issuer line and the staff box.
//
// Page set-up of all four: A4, margins 1.0 mm, one title band QRBand1 of 295.0 x 208.0 mm
// (landscape) or 208.0 x 295.0 mm (portrait). Controls are placed relative to the band in
// layout pixels (96 per inch) and printed at their millimetre sizes. A layout object is made
// for one print, filled, printed or previewed and dropped.
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace rz {

// Millimetres of one layout pixel (96 per inch).
inline constexpr double kMmPerLayoutPx = 25.4 / 96.0;
// Page margin on all four sides.
inline constexpr double kPageMarginMm = 1.0;

// One control of a layout.
struct TQRControl {
    enum Kind { Shape, Image, Label };
    QString Name;
    Kind ControlKind = Label;
    QRect Px;          // left, top, width, height in layout pixels, relative to the band
    QRectF Mm;         // the same in millimetres (what the page is printed with)
    bool Enabled = true;

    // Labels.
    QString Caption;
    QString FontFamily = QStringLiteral("바탕");
    double PointSize = 13;
    bool Bold = false;
    Qt::Alignment Alignment = Qt::AlignLeft;
    // A label whose caption is a stored placeholder: it prints only once the print code
    // has set its caption (SetCaption), so a placeholder never reaches paper.
    bool Placeholder = false;

    void SetCaption(const QString& text) { Caption = text; Placeholder = false; }
};

// The picture control QRImage1.
struct TQRImage {
    QRect Px;              // layout pixels relative to the band (the fit rules change it)
    bool Stretch = true;   // false: one picture pixel per layout pixel, centred and clipped
    bool Center = true;
    bool Enabled = true;
    QImage Picture;

    // Loads the picture from a file (format recognised from the content). Throws rz::Error
    // with the reason when the file is missing or cannot be read.
    void LoadFromFile(const QString& path);
    // Millimetre rectangle relative to the band.
    QRectF Mm() const;
};

enum class TLayoutKind { print_w, print_h, print_lw, print_lh };

// Report colour options.
enum TColorOption { coDefault = 0, coMonochrome = 1, coColor = 2 };

// Base of the four layouts: page set-up, the band, QRImage1 and the printer settings.
class TQuickRep {
public:
    virtual ~TQuickRep() = default;

    TLayoutKind Kind() const { return kind_; }
    bool Landscape() const { return kind_ == TLayoutKind::print_w || kind_ == TLayoutKind::print_lw; }
    // Paper size in millimetres (297 x 210 or 210 x 297).
    QSizeF PaperMm() const;

    // The band: offset on the page (4, 4) and its size in layout pixels, and in millimetres.
    QRect QRBand1Px() const;
    QRectF QRBand1Mm() const;

    TQRImage QRImage1;
    // Printer settings stored with the layout; the print code sets them before printing.
    int ColorOption = coDefault;  // 1 monochrome, 2 colour
    int PrintQuality = 0;         // dots per inch asked of the driver; 0: the driver's default
    QSize PreviewSize{0, 0};      // preview window size in screen pixels (0: the dialog's own)

    // Every shape and label (empty on the picture pages).
    QList<TQRControl*> Controls() { return controls_; }
    TQRControl* Control(const QString& name);

    // Applies page set-up and printer settings to the printer: A4, orientation, margins 0
    // with the page painted from the paper corner, one copy, colour mode, resolution.
    void SetupPrinter(QPrinter& printer) const;
    // Paints the page on a painter whose origin is the paper's top-left corner, given the
    // device's resolution in dots per inch.
    void Paint(QPainter& painter, double dpiX, double dpiY) const;
    // Prints the page on the printer (SetupPrinter, then paint one page). False when the
    // printer cannot be opened or reports an error.
    bool Print(QPrinter& printer) const;
    // Paints onto any paged device (PDF writer) already set to A4 and this orientation.
    bool PaintOn(QPagedPaintDevice& device) const;
    // The page as a picture at `dpi` (tests and previews): white A4 sheet.
    QImage RenderImage(double dpi = 96) const;

protected:
    explicit TQuickRep(TLayoutKind kind);
    TQRControl* addShape(const QString& name, QRect px, QRectF mm);
    TQRControl* addLabel(const QString& name, QRect px, QRectF mm, double pt, Qt::Alignment align,
                         const QString& caption, bool placeholder, bool bold = false);

private:
    TLayoutKind kind_;
    QList<TQRControl*> controls_;
    std::vector<std::unique_ptr<TQRControl>> owned_;
};

// Picture pages.
class Tprint_w : public TQuickRep {
public:
    Tprint_w();
};
class Tprint_h : public TQuickRep {
public:
    Tprint_h();
};

// Certified-copy pages: fourteen controls.
class TCertifiedLayout : public TQuickRep {
public:
    TQRControl* QRShape1; // frame around the picture
    TQRControl* QRShape2; // box of "담당자"
    TQRControl* QRShape3; // box of "연락처"
    TQRControl* QRShape4; // box of the staff name
    TQRControl* QRShape5; // box of the staff telephone
    TQRControl* QRShape6; // box of statement, date and issuer
    TQRControl* Label1;   // statement
    TQRControl* DTLabel;  // date of issue
    TQRControl* Label2;   // issuer line
    TQRControl* QRLabel1; // "담당자"
    TQRControl* QRLabel2; // "연락처"
    TQRControl* q_name;   // name of the logged-in user
    TQRControl* q_tel;    // telephone of the logged-in user

    // The decorations of one certified copy. With labelck: the date, the issuer line and,
    // with frame, the staff name and telephone; without frame the picture frame, the footer
    // boxes and the staff box are left out. Without labelck every shape and label is left out
    // and QRImage1 takes the band's own offset and size (4, 4 and the band's width and height).
    void SetDecorations(bool labelck, bool frame, const QString& date, const QString& issuer,
                        const QString& name, const QString& tel);

protected:
    explicit TCertifiedLayout(TLayoutKind kind);
};
class Tprint_lw : public TCertifiedLayout {
public:
    Tprint_lw();
};
class Tprint_lh : public TCertifiedLayout {
public:
    Tprint_lh();
};

// Stored statement of Label1.
inline const QString kCertifiedStatement = QStringLiteral("대장에 의하여 작성한 등본입니다.");

// A page is landscape when the picture is wider than high; a square picture is portrait.
bool IsLandscapePicture(const QSize& picture);
// Picture page for a picture of that size (Tprint_w or Tprint_h).
std::unique_ptr<TQuickRep> NewPicturePage(const QSize& picture);
// Certified-copy page for a picture of that size (Tprint_lw or Tprint_lh).
std::unique_ptr<TCertifiedLayout> NewCertifiedPage(const QSize& picture);

// Picture fit of all page prints: the new box (layout pixels) of a W x H picture in `box`.
// Divisions are exact then truncated; the box is only ever moved right, never down.
QRect FitPictureBox(const QRect& box, const QSize& picture);

// A kind name is a drawing when it ends in "도" or "도면".
bool IsDrawingKind(const QString& kindName);
// Stretch rule for drawings: a drawing is stretched only when psize is not "0"; every other
// kind is stretched.
bool StretchForKind(const QString& kindName, bool psizeNot0);

// Size in pixels of the A4 piece of a map scanned at `dpi` (the band of Tprint_w at the
// scan's own scale). Throws rz::Error when dpi is not above 0.
QSize A4PieceSize(double dpi);
// Source rectangle of the piece around the image point (x, y); left/top included,
// right/bottom excluded. Not limited by the map's right or bottom edge.
QRect A4PieceRect(const QPoint& click, const QSize& piece);
// Copies the piece out of the page: the source rectangle stretched onto a W x H bitmap;
// what lies beyond the page's edges is white.
QImage CutA4Piece(const QImage& page, const QRect& source, const QSize& piece);

} // namespace rz
