// Page layouts and the placing rules: geometry, fit, stretch rule, A4 piece.
#include <gtest/gtest.h>

#include <climits>

#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "output_fixture.h"
#include "platform/errors.h"
#include "viewer/print_layouts.h"

using namespace rz;

namespace {

// Counts a pixel as ink when its grey level is below 100, so antialiased edges of lines and glyphs
// still register on rendered pages.
bool dark(QRgb c) { return qGray(c) < 100; }

// Band origin on a 96-dpi page: 1.0 mm margin.
constexpr double kBand = 1.0 * 96 / 25.4;

} // namespace

TEST(PageLayouts, PageSetUpAndBand)
{
    Tprint_w w;
    Tprint_h h;
    Tprint_lw lw;
    Tprint_lh lh;
    EXPECT_TRUE(w.Landscape());
    EXPECT_FALSE(h.Landscape());
    // The band starts 4 px in on both axes. 4 + 1115 + 4 = 1123, which matches the 1123 px width
    // of the landscape page rendered at 96 dpi further down. The portrait band swaps width and
    // height.
    EXPECT_EQ(w.QRBand1Px(), QRect(4, 4, 1115, 786));
    EXPECT_EQ(h.QRBand1Px(), QRect(4, 4, 786, 1115));
    EXPECT_EQ(w.QRImage1.Px, QRect(0, 0, 1115, 786));
    EXPECT_EQ(h.QRImage1.Px, QRect(0, 0, 786, 1115));
    // Certified layouts inset the picture 25 px from the page origin and shrink it, leaving room
    // for the frame and footer; plain layouts give the picture the whole band size at offset 0.
    EXPECT_EQ(lw.QRImage1.Px, QRect(25, 25, 1065, 659));
    EXPECT_EQ(lh.QRImage1.Px, QRect(25, 25, 736, 986));
    EXPECT_TRUE(w.Controls().isEmpty());
    // Controls() is empty for plain layouts. For a certified layout it lists 13 controls and
    // leaves out QRImage1.
    EXPECT_EQ(lw.Controls().size(), 13); // with QRImage1: fourteen controls
}

TEST(PageLayouts, CertifiedControlsMillimetresMatchPixels)
{
    // Every control's millimetre box is its pixel box at 96 per inch (to the engine's 0.1 mm).
    for (TCertifiedLayout* l : std::initializer_list<TCertifiedLayout*>{new Tprint_lw, new Tprint_lh}) {
        for (TQRControl* c : l->Controls()) {
            SCOPED_TRACE(c->Name.toStdString());
            // The 0.11 tolerance accepts the 0.1 mm rounding of stored millimetre values plus a
            // little floating-point slack.
            EXPECT_NEAR(c->Mm.x(), c->Px.x() * kMmPerLayoutPx, 0.11);
            EXPECT_NEAR(c->Mm.y(), c->Px.y() * kMmPerLayoutPx, 0.11);
            EXPECT_NEAR(c->Mm.width(), c->Px.width() * kMmPerLayoutPx, 0.11);
            EXPECT_NEAR(c->Mm.height(), c->Px.height() * kMmPerLayoutPx, 0.11);
        }
        delete l;
    }
}

TEST(PageLayouts, PortraitAndLandscapeCertifiedDifferInMoreThanOrientation)
{
    Tprint_lw lw;
    Tprint_lh lh;
    // Both orientations are checked side by side, because the landscape layout is not the portrait
    // one rotated: shape sizes and font sizes each differ.
    EXPECT_EQ(lw.QRShape2->Px.height(), 38);
    EXPECT_EQ(lh.QRShape2->Px.height(), 40);
    EXPECT_EQ(lw.QRShape6->Px.width(), 842);
    EXPECT_EQ(lh.QRShape6->Px.width(), 513);
    EXPECT_EQ(lw.DTLabel->PointSize, 13);
    EXPECT_EQ(lh.DTLabel->PointSize, 14);
    EXPECT_EQ(lw.Label2->PointSize, 17);
    EXPECT_TRUE(lw.Label2->Bold);
    EXPECT_EQ(lw.Label1->Caption, QStringLiteral("대장에 의하여 작성한 등본입니다."));
    EXPECT_EQ(lw.QRLabel1->Caption, QStringLiteral("담당자"));
    EXPECT_EQ(lw.QRLabel2->Caption, QStringLiteral("연락처"));
}

