// The CAD drawing library and the two CAD views on a small generated DXF: extents, layers,
// visibility, colours and what a render shows at a few points, the rectangle of an aspect-kept
// paint and the coordinate under the mouse, handles that are never reused, formats that cannot
// be read, zoom texts, printing to PDF, the viewer window and the search window's CAD layer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "cadfixture.h"
#include "core/mainstate.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "search/cadlayer.h"
#include "cad/cadlib.h"
#include "cad/cadpaintbox.h"
#include "cad/cadview.h"
#include "cad/cadviewu.h"
#include "cad/caddrawing.h"
#include "cad/caddxf.h"
#include "cad/fLayers.h"
#include "core/windowregistry.h"
#include "stats/fcheck.h"
#include "stats/inslist.h"
#include "search/searchwindows.h"
#include "viewer/printer.h"

namespace rz {
namespace {

using test::SmallDxf;
using test::WriteFile;

constexpr QRgb kWhiteRgb = 0xFFFFFFFF;

// True when a pixel within `r` of (x, y) has the colour.
bool Near(const QImage& img, int x, int y, QRgb rgb, int r = 2)
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const QPoint p(x + dx, y + dy);
            if (img.rect().contains(p) && (img.pixel(p) | 0xFF000000u) == (rgb | 0xFF000000u))
                return true;
        }
    return false;
}

bool AnyIn(const QImage& img, const QRect& area, QRgb rgb)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.rect().contains(x, y) && (img.pixel(x, y) | 0xFF000000u) == (rgb | 0xFF000000u))
                return true;
    return false;
}

int CountNot(const QImage& img, QRgb rgb)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) | 0xFF000000u) != (rgb | 0xFF000000u);
    return n;
}

QImage Render(int handle, int w = 400, int h = 200, QColor background = Qt::black)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(background);
    QPainter p(&img);
    DrawCAD(handle, p, QRect(0, 0, w, h), background);
    return img;
}

class Cad : public ::testing::Test {
protected:
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<SpyPrinterService> printer;
    QString dxf, empty, solid3d;
    std::vector<int> handles;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setDialogs(&dialogs);
        QDir().mkpath(dir.filePath("print"));
        printer = std::make_unique<SpyPrinterService>(dir.filePath("print"));
        setPrinters(printer.get());
        dxf = dir.filePath("plan.dxf");
        empty = dir.filePath("empty.dxf");
        solid3d = dir.filePath("solid.DXF");
        ASSERT_TRUE(WriteFile(dxf, SmallDxf()));
        ASSERT_TRUE(WriteFile(empty, SmallDxf(false)));
        ASSERT_TRUE(WriteFile(solid3d, SmallDxf(true, 7.5)));
    }
    void TearDown() override
    {
        for (int h : handles)
            CloseCAD(h);
        setPrinters(nullptr);
        setDialogs(nullptr);
    }
    int Open(const QString& path)
    {
        const int h = CreateCAD(nullptr, path);
        if (h)
            handles.push_back(h);
        return h;
    }
};

TEST_F(Cad, ExtentsLayersAndTheKoreanText)
{
    const int h = Open(dxf);
    ASSERT_NE(h, 0) << GetLastErrorCAD().toStdString();
    TFRect e;
    ASSERT_TRUE(GetExtentsCAD(h, e));
    EXPECT_FLOAT_EQ(e.Left, 0);
    EXPECT_FLOAT_EQ(e.Top, 50);
    EXPECT_FLOAT_EQ(e.Right, 100);
    EXPECT_FLOAT_EQ(e.Bottom, 0);
    int is3d = -1;
    ASSERT_TRUE(GetIs3dCAD(h, is3d));
    EXPECT_EQ(is3d, 0);

    QStringList names;
    std::set<int> layerHandles;
    for (int i = 0; i < CADLayerCount(h); ++i) {
        QString name;
        const int lh = CADLayer(h, i, &name);
        EXPECT_NE(lh, 0);
        layerHandles.insert(lh);
        names << name;
    }
    EXPECT_EQ(names, (QStringList{"0", "BOUND", "TEXT", "MARK"}));
    EXPECT_EQ(layerHandles.size(), 4u);
    EXPECT_EQ(CADLayer(h, 4, nullptr), 0);

    // The text came in the Korean code page.
    cad::Drawing d;
    QString error;
    ASSERT_TRUE(cad::ReadDxfFile(dxf, d, error));
    ASSERT_EQ(d.texts.size(), 1u);
    EXPECT_EQ(d.texts[0].text, QStringLiteral("지번 12"));
}