TEST(PageLayouts, LayoutChoiceFollowsPictureShape)
{
    // Landscape is chosen only when width exceeds height, so a square picture gets portrait. The
    // certified chooser follows the same rule, where one extra pixel of width (201 x 200) is
    // enough to flip it.
    EXPECT_EQ(NewPicturePage(QSize(200, 100))->Kind(), TLayoutKind::print_w);
    EXPECT_EQ(NewPicturePage(QSize(100, 100))->Kind(), TLayoutKind::print_h); // square: portrait
    EXPECT_EQ(NewPicturePage(QSize(100, 200))->Kind(), TLayoutKind::print_h);
    EXPECT_EQ(NewCertifiedPage(QSize(201, 200))->Kind(), TLayoutKind::print_lw);
    EXPECT_EQ(NewCertifiedPage(QSize(200, 200))->Kind(), TLayoutKind::print_lh);
}

TEST(PictureFit, Examples)
{
    struct Case { QRect box; QSize pic; QRect want; };
    // Each case traces the fit: NH = trunc(picH * boxW / picW). For 2480x3508 in 786 wide, NH =
    // trunc(3508*786/2480) = 1111, which fits 1115, so the box is width-limited at the top. For
    // 3508x2480, NH = 788 > 786, so NW = trunc(786*1115/788) = 1112 and the box is centred with
    // (1115-1112)/2 = 1.
    const Case cases[] = {
        // portrait scan on Tprint_h: limited by the width, at the top of the band
        {{0, 0, 786, 1115}, {2480, 3508}, {0, 0, 786, 1111}},
        // landscape scan on Tprint_w: NH 788 > 786, box 1112 x 786 moved 1 right
        {{0, 0, 1115, 786}, {3508, 2480}, {1, 0, 1112, 786}},
        // narrow and tall
        {{0, 0, 786, 1115}, {600, 2000}, {226, 0, 334, 1115}},
        // smaller in both directions: the whole box (stretched, proportions lost)
        {{0, 0, 1115, 786}, {300, 200}, {0, 0, 1115, 786}},
        // exactly as wide as the box
        {{0, 0, 1115, 786}, {1115, 5000}, {0, 0, 1115, 786}},
        // certified-copy box: NH = 1041 > 986 -> NW = trunc(986 * 736 / 1041) = 697, 19 right
        {{25, 25, 736, 986}, {2480, 3508}, {44, 25, 697, 986}},
    };
    // For 600x2000, NH = 2620 > 1115 gives NW = trunc(1115*786/2620) = 334, centred at (786-334)/2
    // = 226. Both offsets truncate the half.
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2").arg(c.pic.width()).arg(c.pic.height()).toStdString());
        EXPECT_EQ(FitPictureBox(c.box, c.pic), c.want);
    }
}

TEST(StretchRule, DrawingKinds)
{
    struct Case { const char* kind; bool psize; bool stretch; };
    const Case cases[] = {
        {"측량결과도", false, false}, {"기타도면", false, false}, {"측량결과도", true, true},
        {"기타도면", true, true},     {"환지계획서", false, true}, {"기타서류", false, true},
        {"", false, true},            {"도면목록", false, true},
    };
    // Survey and other-drawing kinds stretch only when psize is set. Every other kind listed,
    // including the empty string, stretches regardless of psize.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(StretchForKind(QString::fromUtf8(c.kind), c.psize), c.stretch);
    }
}