TEST_F(Cad, RenderShowsEachEntityInItsLayersColourAndHidesAHiddenLayer)
{
    const int h = Open(dxf);
    ASSERT_NE(h, 0);
    // A new drawing draws in one colour that stands out against the background.
    QImage img = Render(h);
    EXPECT_TRUE(Near(img, 80, 160, kWhiteRgb));       // the line at (20, 10)
    // Colours: the line red (BOUND), the square and the block blue (MARK, also the block's
    // entities on layer 0), the text green (TEXT).
    ASSERT_TRUE(SetDefaultColor(h, 0xFFFFFF));
    img = Render(h);
    EXPECT_TRUE(Near(img, 80, 160, qRgb(255, 0, 0)));   // line at (20, 10)
    EXPECT_TRUE(Near(img, 228, 72, qRgb(255, 0, 0)));   // arc at 45 degrees
    EXPECT_TRUE(Near(img, 40, 140, qRgb(0, 0, 255)));   // the square's left side
    EXPECT_TRUE(Near(img, 368, 40, qRgb(0, 0, 255)));   // the inserted circle, radius 2
    EXPECT_TRUE(Near(img, 350, 40, qRgb(0, 0, 255)));   // the inserted line (86..94, 40)
    EXPECT_TRUE(AnyIn(img, QRect(240, 150, 90, 35), qRgb(0, 255, 0))); // the text
    EXPECT_FALSE(Near(img, 120, 100, qRgb(255, 0, 0), 1)); // nothing where nothing is

    // Hiding BOUND takes the line and the arc away, and nothing else.
    ASSERT_TRUE(CADLayerVisible(CADLayer(h, 1, nullptr), false));
    img = Render(h);
    EXPECT_FALSE(Near(img, 80, 160, qRgb(255, 0, 0)));
    EXPECT_FALSE(Near(img, 228, 72, qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(img, 40, 140, qRgb(0, 0, 255)));
    // Hiding MARK hides the insert, whose block entities lie on layer 0.
    ASSERT_TRUE(CADLayerVisible(CADLayer(h, 3, nullptr), false));
    img = Render(h);
    EXPECT_FALSE(Near(img, 368, 40, qRgb(0, 0, 255)));
    ASSERT_TRUE(CADLayerVisible(CADLayer(h, 1, nullptr), true));
    EXPECT_TRUE(Near(Render(h), 80, 160, qRgb(255, 0, 0)));
}

TEST_F(Cad, AWholeLargeDrawingInViewSetsItsPixels)
{
    // 30,000 specks, each far below a pixel: drawn as single pixels in their layer's colour.
    test::DxfWriter w;
    w.G(0, "SECTION");
    w.G(2, "ENTITIES");
    for (int i = 0; i < 30000; ++i) {
        const double x = (i % 300) * 10.0 + 5, y = (i / 300) * 10.0 + 5;
        w.G(0, "LINE");
        w.G(8, "0");
        w.G(62, i == 0 ? 3 : 1);
        w.G(10, x);
        w.G(20, y);
        w.G(11, x + 0.01);
        w.G(21, y + 0.01);
    }
    w.G(0, "ENDSEC");
    w.G(0, "EOF");
    const QString path = dir.filePath("specks.dxf");
    ASSERT_TRUE(WriteFile(path, w.out));
    const int h = Open(path);
    ASSERT_NE(h, 0) << GetLastErrorCAD().toStdString();
    SetDefaultColor(h, 0xFFFFFF);
    const QImage img = Render(h, 300, 100); // 0.1 pixel per unit: 30,000 distinct pixels
    EXPECT_TRUE(Near(img, 0, 99, qRgb(0, 255, 0), 0));   // the first speck, green, bottom left
    EXPECT_TRUE(Near(img, 150, 50, qRgb(255, 0, 0), 1)); // a red one in the middle
    EXPECT_GT(CountNot(img, qRgb(0, 0, 0)), 20000);
}

TEST_F(Cad, DrawingBoxShowsOnlyItsPart)
{
    const int h = Open(dxf);
    SetDefaultColor(h, 0xFFFFFF);
    ASSERT_TRUE(SetDrawingBoxCAD(h, TFRect{50, 50, 0, 100, 0, 0}));
    QImage img = Render(h);
    EXPECT_FALSE(Near(img, 80, 160, qRgb(255, 0, 0)));   // left half: gone
    EXPECT_TRUE(Near(img, 320, 40, qRgb(255, 0, 0)));    // the line at (80, 40): kept
    ASSERT_TRUE(ResetDrawingBoxCAD(h));
    EXPECT_TRUE(Near(Render(h), 80, 160, qRgb(255, 0, 0)));
}

TEST_F(Cad, HandlesAreNeverReusedAndReleasedOnesDoNothing)
{
    const int first = CreateCAD(nullptr, dxf);
    ASSERT_NE(first, 0);
    const int layer = CADLayer(first, 1, nullptr);
    const int before = OpenCadDrawingCount();
    EXPECT_TRUE(CloseCAD(first));
    EXPECT_EQ(OpenCadDrawingCount(), before - 1);
    const int second = Open(dxf);
    EXPECT_NE(second, first);
    EXPECT_NE(CADLayer(second, 1, nullptr), layer);
    EXPECT_FALSE(CloseCAD(first));
    TFRect e;
    EXPECT_FALSE(GetExtentsCAD(first, e));
    EXPECT_FALSE(CADLayerVisible(layer, false));
    EXPECT_EQ(CADLayerCount(first), 0);
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    EXPECT_FALSE(DrawCAD(first, p, QRect(0, 0, 10, 10)));
    EXPECT_FALSE(DrawCAD(0, p, QRect(0, 0, 10, 10)));
}

TEST_F(Cad, FormatsThatCannotBeReadFailWithTheirName)
{
    struct Case {
        QString name;
        QByteArray content;
        QString expected; // part of the error text
    };
    const Case cases[] = {
        {"plan.Dwg", SmallDxf(), "DWG 도면은 읽을 수 없습니다"}, // by the extension, any case
        {"sheet.DGN", "\x08\x09\xFE\x02", "DGN 도면은 읽을 수 없습니다"},
        {"plot.plt", "IN;SP1;PU0,0;PD100,100;", "HPGL 도면은 읽을 수 없습니다"},
        {"renamed.dxf", "AC1015\x00\x00\x00", "DWG 도면은 읽을 수 없습니다"}, // by the content
        {"broken.dxf", "  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nabc\n", "올바른 DXF 도면이 아닙니다"},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(WriteFile(path, c.content));
        const int before = OpenCadDrawingCount();
        EXPECT_EQ(Open(path), 0) << c.name.toStdString();
        EXPECT_TRUE(GetLastErrorCAD().contains(c.expected)) << GetLastErrorCAD().toStdString();
        EXPECT_LE(GetLastErrorCAD().size(), 255);
        EXPECT_EQ(OpenCadDrawingCount(), before);
    }
    EXPECT_EQ(Open(dir.filePath("missing.dxf")), 0);
    EXPECT_TRUE(GetLastErrorCAD().contains(QStringLiteral("파일을 열 수 없습니다")));
}

TEST_F(Cad, AspectRectangleZoomOffsetAndTheCoordinateUnderTheMouse)
{
    TCadViewState v;
    QRect r;
    EXPECT_FALSE(v.AspectRect(400, r)); // no drawing
    v.Open(nullptr, dxf);
    EXPECT_DOUBLE_EQ(v.FCadWidth, 100);
    EXPECT_DOUBLE_EQ(v.FCadHeight, 50);
    ASSERT_TRUE(v.AspectRect(400, r));
    EXPECT_EQ(r, QRect(0, 0, 400, 200));
    v.FCadZoom = 200;
    v.FCadOffset = QPoint(10, 20);
    ASSERT_TRUE(v.AspectRect(400, r));
    EXPECT_EQ(QRect(r.left(), r.top(), r.width(), r.height()), QRect(10, 20, 800, 400));
    EXPECT_FLOAT_EQ(v.FCadUnitsPerPixel[0], 0.125f);
    EXPECT_FLOAT_EQ(v.FCadUnitsPerPixel[1], 0.125f);
    const QPointF p = v.DrawingPointAt(QPoint(110, 60));
    EXPECT_DOUBLE_EQ(p.x(), 12.5);
    EXPECT_DOUBLE_EQ(p.y(), 45.0);
    EXPECT_EQ(CadCoordinateText(p.x(), p.y()), "(12.500000, 45.000000)");

    // A drag moves the offset by the mouse's way.
    v.BeginDrag(QPoint(100, 100));
    v.DragTo(QPoint(130, 90));
    EXPECT_EQ(v.FCadOffset, QPoint(40, 10));
    v.EndDrag();
    v.DragTo(QPoint(0, 0));
    EXPECT_EQ(v.FCadOffset, QPoint(40, 10));

    // The painted drawing sits where the rectangle says: a box 400 wide at zoom 200 draws 8
    // pixels per unit from the offset (40, 10), so the line's point (20, 10) lands at
    // (40 + 20 * 8, 10 + 40 * 8).
    SetDefaultColor(v.FCadHandle, 0xFFFFFF);
    QImage img(1000, 500, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter painter(&img);
        v.Paint(painter, QRect(0, 0, 400, 200), false);
    }
    EXPECT_TRUE(Near(img, 40 + 160, 10 + 320, qRgb(255, 0, 0)));

    // Stretched: the extents fill the whole box.
    img.fill(Qt::black);
    {
        QPainter painter(&img);
        v.Paint(painter, QRect(0, 0, 400, 400), true);
    }
    EXPECT_TRUE(Near(img, 80, 320, qRgb(255, 0, 0))); // (20, 10) at 4 and 8 pixels per unit
    v.Release();
    EXPECT_EQ(v.FCadHandle, 0);
}

TEST_F(Cad, AnEmptyDrawingPaintsNothingAtAnyZoomOrStretch)
{
    TCadViewState v;
    v.Open(nullptr, empty);
    EXPECT_DOUBLE_EQ(v.FCadHeight, -1);
    QRect r;
    EXPECT_FALSE(v.AspectRect(400, r));
    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter painter(&img);
        v.Paint(painter, img.rect(), false);
        v.Paint(painter, img.rect(), true);
    }
    EXPECT_EQ(CountNot(img, qRgb(0, 0, 0)), 0);
    v.Release();
}

TEST_F(Cad, ZoomTexts)
{
    struct Case {
        QString text;
        TZoomText result;
        int value;
    };
    const Case cases[] = {{"150%", TZoomText::Ok, 150}, {" 37 ", TZoomText::Ok, 37}, {"%", TZoomText::Empty, 0},
                          {"", TZoomText::Empty, 0},      {"abc", TZoomText::Bad, 0}, {"0%", TZoomText::Bad, 0},
                          {"-5", TZoomText::Bad, 0},      {"2500", TZoomText::Ok, 2500}};
    for (const Case& c : cases) {
        int v = 0;
        EXPECT_EQ(ParseZoomText(c.text, v), c.result) << c.text.toStdString();
        if (c.result == TZoomText::Ok) {
            EXPECT_EQ(v, c.value);
        }
    }
    EXPECT_TRUE(IsCadDrawingName("a.Dwg"));
    EXPECT_TRUE(IsCadDrawingName("A.DXF"));
    EXPECT_FALSE(IsCadDrawingName("a.jpg"));
}

// Renders a PDF page into an image through pdftoppm (poppler); a null image when it is absent.
QImage PdfPage(const QString& pdf, const QString& dirPath)
{
    if (QStandardPaths::findExecutable("pdftoppm").isEmpty())
        return QImage();
    const QString base = dirPath + "/page";
    QProcess::execute("pdftoppm", {"-r", "20", "-png", "-singlefile", pdf, base});
    return QImage(base + ".png");
}