TEST(A4Piece, Sizes)
{
    struct Case { double dpi; QSize size; };
    // The piece size grows with dpi; 300 dpi gives 3484 x 2457, about twice the 150 dpi size, with
    // the height off by one from rounding.
    const Case cases[] = {{150, {1742, 1228}}, {200, {2322, 1638}}, {250, {2903, 2047}}, {300, {3484, 2457}}};
    for (const Case& c : cases)
        EXPECT_EQ(A4PieceSize(c.dpi), c.size) << c.dpi;
    // A zero dpi is rejected with Error instead of yielding an empty size.
    EXPECT_THROW(A4PieceSize(0), Error);
}

TEST(A4Piece, Rectangles)
{
    struct Case { QPoint click; QPoint topLeft; QPoint bottomRightExcl; };
    const QSize piece(3484, 2457);
    // A click far from the edges centres the piece on it: 5000 - 1742 = 3258 and 4000 - 1229 =
    // 2771. The odd height 2457 halves to 1228.5, which rounds to 1229.
    const Case cases[] = {
        {{5000, 4000}, {3258, 2771}, {6742, 5228}},
        {{100, 100}, {1, 1}, {3484, 2457}},
        {{1742, 100}, {0, 1}, {3484, 2457}},  // x exactly W / 2
        {{100, 1229}, {1, 0}, {3484, 2457}},  // y above H / 2 (1228.5)
        {{100, 1228}, {1, 1}, {3484, 2457}},  // y below H / 2
    };
    for (const Case& c : cases) {
        const QRect r = A4PieceRect(c.click, piece);
        EXPECT_EQ(r.topLeft(), c.topLeft);
        // QRect::bottomRight() is inclusive, so one is added to compare against an exclusive
        // corner such as 3258 + 3484 = 6742.
        EXPECT_EQ(r.bottomRight() + QPoint(1, 1), c.bottomRightExcl);
    }
}

TEST(A4Piece, CutBeyondTheEdgeIsWhite)
{
    QImage page(100, 100, QImage::Format_RGB32);
    page.fill(qRgb(0, 0, 0));
    // The cut rectangle runs 50 px past the black 100x100 page. The result keeps the requested
    // size, the part over the page stays dark, and the overhang comes out white.
    const QImage piece = CutA4Piece(page, QRect(50, 50, 100, 100), QSize(100, 100));
    EXPECT_EQ(piece.size(), QSize(100, 100));
    EXPECT_TRUE(dark(piece.pixel(10, 10)));
    EXPECT_EQ(piece.pixel(90, 90), qRgb(255, 255, 255));
}

// ---- Rendering ----

TEST(PageRendering, PictureStretchedOverItsBox)
{
    Tprint_w w;
    w.QRImage1.Picture = test::TwoColourPicture(400, 300);
    // 96 dpi makes a layout pixel one page pixel, so band coordinates map directly after adding
    // the margin. Pixel (1,1) lies in the 4 px margin and stays white.
    const QImage page = w.RenderImage(96);
    EXPECT_EQ(page.size(), QSize(1123, 794));
    // Left half red, right half blue, over the whole band.
    EXPECT_EQ(qRed(page.pixel(20, 400)) > 150, true);
    EXPECT_EQ(qBlue(page.pixel(1100, 400)) > 150, true);
    EXPECT_EQ(page.pixel(1, 1), qRgb(255, 255, 255)); // margin
}

TEST(PageRendering, UnscaledPictureCentredAtScreenSize)
{
    Tprint_w w;
    w.QRImage1.Picture = test::TwoColourPicture(200, 100);
    w.QRImage1.Stretch = false;
    const QImage page = w.RenderImage(96);
    // With Stretch off, the 200x100 picture keeps its own size, centred in the band. Points 90 px
    // left and right fall on its two halves, while 110 px left and 60 px up fall outside its 100
    // and 50 px half-extents.
    const double cx = kBand + 1115 / 2.0, cy = kBand + 786 / 2.0;
    EXPECT_GT(qRed(page.pixel(int(cx - 90), int(cy))), 150);
    EXPECT_GT(qBlue(page.pixel(int(cx + 90), int(cy))), 150);
    EXPECT_EQ(page.pixel(int(cx - 110), int(cy)), qRgb(255, 255, 255));
    EXPECT_EQ(page.pixel(int(cx), int(cy - 60)), qRgb(255, 255, 255));
}