TEST_F(Cad, PrintsToPaperLandscapeForWideAndSquareDrawings)
{
    TCadViewState v;
    v.Open(nullptr, dxf);
    ASSERT_TRUE(v.Print(false));
    ASSERT_EQ(printer->jobs.size(), 1);
    EXPECT_EQ(printer->Printer().pageLayout().orientation(), QPageLayout::Landscape);
    const QImage page = PdfPage(printer->jobs[0], dir.path());
    if (!page.isNull()) {
        EXPECT_GT(page.width(), page.height());
        // Black lines on white paper (a white default colour would vanish on it).
        int dark = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        EXPECT_GT(dark, 20);
    }
    // A higher than wide drawing prints portrait: the square of the fixture alone.
    test::DxfWriter w;
    for (const char* s : {"SECTION", "ENTITIES"})
        w.G(s == QByteArray("SECTION") ? 0 : 2, s);
    w.G(0, "LINE");
    w.G(8, "0");
    w.G(10, 0.0);
    w.G(20, 0.0);
    w.G(11, 10.0);
    w.G(21, 30.0);
    w.G(0, "ENDSEC");
    w.G(0, "EOF");
    ASSERT_TRUE(WriteFile(dir.filePath("tall.dxf"), w.out));
    v.Open(nullptr, dir.filePath("tall.dxf"));
    ASSERT_TRUE(v.Print(true));
    EXPECT_EQ(printer->Printer().pageLayout().orientation(), QPageLayout::Portrait);
    v.Release();
    // A printer that cannot start a document prints nothing and says so to the caller.
    v.Open(nullptr, dxf);
    printer->fault = true;
    EXPECT_FALSE(v.Print(false));
    v.Release();
}