TEST(PageRendering, CertifiedFrameAroundPicture)
{
    Tprint_lw lw;
    QImage white(100, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    lw.QRImage1.Picture = white;
    const QImage page = lw.RenderImage(96);
    // QRShape1 left edge at band + 22 px, from y 22 to 688.
    const int x = qRound(kBand + 22), y = qRound(kBand + 300);
    EXPECT_TRUE(dark(page.pixel(x, y)));
    EXPECT_FALSE(dark(page.pixel(x + 6, y)));
    // Staff box line between "담당자" and "연락처" rows (y 726) at x 50.
    EXPECT_TRUE(dark(page.pixel(qRound(kBand + 50), qRound(kBand + 726))));
}

namespace {

// labelck and frame are inputs. The other three fields are expectations: statement printed, staff
// box printed, frame line drawn.
struct Matrix { bool labelck; bool frame; bool statement; bool staff; bool frameLine; };

} // namespace

// The certified-copy matrix of labelck and frame, as the print code fills the page, on PDF.
TEST(PageRendering, CertifiedCopyMatrixOnPdf)
{
    QTemporaryDir tmp;
    // The statement follows labelck alone. The staff box and the frame line appear only when both
    // flags are on.
    const Matrix cases[] = {
        {true, true, true, true, true},
        {true, false, true, false, false},
        {false, true, false, false, false},
        {false, false, false, false, false},
    };
    int n = 0;
    for (const Matrix& m : cases) {
        SCOPED_TRACE(QString("labelck %1 frame %2").arg(m.labelck).arg(m.frame).toStdString());
        Tprint_lw lw;
        QImage white(100, 100, QImage::Format_RGB32);
        white.fill(Qt::white);
        lw.QRImage1.Picture = white;
        lw.SetDecorations(m.labelck, m.frame, QStringLiteral("2024년 1월 5일"), QStringLiteral("새별군수"),
                          QStringLiteral("홍길동"), QStringLiteral("555-1234"));
        // Without labels the picture takes the band's own offset and size.
        EXPECT_EQ(lw.QRImage1.Px, m.labelck ? QRect(25, 25, 1065, 659) : QRect(4, 4, 1115, 786));
        const QString pdf = tmp.filePath(QString("m%1.pdf").arg(n++));
        QPdfWriter writer(pdf);
        ASSERT_TRUE(lw.PaintOn(writer));
        const QString text = test::PdfText(pdf);
        EXPECT_EQ(text.contains(QStringLiteral("대장에 의하여 작성한 등본입니다.")), m.statement) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("2024년 1월 5일")), m.statement);
        EXPECT_EQ(text.contains(QStringLiteral("새별군수")), m.statement);
        EXPECT_EQ(text.contains(QStringLiteral("홍길동")), m.staff);
        EXPECT_EQ(text.contains(QStringLiteral("담당자")), m.staff);
        // Control names must never leak into the PDF as text, whichever decorations are on.
        for (const char* placeholder : {"DTLabel", "Label2", "q_name", "q_tel"})
            EXPECT_FALSE(text.contains(QLatin1String(placeholder)));
        const QImage page = test::PdfPage(pdf, tmp.filePath(QString("m%1").arg(n)));
        ASSERT_FALSE(page.isNull());
        const int x = qRound(kBand + 22), y = qRound(kBand + 300);
        EXPECT_EQ(dark(page.pixel(x, y)), m.frameLine);
    }
}