class CadViewer : public Cad {
protected:
    TMainState state;
    TMainState* saved = nullptr;
    TCADView* w = nullptr;
    void SetUp() override
    {
        Cad::SetUp();
        saved = rz::main;
        rz::main = &state;
        w = new TCADView;
        w->resize(800, 500);
        w->show();
    }
    void TearDown() override
    {
        delete w;
        rz::main = saved;
        Cad::TearDown();
    }
    void Move(const QPoint& pos)
    {
        QMouseEvent e(QEvent::MouseMove, pos, w->PaintBox1->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        w->PaintBox1MouseMove(&e);
    }
};

TEST_F(CadViewer, OpensListsLayersAndShowsCoordinates)
{
    dialogs.fileAnswers.push_back(dxf);
    w->Button1Click();
    ASSERT_TRUE(w->cad.HasDrawing());
    EXPECT_EQ(w->StatusPanel0->text(), dxf);
    EXPECT_TRUE(w->cbBlackWhite->isChecked());
    ASSERT_EQ(w->cbLayers->count(), 4);
    EXPECT_EQ(w->cbLayers->itemText(2), "TEXT");
    ASSERT_EQ(w->Layers->clbLayers->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w->Layers->clbLayers->item(i)->checkState(), Qt::Checked);

    // The coordinate under the mouse after an aspect-kept paint of 800 pixels width.
    w->PaintBox1->resize(800, 440);
    QImage img(800, 440, QImage::Format_RGB32);
    QPainter p(&img);
    w->PaintBox1Paint(p);
    Move(QPoint(80, 40)); // 8 pixels per unit: (10, 45)
    EXPECT_EQ(w->StatusPanel1->text(), "(10.000000, 45.000000)");

    // A second drawing replaces the lists; all its layers start visible.
    CADLayerVisible(CADLayer(w->cad.FCadHandle, 1, nullptr), false);
    w->Layers->clbLayers->item(1)->setCheckState(Qt::Unchecked);
    dialogs.fileAnswers.push_back(solid3d);
    w->Button1Click();
    ASSERT_EQ(w->Layers->clbLayers->count(), 4);
    EXPECT_EQ(w->Layers->clbLayers->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(OpenCadDrawingCount(), 1);
    Move(QPoint(80, 40));
    EXPECT_EQ(w->StatusPanel1->text(), "3D drawing");
}

TEST_F(CadViewer, ADrawingTooLargeToDrawWholeSaysSoInTheStatusBar)
{
    // A block inserting itself in an array: drawn as far as the budget goes. The drawing is
    // square (its copies reach as far one way as the other): the box shows all of it. A line in
    // the last of 17 blocks each inserting the next: deeper than a draw goes, an empty drawing
    // (nothing to draw at the drawing's aspect) whose status bar says it was not drawn whole.
    test::DxfWriter nest;
    nest.G(0, "SECTION");
    nest.G(2, "BLOCKS");
    const int deepest = cad::kMaxInsertDepth + 1;
    for (int k = 1; k <= deepest; ++k) {
        nest.G(0, "BLOCK");
        nest.G(2, "B" + QByteArray::number(k));
        nest.G(10, 0.0);
        nest.G(20, 0.0);
        nest.G(0, k < deepest ? "INSERT" : "LINE");
        nest.G(8, "0");
        if (k < deepest)
            nest.G(2, "B" + QByteArray::number(k + 1));
        nest.G(10, 0.0);
        nest.G(20, 0.0);
        nest.G(11, 10.0);
        nest.G(21, 5.0);
        nest.G(0, "ENDBLK");
    }
    nest.G(0, "ENDSEC");
    nest.G(0, "SECTION");
    nest.G(2, "ENTITIES");
    nest.G(0, "INSERT");
    nest.G(8, "0");
    nest.G(2, "B1");
    nest.G(10, 0.0);
    nest.G(20, 0.0);
    nest.G(0, "ENDSEC");
    nest.G(0, "EOF");
    const QString deep = dir.filePath("deep.dxf");
    ASSERT_TRUE(WriteFile(deep, nest.out));
    struct Case {
        QString path;
        int leastInked; // pixels: what fits is drawn
    };
    w->PaintBox1->resize(400, 400);
    QImage img(400, 400, QImage::Format_RGB32);
    for (const Case& c : {Case{QStringLiteral(RZ_SOURCE_DIR "/tests/cad/fixtures/self-insert-array.dxf"), 400},
                          Case{deep, 0}}) {
        SCOPED_TRACE(c.path.toStdString());
        w->OpenDrawing(c.path);
        // Painted twice: the second paint is of the kept picture and still says so.
        for (int pass = 0; pass < 2; ++pass) {
            img.fill(Qt::black);
            {
                QPainter p(&img);
                w->PaintBox1Paint(p);
            }
            EXPECT_EQ(w->StatusPanel2->text(), kCadTooLargeText) << pass;
            const int inked = CountNot(img, qRgb(0, 0, 0));
            if (c.leastInked > 0)
                EXPECT_GT(inked, c.leastInked) << pass;
            else
                EXPECT_EQ(inked, 0) << pass;
        }
    }
    // A drawing within the budget clears it.
    w->OpenDrawing(dxf);
    EXPECT_TRUE(w->StatusPanel2->text().isEmpty());
    {
        QPainter p(&img);
        w->PaintBox1Paint(p);
    }
    EXPECT_TRUE(w->StatusPanel2->text().isEmpty());
}

TEST_F(CadViewer, LayerTicksBlackWhiteAndTheBoxChangeWhatIsDrawn)
{
    w->OpenDrawing(dxf);
    w->PaintBox1->resize(400, 200);
    const auto paint = [&] {
        QImage img(400, 200, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        w->PaintBox1Paint(p);
        return img;
    };
    EXPECT_TRUE(Near(paint(), 80, 160, kWhiteRgb));
    w->cbBlackWhite->setChecked(false);
    w->cbBlackWhiteClick();
    EXPECT_TRUE(Near(paint(), 80, 160, qRgb(255, 0, 0)));
    // Unticking BOUND in the dialog hides the line.
    w->Layers->clbLayers->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(Near(paint(), 80, 160, qRgb(255, 0, 0)));
    w->Layers->clbLayers->item(1)->setCheckState(Qt::Checked);
    // The drawing box keeps the right half only, and a second press gives the whole back.
    w->BitBtn2Click();
    EXPECT_TRUE(w->FDrawingBox);
    EXPECT_FALSE(Near(paint(), 80, 160, qRgb(255, 0, 0)));
    w->BitBtn2Click();
    EXPECT_TRUE(Near(paint(), 80, 160, qRgb(255, 0, 0)));
    // The zoom list.
    w->cbScale->setCurrentIndex(4);
    w->cbScaleChange();
    EXPECT_EQ(w->cad.FCadZoom, 200);
    // Esc hides the layer dialog.
    w->BitBtn1Click();
    EXPECT_TRUE(w->Layers->isVisible());
    EXPECT_TRUE(w->Layers->FormKeyDown(Qt::Key_Escape));
    EXPECT_FALSE(w->Layers->isVisible());
    // Printing with a drawing open makes one job.
    w->BitBtn3Click();
    EXPECT_EQ(printer->jobs.size(), 1);
}

TEST_F(CadViewer, AFailedOpenShowsTheLibrarysErrorAndLeavesNoDrawing)
{
    w->OpenDrawing(dxf);
    const QString dwg = dir.filePath("plan.dWg");
    ASSERT_TRUE(WriteFile(dwg, "AC1015"));
    dialogs.fileAnswers.push_back(dwg);
    EXPECT_FALSE(Guard([&] { w->Button1Click(); }));
    EXPECT_EQ(w->cad.FCadHandle, 0);
    EXPECT_EQ(OpenCadDrawingCount(), 0);
    EXPECT_TRUE(w->StatusPanel0->text().isEmpty());
    ASSERT_FALSE(dialogs.messages.isEmpty());
    EXPECT_EQ(dialogs.messages.last(), GetLastErrorCAD());
    EXPECT_TRUE(dialogs.messages.last().contains("DWG"));
    // Nothing acts without a drawing.
    w->BitBtn2Click();
    EXPECT_FALSE(w->FDrawingBox);
    w->BitBtn3Click();
    EXPECT_TRUE(printer->jobs.isEmpty());
    // A cancelled dialog changes nothing.
    w->Button1Click();
    EXPECT_EQ(w->cad.FCadHandle, 0);
}

TEST(SearchWindows, TheToolBarsClassesCreateTheRealWindows)
{
    TMainState state;
    TMainState* saved = rz::main;
    rz::main = &state;
    RegisterSearchWindows();
    const WindowFactory cadView = FindWindowFactory("TCADView");
    ASSERT_TRUE(cadView);
    QWidget* w = cadView();
    EXPECT_NE(dynamic_cast<TCADView*>(w), nullptr);
    EXPECT_EQ(CADView, w);
    delete w;
    EXPECT_EQ(CADView, nullptr);
    EXPECT_TRUE(FindWindowFactory("Tinslist"));
    EXPECT_TRUE(FindWindowFactory("Tfcheck"));
    rz::main = saved;
}

TEST_F(CadViewer, ClosingReleasesTheDrawing)
{
    w->OpenDrawing(dxf);
    EXPECT_EQ(OpenCadDrawingCount(), 1);
    w->close();
    w = nullptr; // it freed itself
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(OpenCadDrawingCount(), 0);
    EXPECT_EQ(CADView, nullptr);
}

class CadLayerTest : public Cad {
protected:
    std::unique_ptr<TCadLayer> layer;
    void SetUp() override
    {
        Cad::SetUp();
        layer = std::make_unique<TCadLayer>();
        layer->resize(420, 260);
        layer->show();
    }
    void TearDown() override
    {
        layer.reset();
        Cad::TearDown();
    }
    void Type(const QString& text)
    {
        layer->ScaleCombo2->setEditText(text);
        layer->ScaleCombo2Change();
    }
};

TEST_F(CadLayerTest, ZoomTextsKeepTheZoomUnlessTheyAreANumberAboveZero)
{
    Type("37");
    EXPECT_EQ(layer->cad.FCadZoom, 37);
    EXPECT_EQ(layer->ScaleCombo2->currentText(), "37%");
    EXPECT_EQ(layer->ScaleCombo2->lineEdit()->cursorPosition(), 2);
    for (const char* bad : {"abc", "0", "-5", "0%"}) {
        Type(bad);
        EXPECT_EQ(layer->cad.FCadZoom, 37) << bad;
        EXPECT_EQ(layer->ScaleCombo2->currentText(), "37%") << bad;
    }
    Type(" ");
    EXPECT_EQ(layer->cad.FCadZoom, 37);
    Type("2500%");
    EXPECT_EQ(layer->cad.FCadZoom, 2500); // no upper limit on the CAD side
}

TEST_F(CadLayerTest, AttachmentOpenClearAndTheItemsThatNeedADrawing)
{
    Type("250");
    // A failed open leaves no drawing and no file name to export.
    layer->OpenAttachment(dxf);
    EXPECT_EQ(layer->FCadFileName, dxf);
    EXPECT_EQ(layer->cad.FCadZoom, 100); // 100 % at each open
    const QString dwg = dir.filePath("x.dwg");
    ASSERT_TRUE(WriteFile(dwg, "AC1018"));
    EXPECT_THROW(layer->OpenAttachment(dwg), Error);
    EXPECT_EQ(layer->cad.FCadHandle, 0);
    EXPECT_TRUE(layer->FCadFileName.isEmpty());
    EXPECT_EQ(OpenCadDrawingCount(), 0);

    layer->OpenAttachment(dxf);
    layer->N8Click();
    EXPECT_TRUE(layer->FCadFit);
    EXPECT_TRUE(layer->N8->isChecked());
    layer->N17Click();
    EXPECT_TRUE(layer->FSyncCad);
    layer->ResetSyncAndFit();
    EXPECT_FALSE(layer->FCadFit);
    EXPECT_FALSE(layer->N17->isChecked());

    // The pop-up's file dialog: another drawing replaces the attachment, which is no longer
    // shown, so no export names it.
    dialogs.fileAnswers.push_back(dxf);
    layer->N6Click();
    EXPECT_TRUE(dialogs.calls.last().startsWith("OpenFile: " + kCadOpenTitle));
    EXPECT_TRUE(layer->FCadFileName.isEmpty());
    EXPECT_EQ(OpenCadDrawingCount(), 1);

    layer->N2Click();
    EXPECT_EQ(layer->cad.FCadHandle, 0);
    EXPECT_EQ(OpenCadDrawingCount(), 0);
    layer->N8Click();
    layer->N17Click();
    EXPECT_FALSE(layer->FCadFit);
    EXPECT_FALSE(layer->FSyncCad);
    EXPECT_FALSE(layer->N8->isChecked());
    layer->N9Click();
    EXPECT_TRUE(printer->jobs.isEmpty());
    // Blank after clearing.
    QImage img(400, 200, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    layer->PaintBox1Paint(p);
    EXPECT_EQ(CountNot(img, qRgb(0, 0, 0)), 0);
}

TEST_F(CadLayerTest, TheLayerDrawsWhiteOnItsBlackPanel)
{
    layer->OpenFile(dxf);
    layer->PaintBox1->resize(400, 300);
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    layer->PaintBox1Paint(p);
    EXPECT_TRUE(Near(img, 80, 160, kWhiteRgb)); // default colour 0 on black: drawn white
}

} // namespace
} // namespace rz