// The footer's labels: the statement left-aligned, date and issuer right-aligned, the staff
// box's captions and values centred, all in "바탕" (NanumMyeongjo here), the issuer in bold.
TEST(PageRendering, CertifiedLabelsAlignmentAndFont)
{
    QTemporaryDir tmp;
    struct Label { const char* name; QRect px; Qt::Alignment align; };
    const Label labels[] = {
        {"Label1", QRect(258, 695, 827, 18), Qt::AlignLeft},
        {"DTLabel", QRect(629, 712, 190, 18), Qt::AlignRight},
        {"Label2", QRect(258, 733, 593, 24), Qt::AlignRight},
        {"QRLabel1", QRect(26, 698, 62, 18), Qt::AlignHCenter},
        {"q_name", QRect(96, 698, 151, 18), Qt::AlignHCenter},
        {"q_tel", QRect(96, 735, 151, 18), Qt::AlignHCenter},
    };
    Tprint_lw lw;
    QImage white(100, 100, QImage::Format_RGB32);
    white.fill(Qt::white);
    lw.QRImage1.Picture = white;
    lw.SetDecorations(true, true, QStringLiteral("2024년 1월 5일"), QStringLiteral("새별군수"),
                      QStringLiteral("홍길동"), QStringLiteral("555"));
    const QString pdf = tmp.filePath("labels.pdf");
    {
        QPdfWriter writer(pdf);
        ASSERT_TRUE(lw.PaintOn(writer));
    }
    const QImage page = test::PdfPage(pdf, tmp.filePath("labels"));
    ASSERT_FALSE(page.isNull());
    for (const Label& l : labels) {
        SCOPED_TRACE(l.name);
        // Dark pixels inside the label's box (its frame lines lie outside it).
        const QRect r = l.px.translated(qRound(kBand), qRound(kBand)).adjusted(1, 1, -1, -1);
        // The sentinels stay at INT_MAX and -1 when no dark pixel is found; the assertion below
        // uses this to detect an empty label.
        int minX = INT_MAX, maxX = -1;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (dark(page.pixel(x, y))) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                }
        ASSERT_GE(maxX, 0) << "nothing printed";
        // Left text must start within 12 px of the box's left edge. Right text must end within 12
        // px of its right edge. Centred text must have its ink midpoint within 4 px of the box
        // centre.
        if (l.align == Qt::AlignLeft) {
            EXPECT_LT(minX - r.left(), 12);
        } else if (l.align == Qt::AlignRight) {
            EXPECT_LT(r.right() - maxX, 12);
        } else {
            EXPECT_NEAR((minX + maxX) / 2.0, r.center().x(), 4);
        }
        if (l.align != Qt::AlignHCenter) {
            // Ink narrower than 30 px would pass either edge test, so left- and right-aligned
            // labels must span more than that.
            EXPECT_GT(maxX - minX, 30) << "a short text cannot show its alignment";
        }
        if (l.align == Qt::AlignLeft) {
            // The opposite margin must also be wide (over 100 px, or over 40 px for right-aligned
            // text), so a label stretched across its whole box does not pass as aligned.
            EXPECT_GT(r.right() - maxX, 100);
        }
        if (l.align == Qt::AlignRight) {
            EXPECT_GT(minX - r.left(), 40);
        }
    }
    const QStringList fonts = test::PdfFonts(pdf);
    // The regular face is matched by a name ending in NanumMyeongjo, so a bold-only embedding
    // fails. The bold face is matched separately.
    EXPECT_TRUE(fonts.filter(QRegularExpression("NanumMyeongjo$")).size() >= 1) << fonts.join(' ').toStdString();
    EXPECT_TRUE(fonts.filter(QRegularExpression("NanumMyeongjo.*Bold|NanumMyeongjoBold")).size() >= 1)
        << "the issuer line is bold: " << fonts.join(' ').toStdString();
}

TEST(PageRendering, PlaceholdersNeverPrint)
{
    QTemporaryDir tmp;
    // With nothing set, only stored captions such as 담당자 print; the unfilled controls must not
    // print their names.
    Tprint_lh lh; // nothing set: only the stored captions may print
    const QString pdf = tmp.filePath("p.pdf");
    QPdfWriter writer(pdf);
    ASSERT_TRUE(lh.PaintOn(writer));
    const QString text = test::PdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("담당자")));
    for (const char* placeholder : {"DTLabel", "Label2", "q_name", "q_tel"})
        EXPECT_FALSE(text.contains(QLatin1String(placeholder)));
}
