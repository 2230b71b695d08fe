// The document viewer as a widget: zoom box and steps, loading and the wait picture, rotation,
// pan, layers, magnifier, and the view-window tools.
#include <gtest/gtest.h>

#include <QGroupBox>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include "core/mainstate.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "viewer/documentviewer.h"
#include "viewer_fixtures.h"

using namespace rz;

namespace {

ScriptedDialogs& scripted()
{
    return static_cast<ScriptedDialogs&>(dialogs());
}

// A program folder with the wait picture (7 x 5, so that it is recognisable) and main state.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("Lib");
        QDir(dir.path()).mkpath("Tools");
        ASSERT_TRUE(rzt::Pattern(7, 5).save(dir.filePath("Lib/msg01.jpg"), "BMP"));
        state.FAppDir = dir.path() + "/";
        state.FIniPath = dir.path() + "/revozod.ini";
        previous = rz::main;
        rz::main = &state;
        scripted().clear();
    }
    void TearDown() override { rz::main = previous; }

    QString save(const QString& name, const QImage& img)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path, "BMP"));
        return path;
    }

    static void typeZoom(TDocumentViewer& v, const QString& text)
    {
        v.ScaleCombo()->setEditText(text);
        v.ScaleComboChange();
    }

    static void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons, mods);
        QApplication::sendEvent(w, &e);
    }

    static void key(QWidget* w, int k, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(w, &release);
    }

    QTemporaryDir dir;
    TMainState state;
    TMainState* previous = nullptr;
};

} // namespace

TEST_F(ViewerTest, ZoomBoxShowsTheScaleAppliedAtCreation)
{
    TDocumentViewer v(TViewerKind::CardInsert);
    EXPECT_DOUBLE_EQ(v.Scale(), 1.0);
    EXPECT_EQ(v.ScaleCombo()->currentText(), "100%");
    EXPECT_EQ(v.ZoomItem(), -1);
    EXPECT_EQ(v.ScaleCombo()->count(), 16);
    TDocumentViewer map(TViewerKind::MapView);
    EXPECT_EQ(map.ZoomItem(), 9);
    EXPECT_EQ(map.ScaleCombo()->currentText(), "100%");
}

TEST_F(ViewerTest, TypedZoomTexts)
{
    rzt::TViewerTestWindow w(TViewerKind::CardInsert);
    w.show();
    TDocumentViewer& v = *w.ImgView;
    QLineEdit* edit = v.ScaleCombo()->lineEdit();
    // Digits typed one by one into the emptied box zoom at each keystroke.
    edit->clear();
    key(edit, Qt::Key_1, "1");
    EXPECT_EQ(edit->text(), "1%");
    EXPECT_DOUBLE_EQ(v.Scale(), float(0.01));
    EXPECT_EQ(edit->cursorPosition(), 1);
    key(edit, Qt::Key_5, "5");
    EXPECT_EQ(edit->text(), "15%");
    EXPECT_DOUBLE_EQ(v.Scale(), float(0.15));
    key(edit, Qt::Key_0, "0");
    EXPECT_EQ(edit->text(), "150%");
    EXPECT_DOUBLE_EQ(v.Scale(), float(1.5));
    EXPECT_EQ(edit->cursorPosition(), 3);

    const struct {
        const char* typed;
        const char* shown;
        double scale;
    } cases[] = {
        {"0", "150%", 1.5},  {"abc", "150%", 1.5}, {"-5", "150%", 1.5}, {"2001", "150%", 1.5},
        {" 25 ", "25%", 0.25}, {"2000", "2000%", 20}, {"1", "1%", 0.01}, {"33%%", "33%", 0.33},
        {"", "", 0.33}, // an empty box changes nothing and stays empty
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        typeZoom(v, c.typed);
        EXPECT_EQ(v.ScaleCombo()->currentText(), c.shown);
        EXPECT_DOUBLE_EQ(v.Scale(), float(c.scale));
    }
}

TEST_F(ViewerTest, ZoomStepsAndLimits)
{
    rzt::TViewerTestWindow w(TViewerKind::CardInsert);
    TDocumentViewer& v = *w.ImgView;
    v.SetZoomItem(15);
    EXPECT_EQ(v.ScaleCombo()->currentText(), "2000%");
    key(&w, Qt::Key_F7); // past the last item: nothing changes, the box keeps it
    EXPECT_EQ(v.ScaleCombo()->currentText(), "2000%");
    EXPECT_DOUBLE_EQ(v.Scale(), 20.0);
    EXPECT_EQ(v.ZoomItem(), 15);
    key(&w, Qt::Key_F8);
    EXPECT_EQ(v.ScaleCombo()->currentText(), "1600%");
    v.SetZoomItem(0);
    v.StepZoom(-1); // before the first item
    EXPECT_EQ(v.ScaleCombo()->currentText(), "5%");
    EXPECT_DOUBLE_EQ(v.Scale(), float(0.05));
    EXPECT_EQ(v.ZoomItem(), 0);
    // From a typed value that is no item, a step up selects the first item; down does nothing.
    typeZoom(v, "33");
    v.StepZoom(-1);
    EXPECT_EQ(v.ScaleCombo()->currentText(), "33%");
    EXPECT_EQ(v.ZoomItem(), -1);
    v.StepZoom(+1);
    EXPECT_EQ(v.ScaleCombo()->currentText(), "5%");
    EXPECT_EQ(v.ZoomItem(), 0);
    // A typed value equal to an item is that item.
    typeZoom(v, "100");
    EXPECT_EQ(v.ZoomItem(), 9);
    v.StepZoom(+1);
    EXPECT_EQ(v.ScaleCombo()->currentText(), "200%");
    // The map windows step with F10 and F11, the view windows' F5 and F6 are not theirs.
    EXPECT_TRUE(TDocumentViewer(TViewerKind::MapInsert).HandleViewerKey(Qt::Key_F10));
    EXPECT_FALSE(TDocumentViewer(TViewerKind::MapInsert).HandleViewerKey(Qt::Key_F5));
    EXPECT_FALSE(TDocumentViewer(TViewerKind::BbView).HandleViewerKey(Qt::Key_F7));
}

// Each window's zoom box holds its own list; its keys (or a step from code where the window
// has none) walk the list an item at a time and stop at either end: a step past the last item
// or before the first leaves the box's text, the caret before "%", the item and the zoom.
TEST_F(ViewerTest, EachWindowsZoomBoxStepsThroughItsListAndNoFurther)
{
    const QStringList a = {"5%", "10%", "15%", "20%", "25%", "50%", "60%", "75%",
                           "80%", "100%", "200%", "300%", "400%", "800%", "1600%", "2000%"};
    const QStringList b = {"5%", "10%", "20%", "25%", "50%", "60%", "75%", "80%",
                           "100%", "200%", "300%", "400%", "800%", "1600%", "2000%"};
    const QStringList c = {"20%", "25%", "40%", "45%", "50%", "60%", "75%", "80%",
                           "100%", "200%", "300%", "400%", "800%", "1600%", "2000%"};
    const QStringList d = {"20%", "25%", "50%", "60%", "75%", "80%", "100%",
                           "200%", "300%", "400%", "800%", "1600%", "2000%"};
    using K = TViewerKind;
    const struct {
        const char* name;
        K kind;
        const QStringList& items;
        int next, prev; // the window's zoom keys, 0: none (the window steps from code)
    } cases[] = {
        {"card register", K::CardInsert, a, Qt::Key_F7, Qt::Key_F8},
        {"card modify", K::CardSelect, a, Qt::Key_F7, Qt::Key_F8},
        {"card view", K::CardView, c, Qt::Key_F7, Qt::Key_F8},
        {"hz register", K::HzInsert, b, Qt::Key_F7, Qt::Key_F8},
        {"hz classify", K::HzSelect, b, Qt::Key_F7, Qt::Key_F8},
        {"hz view", K::HzView, b, Qt::Key_F7, Qt::Key_F8},
        {"idn register", K::IdnInsert, a, Qt::Key_F7, Qt::Key_F8},
        {"idn classify", K::IdnSelect, a, 0, 0},
        {"idn view", K::IdnView, a, Qt::Key_F7, Qt::Key_F8},
        {"tjb register", K::TjbInsert, a, Qt::Key_F7, Qt::Key_F8},
        {"tjb classify", K::TjbSelect, a, 0, 0},
        {"tjb view", K::TjbView, d, Qt::Key_F7, Qt::Key_F8},
        {"bb register", K::BbInsert, a, Qt::Key_F7, Qt::Key_F8},
        {"bb classify", K::BbSelect, a, 0, 0},
        {"bb view", K::BbView, a, 0, 0},
        {"map register", K::MapInsert, a, Qt::Key_F10, Qt::Key_F11},
        {"map modify", K::MapSelect, a, Qt::Key_F10, Qt::Key_F11},
        {"map view", K::MapView, a, Qt::Key_F7, Qt::Key_F8},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        rzt::TViewerTestWindow w(cs.kind);
        TDocumentViewer& v = *w.ImgView;
        QComboBox* box = v.ScaleCombo();
        QStringList shownItems;
        for (int i = 0; i < box->count(); ++i)
            shownItems << box->itemText(i);
        EXPECT_EQ(shownItems, cs.items);
        auto step = [&](int delta) {
            if (cs.next)
                key(&w, delta > 0 ? cs.next : cs.prev);
            else
                v.StepZoom(delta);
        };
        // What the user sees: the box's text, the caret before "%", the item and the zoom.
        auto expectAt = [&](int item, const char* when) {
            SCOPED_TRACE(when);
            const QString text = cs.items.at(item);
            EXPECT_EQ(box->currentText(), text);
            EXPECT_EQ(box->lineEdit()->cursorPosition(), text.size() - 1);
            EXPECT_EQ(v.ZoomItem(), item);
            EXPECT_DOUBLE_EQ(v.Scale(), float(QString(text).remove('%').toInt() / 100.0));
        };
        const int last = int(cs.items.size()) - 1;
        v.SetZoomItem(0);
        step(-1);
        expectAt(0, "a step before the first item");
        for (int i = 1; i <= last; ++i) {
            step(+1);
            expectAt(i, "a step up");
        }
        step(+1);
        expectAt(last, "a step past the last item");
        step(+1);
        expectAt(last, "a second step past the last item");
        step(-1);
        expectAt(last - 1, "a step down from the last item");
        if (!cs.next) { // the function keys are the window's own here
            EXPECT_FALSE(v.HandleViewerKey(Qt::Key_F7));
            EXPECT_FALSE(v.HandleViewerKey(Qt::Key_F8));
            expectAt(last - 1, "F7 and F8 where they are not the zoom's");
        }
    }
}

TEST_F(ViewerTest, WaitPictureOverOneMebibyte)
{
    // Picture files of exactly 1,048,576 and 1,048,577 bytes (a bitmap with trailing bytes).
    const QString base = save("page.bmp", rzt::Pattern(30, 20));
    QByteArray bytes = rzt::ReadBytes(base);
    const QString exact = dir.filePath("exact.jpg"), over = dir.filePath("over.jpg");
    ASSERT_TRUE(rzt::WriteBytes(exact, bytes + QByteArray(1048576 - bytes.size(), '\0')));
    ASSERT_TRUE(rzt::WriteBytes(over, bytes + QByteArray(1048577 - bytes.size(), '\0')));

    TDocumentViewer v(TViewerKind::IdnInsert);
    QList<QSize> shown;
    QObject::connect(&v, &TDocumentViewer::ImageChanged, [&] { shown << v.Bitmap().size(); });
    v.LoadImage(exact, v.Config().WaitRule, 5);
    EXPECT_EQ(shown, QList<QSize>{QSize(30, 20)});
    EXPECT_EQ(v.ScaleCombo()->currentText(), "50%");
    shown.clear();
    v.LoadImage(over, v.Config().WaitRule, kKeepZoomItem);
    EXPECT_EQ(shown, (QList<QSize>{QSize(7, 5), QSize(30, 20)}));
    EXPECT_EQ(v.ScaleCombo()->currentText(), "50%"); // the item kept across the load
    EXPECT_EQ(v.ZoomItem(), 5);
    shown.clear();
    v.LoadImage(exact, TWaitRule::Always, 9);
    EXPECT_EQ(shown.first(), QSize(7, 5));
    shown.clear();
    v.LoadImage(over, TWaitRule::Never, 9);
    EXPECT_EQ(shown, QList<QSize>{QSize(30, 20)});
}

TEST_F(ViewerTest, FailedLoadKeepsThePageShownBefore)
{
    TDocumentViewer v(TViewerKind::MapView);
    v.resize(300, 200);
    v.show();
    v.LoadImage(save("a.bmp", rzt::Pattern(1200, 800)), TWaitRule::Never, 5);
    v.horizontalScrollBar()->setValue(10);
    const QImage before = v.Bitmap();
    // The wait picture is shown first (rule "always"), then the load fails.
    EXPECT_FALSE(Guard([&] { v.LoadImage(dir.filePath("missing.jpg"), TWaitRule::Always, 9); }));
    ASSERT_EQ(scripted().messages.size(), 1);
    EXPECT_TRUE(scripted().messages[0].contains("missing.jpg"));
    EXPECT_EQ(v.Bitmap(), before);
    EXPECT_EQ(v.ScaleCombo()->currentText(), "50%");
    EXPECT_DOUBLE_EQ(v.Scale(), 0.5);
    EXPECT_EQ(v.horizontalScrollBar()->value(), 10);
    // A broken file and a missing wait picture fail the same way.
    ASSERT_TRUE(rzt::WriteBytes(dir.filePath("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(80, 'x')));
    QString error;
    EXPECT_FALSE(v.TryLoadImage(dir.filePath("broken.jpg"), TWaitRule::Never, 9, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(v.Bitmap(), before);
    QFile::remove(dir.filePath("Lib/msg01.jpg"));
    EXPECT_FALSE(v.TryLoadImage(save("b.bmp", rzt::Pattern(8, 8)), TWaitRule::Always, 9, &error));
    EXPECT_EQ(v.Bitmap(), before);
    // A file shorter than 54 bytes is a read error.
    ASSERT_TRUE(rzt::WriteBytes(dir.filePath("short.bmp"), QByteArray("BM") + QByteArray(40, '\0')));
    EXPECT_FALSE(v.TryLoadImage(dir.filePath("short.bmp"), TWaitRule::Never, 9, &error));
}

TEST_F(ViewerTest, RotationTurnsThePixels)
{
    TDocumentViewer v(TViewerKind::CardView);
    v.Rotate90Click(); // empty view: nothing
    EXPECT_TRUE(v.IsEmpty());
    const QImage src = rzt::Pattern(5, 3);
    v.SetBitmap(src);
    v.Rotate90Click();
    ASSERT_EQ(v.Bitmap().size(), QSize(3, 5));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(v.Bitmap().pixel(3 - 1 - y, x), src.pixel(x, y));
    v.Rotate90Click();
    v.Rotate90Click();
    v.Rotate90Click();
    EXPECT_EQ(v.Bitmap(), src);
    v.Rotate180Click();
    EXPECT_EQ(v.Bitmap().pixel(0, 0), src.pixel(4, 2));
    EXPECT_EQ(v.Bitmap().pixel(4, 1), src.pixel(0, 1));
}

TEST_F(ViewerTest, PanByMouse)
{
    rzt::TViewerTestWindow w(TViewerKind::CardInsert);
    w.show();
    TDocumentViewer& v = *w.ImgView;
    v.SetBitmap(rzt::Pattern(2000, 2000));
    QWidget* vp = v.viewport();
    auto drag = [&](QPoint from, QPoint to) {
        mouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        mouse(vp, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        mouse(vp, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    };
    drag({200, 150}, {150, 110});
    EXPECT_EQ(v.horizontalScrollBar()->value(), 50);
    EXPECT_EQ(v.verticalScrollBar()->value(), 40);
    EXPECT_FALSE(v.FDragging);
    const QPointF atCentre = v.ViewToImage(QPointF(200, 150));
    EXPECT_DOUBLE_EQ(atCentre.x(), 250);
    v.FPanMode = false; // a tool owns the mouse
    drag({200, 150}, {100, 100});
    EXPECT_EQ(v.horizontalScrollBar()->value(), 50);
    v.FPanMode = true;
    // The right button does not pan.
    mouse(vp, QEvent::MouseButtonPress, {200, 150}, Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(v.FDragging);
    // Centring on a page point.
    v.CenterOnImagePoint(1000, 1000);
    const QPointF c = v.ViewToImage(QPointF(vp->width() / 2.0, vp->height() / 2.0));
    EXPECT_NEAR(c.x(), 1000, 1);
    EXPECT_NEAR(c.y(), 1000, 1);
}

// The magnifier's panel floats over the page in the card windows: the page must not show
// through it (a black scan stays out of its face).
TEST_F(ViewerTest, FloatingMagnifierPanelHidesThePageBehindIt)
{
    TDocumentViewer v(TViewerKind::CardView);
    v.resize(600, 400);
    QImage black(1200, 800, QImage::Format_RGB32);
    black.fill(Qt::black);
    v.SetBitmap(black);
    QGroupBox* panel = v.PnlMagn();
    ASSERT_NE(panel, nullptr);
    panel->setParent(&v);
    panel->move(4, 4);
    panel->adjustSize();
    panel->show();
    v.show();
    const QImage shot = v.grab().toImage();
    const QPoint inside = panel->geometry().bottomRight() - QPoint(3, 3);
    ASSERT_TRUE(shot.rect().contains(inside));
    EXPECT_GT(qGray(shot.pixel(inside)), 128) << "the page shows through the panel";
}

TEST_F(ViewerTest, MagnifierSizeFollowsTheZoom)
{
    rzt::TViewerTestWindow w(TViewerKind::HzView);
    w.show();
    TDocumentViewer& v = *w.ImgView;
    v.ShowMagnifier(); // empty view: nothing
    EXPECT_TRUE(v.Layers().empty());
    EXPECT_TRUE(v.FPanMode);
    v.SetBitmap(rzt::Pattern(4000, 4000));
    v.SetZoomItem(4); // 50%
    v.MagnMagnification()->setValue(30);
    v.ShowMagnifier();
    ASSERT_EQ(v.Layers().size(), 1u);
    TViewerLayer* first = v.Layers()[0].get();
    EXPECT_DOUBLE_EQ(first->Location.width(), 640);
    EXPECT_EQ(v.MagnMagnification()->value(), 10); // controls reset
    EXPECT_FALSE(v.FPanMode);
    EXPECT_EQ(v.FSelection, first);
    ASSERT_NE(v.FRubberBand, nullptr);
    EXPECT_EQ(v.FRubberBand->ChildLayer, first);
    // The lens is centred on the page point under the view's centre.
    const QRect vr = v.VisibleRect();
    const QPointF c = v.ViewToImage(QPointF(vr.width() / 2, vr.height() / 2));
    EXPECT_NEAR(first->Location.center().x(), c.x(), 1);
    v.SetZoomItem(9 /* 200% in list B */);
    v.ShowMagnifier();
    ASSERT_EQ(v.Layers().size(), 2u);
    TViewerLayer* second = v.Layers()[1].get();
    EXPECT_DOUBLE_EQ(second->Location.width(), 160);
    EXPECT_EQ(v.FSelection, second);
    // Both measure 320 screen pixels at the zoom they were made at.
    EXPECT_DOUBLE_EQ(second->Location.width() * v.Scale(), 320);
    // Cancel frees the selected lens only and returns to pan mode.
    v.CancelTool();
    ASSERT_EQ(v.Layers().size(), 1u);
    EXPECT_EQ(v.Layers()[0].get(), first);
    EXPECT_TRUE(v.FPanMode);
    EXPECT_EQ(v.FSelection, nullptr);
    // A press on the remaining lens selects it again.
    v.SetZoomItem(4);
    const QPointF lensCentre = v.ImageToView(first->Location.center());
    mouse(v.viewport(), QEvent::MouseButtonPress, lensCentre.toPoint(), Qt::LeftButton, Qt::LeftButton);
    mouse(v.viewport(), QEvent::MouseButtonRelease, lensCentre.toPoint(), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(v.FSelection, first);
    EXPECT_FALSE(v.FDragging); // the lens took the press, the page did not pan
}

TEST_F(ViewerTest, MagnifierPaintsTheViewEnlarged)
{
    rzt::TViewerTestWindow w(TViewerKind::CardInsert);
    w.show();
    TDocumentViewer& v = *w.ImgView;
    QImage page(400, 400, QImage::Format_ARGB32);
    page.fill(qRgb(0, 0, 255));
    for (int y = 180; y < 220; ++y)
        for (int x = 180; x < 220; ++x)
            page.setPixel(x, y, qRgb(255, 0, 0)); // a red square at the centre
    v.SetBitmap(page);
    v.SetZoomItem(9);
    v.CenterOnImagePoint(200, 200);
    const QImage plain = v.RenderView();
    v.ShowMagnifier();
    v.SelectLayer(nullptr); // no frame in the picture
    const QImage lensed = v.RenderView();
    const QPoint c = v.ImageToView(QPointF(200, 200)).toPoint();
    // Magnification 10 (about 1.58 times): the red square (40 px) now reaches 25 px from
    // the centre, where the plain view shows blue.
    EXPECT_EQ(QColor(plain.pixel(c + QPoint(25, 0))).blue(), 255);
    EXPECT_EQ(QColor(lensed.pixel(c + QPoint(25, 0))).red(), 255);
    // Opacity 0: the page shows through unchanged (except the frame rings).
    v.MagnOpacity()->setValue(0);
    const QImage through = v.RenderView();
    EXPECT_EQ(through.pixel(c + QPoint(25, 0)), plain.pixel(c + QPoint(25, 0)));
}

// The lens enlarges M = 10^(position / 50) times about its centre and turns its content
// clockwise for positive rotations; its outer ring is lighter at the top-left and darker at
// the bottom-right. A page with a red square at the centre and a green mark to its right,
// at 100%: each case reads the pixels where the Part's geometry puts them.
TEST_F(ViewerTest, MagnifierMagnificationAndRotationTable)
{
    rzt::TViewerTestWindow w(TViewerKind::HzView);
    w.resize(1000, 900);
    w.show();
    TDocumentViewer& v = *w.ImgView;
    QImage page(800, 800, QImage::Format_ARGB32);
    page.fill(qRgb(0, 0, 255));
    for (int y = 395; y < 405; ++y)
        for (int x = 395; x < 405; ++x)
            page.setPixel(x, y, qRgb(255, 0, 0)); // red, 10 px square at the centre
    for (int y = 396; y < 404; ++y)
        for (int x = 440; x < 448; ++x)
            page.setPixel(x, y, qRgb(0, 255, 0)); // green mark 40-48 px right of the centre
    v.SetBitmap(page);
    int hundred = -1;
    for (int i = 0; i < v.ScaleCombo()->count(); ++i)
        if (v.ScaleCombo()->itemText(i) == QStringLiteral("100%"))
            hundred = i;
    ASSERT_GE(hundred, 0);
    v.SetZoomItem(hundred);
    ASSERT_DOUBLE_EQ(v.Scale(), 1.0);
    v.CenterOnImagePoint(400, 400);
    v.ShowMagnifier();
    ASSERT_EQ(v.Layers().size(), 1u);
    v.SelectLayer(nullptr); // no selection frame in the picture
    const QPointF centre = v.ImageToView(v.Layers()[0]->Location.center());
    const QRect lens = QRectF(v.ImageToView(v.Layers()[0]->Location.topLeft()),
                              v.ImageToView(v.Layers()[0]->Location.bottomRight())).toRect();
    const QImage probe = v.RenderView();
    ASSERT_TRUE(probe.rect().contains(lens)) << "the whole lens must be in view";

    auto colourAt = [&](const QImage& img, double dx, double dy) {
        return QColor(img.pixel((centre + QPointF(dx, dy)).toPoint()));
    };
    auto red = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    auto green = [](QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; };

    struct Case { int magnification; double m; };
    for (const Case k : {Case{0, 1.0}, Case{25, 3.1623}, Case{50, 10.0}}) {
        SCOPED_TRACE(k.magnification);
        v.MagnMagnification()->setValue(k.magnification);
        const QImage img = v.RenderView();
        const double edge = 5 * k.m; // half the red square, enlarged
        EXPECT_TRUE(red(colourAt(img, edge - 2, 0)));
        EXPECT_FALSE(red(colourAt(img, edge + 2, 0)));
        EXPECT_TRUE(red(colourAt(img, 0, edge - 2)));
        EXPECT_FALSE(red(colourAt(img, 0, edge + 2)));
    }

    // Rotation at magnification 0: the green mark 44 px right of the centre goes below it
    // (90, a quarter clockwise), above it (-90) or to the left (180).
    v.MagnMagnification()->setValue(0);
    struct Turn { int degrees; double dx, dy; };
    for (const Turn t : {Turn{0, 44, 0}, Turn{90, 0, 44}, Turn{-90, 0, -44}, Turn{180, -44, 0}}) {
        SCOPED_TRACE(t.degrees);
        v.MagnRotation()->setValue(t.degrees);
        const QImage img = v.RenderView();
        EXPECT_TRUE(green(colourAt(img, t.dx, t.dy)));
        for (const Turn other : {Turn{0, 44, 0}, Turn{0, 0, 44}, Turn{0, 0, -44}, Turn{0, -44, 0}})
            if (other.dx != t.dx || other.dy != t.dy) {
                EXPECT_FALSE(green(colourAt(img, other.dx, other.dy)));
            }
    }
    v.MagnRotation()->setValue(0);

    // Frame rings over a mid-grey page: the top edge's outer ring is lightened, the bottom
    // edge's darkened.
    QImage grey(800, 800, QImage::Format_ARGB32);
    grey.fill(qRgb(128, 128, 128));
    v.SetBitmap(grey);
    v.SetZoomItem(hundred);
    v.CenterOnImagePoint(400, 400);
    v.ShowMagnifier();
    v.SelectLayer(nullptr);
    const QRect ring = QRectF(v.ImageToView(v.Layers().back()->Location.topLeft()),
                              v.ImageToView(v.Layers().back()->Location.bottomRight())).toRect();
    const QImage framed = v.RenderView();
    EXPECT_GT(qGray(framed.pixel(ring.center().x(), ring.top())), 150);
    EXPECT_LT(qGray(framed.pixel(ring.center().x(), ring.bottom() - 1)), 110);
    EXPECT_GT(qGray(framed.pixel(ring.left(), ring.center().y())), 150);
    EXPECT_LT(qGray(framed.pixel(ring.right() - 1, ring.center().y())), 110);
}

TEST_F(ViewerTest, RubberBandCtrlResizeAboutTheCentre)
{
    const QRectF o(0, 0, 100, 50);
    QRectF n(0, 0, 110, 50); // right handle dragged 10 to the right
    TDocumentViewer::RubberBandResizing(o, n, TRubberBand::Right, Qt::ControlModifier);
    EXPECT_EQ(n, QRectF(-10, 0, 120, 50));
    n = QRectF(10, 5, 90, 45); // top-left handle
    TDocumentViewer::RubberBandResizing(o, n, TRubberBand::TopLeft, Qt::ControlModifier);
    EXPECT_EQ(n, QRectF(10, 5, 80, 40));
    n = QRectF(49, 0, 51, 50); // shrinking stops at 4 x 4
    TDocumentViewer::RubberBandResizing(o, n, TRubberBand::Left, Qt::ControlModifier);
    EXPECT_EQ(n, QRectF(48, 0, 4, 50));
    n = QRectF(5, 5, 100, 50); // a move is a move, Ctrl or not
    TDocumentViewer::RubberBandResizing(o, n, TRubberBand::Move, Qt::ControlModifier);
    EXPECT_EQ(n, QRectF(5, 5, 100, 50));
    n = QRectF(0, 0, 110, 50); // without Ctrl the handle moves its own edge only
    TDocumentViewer::RubberBandResizing(o, n, TRubberBand::Right, Qt::NoModifier);
    EXPECT_EQ(n, QRectF(0, 0, 110, 50));
}

TEST_F(ViewerTest, FlattenBurnsTheLayersIn)
{
    rzt::TViewerTestWindow w(TViewerKind::IdnView);
    w.show();
    TDocumentViewer& v = *w.ImgView;
    v.FlattenLayers(); // empty view: nothing
    EXPECT_FALSE(w.CheckBox1->isChecked());
    QImage page(300, 200, QImage::Format_ARGB32);
    page.fill(Qt::white);
    v.SetBitmap(page);
    v.SetZoomItem(9);
    QImage marker(20, 10, QImage::Format_ARGB32);
    marker.fill(qRgb(255, 0, 0));
    const QString markerFile = save("marker.bmp", marker);
    v.AddNameMarker(markerFile);
    ASSERT_EQ(v.Layers().size(), 1u);
    EXPECT_FALSE(v.FPanMode);
    const QRectF where = v.Layers()[0]->Location;
    EXPECT_EQ(where.size(), QSizeF(20, 10));
    v.ImageInterpolate()->click();
    EXPECT_TRUE(v.Smooth());
    v.FlattenLayers();
    EXPECT_TRUE(v.Layers().empty());
    EXPECT_EQ(v.FRubberBand, nullptr);
    EXPECT_EQ(v.FSelection, nullptr);
    EXPECT_TRUE(v.FPanMode);
    EXPECT_TRUE(w.CheckBox1->isChecked());
    EXPECT_EQ(v.Bitmap().size(), QSize(300, 200));
    EXPECT_EQ(v.Bitmap().format(), QImage::Format_ARGB32);
    EXPECT_EQ(v.Bitmap().pixel(where.center().toPoint()), qRgb(255, 0, 0));
    EXPECT_EQ(v.Bitmap().pixel(0, 0), qRgb(255, 255, 255));
    // The new bitmap samples nearest while the box stays ticked.
    EXPECT_FALSE(v.Smooth());
    EXPECT_TRUE(v.ImageInterpolate()->isChecked());
    // A layer reaching beyond the page is cut at its edges.
    v.AddNameMarker(markerFile);
    v.Layers()[0]->Location.moveTo(290, 195);
    v.FlattenLayers();
    EXPECT_EQ(v.Bitmap().pixel(299, 199), qRgb(255, 0, 0));
    // The map view windows' burn leaves the pan mode alone.
    TDocumentViewer map(TViewerKind::MapView);
    map.SetBitmap(page);
    map.ShowMagnifier();
    map.FlattenLayers();
    EXPECT_FALSE(map.FPanMode);
}

TEST_F(ViewerTest, ClearLayersBlanksThePage)
{
    TDocumentViewer v(TViewerKind::HzView);
    v.SetBitmap(rzt::Pattern(200, 300));
    v.SetZoomItem(4);
    v.ShowMagnifier();
    v.ClearLayers();
    EXPECT_TRUE(v.Layers().empty());
    EXPECT_EQ(v.FRubberBand, nullptr);
    EXPECT_DOUBLE_EQ(v.Scale(), 1.0);
    EXPECT_EQ(v.ScaleCombo()->currentText(), "50%"); // the loader's SetZoomItem follows
    EXPECT_EQ(v.Bitmap().size(), QSize(200, 300));
    EXPECT_EQ(v.Bitmap().pixel(100, 150), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(v.Bitmap().pixel(0, 0)), 255);
    v.ClearImage();
    EXPECT_TRUE(v.IsEmpty());
}

TEST_F(ViewerTest, NameMarkerFailures)
{
    TDocumentViewer v(TViewerKind::CardView);
    v.SetBitmap(rzt::Pattern(100, 100));
    v.AddNameMarker(dir.filePath("Tools/none.bmp"));
    EXPECT_EQ(scripted().messages, QStringList{"지정한 마커를 찾을 수 없습니다! 환경을 설정하십시오."});
    EXPECT_TRUE(v.FPanMode);
    // A marker picture that exists but cannot be read: the error, no layer, pan mode unchanged.
    ASSERT_TRUE(rzt::WriteBytes(dir.filePath("Tools/bad.bmp"), QByteArray(100, 'z')));
    EXPECT_FALSE(Guard([&] { v.AddNameMarker(dir.filePath("Tools/bad.bmp")); }));
    EXPECT_EQ(scripted().messages.size(), 2);
    EXPECT_TRUE(v.Layers().empty());
    EXPECT_TRUE(v.FPanMode);
    // Default marker files of the view windows.
    EXPECT_EQ(DefaultMarkerFile(TViewerKind::TjbView), state.FAppDir + "Tools\\NameMarker07.bmp");
    EXPECT_EQ(DefaultMarkerFile(TViewerKind::IdnView), state.FAppDir + "Tools\\NameMarker01.bmp");
}

TEST_F(ViewerTest, BrightnessSteps)
{
    rzt::TViewerTestWindow w(TViewerKind::CardView);
    TDocumentViewer& v = *w.ImgView;
    v.SpinButtonFactorUpClick(); // empty: nothing
    EXPECT_EQ(v.bright()->text(), "0");
    QImage page(3, 1, QImage::Format_ARGB32);
    page.setPixel(0, 0, qRgb(100, 100, 100));
    page.setPixel(1, 0, qRgb(253, 2, 128));
    page.setPixel(2, 0, qRgb(0, 0, 0));
    v.SetBitmap(page);
    v.SpinButtonFactorDownClick(); // at "0": nothing, the box stays unticked
    EXPECT_EQ(v.bright()->text(), "0");
    EXPECT_FALSE(w.CheckBox1->isChecked());
    for (int i = 0; i < 3; ++i)
        v.SpinButtonFactorUp()->click();
    EXPECT_EQ(v.bright()->text(), "3");
    EXPECT_TRUE(w.CheckBox1->isChecked());
    EXPECT_EQ(v.Bitmap().pixel(0, 0), qRgb(115, 115, 115));
    EXPECT_EQ(v.Bitmap().pixel(1, 0), qRgb(255, 17, 143));
    for (int i = 0; i < 4; ++i)
        v.SpinButtonFactorDown()->click();
    EXPECT_EQ(v.bright()->text(), "0");
    EXPECT_EQ(v.Bitmap().pixel(0, 0), qRgb(100, 100, 100));
    EXPECT_EQ(v.Bitmap().pixel(1, 0), qRgb(240, 2, 128)); // the channel limited at 255 stays lower
    EXPECT_EQ(v.Bitmap().pixel(2, 0), qRgb(0, 0, 0));
}

TEST_F(ViewerTest, BlackAndWhite)
{
    TDocumentViewer v(TViewerKind::CardView);
    QImage page(4, 1, QImage::Format_ARGB32);
    page.setPixel(0, 0, qRgb(210, 210, 210));
    page.setPixel(1, 0, qRgb(211, 0, 0));
    page.setPixel(2, 0, qRgb(0, 0, 211));
    page.setPixel(3, 0, qRgb(0, 211, 0));
    v.SetBitmap(page);
    scripted().questionAnswers = {false};
    v.ConvertToBlackWhite();
    EXPECT_EQ(v.Bitmap(), page);
    EXPECT_EQ(scripted().questions, QStringList{"이미지를 흑/백(그레이스케일)으로 변환하겠습니까?"});
    v.ConvertToBlackWhite();
    EXPECT_EQ(v.Bitmap().pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(v.Bitmap().pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(v.Bitmap().pixel(2, 0), qRgb(255, 255, 255));
    EXPECT_EQ(v.Bitmap().pixel(3, 0), qRgb(255, 255, 255));
}

TEST_F(ViewerTest, ReopenAndOpenPicture)
{
    TDocumentViewer v(TViewerKind::TjbView);
    int reopened = 0;
    v.FOnReopen = [&] { ++reopened; };
    v.ReopenImage(); // empty: nothing
    EXPECT_EQ(reopened, 0);
    v.SetBitmap(rzt::Pattern(10, 10));
    v.PopupAction("다시 열기")->trigger();
    EXPECT_EQ(reopened, 1);
    // "불러오기": a cancelled dialog changes nothing; a picked file loads after the wait picture.
    v.SetZoomItem(2);
    v.OpenPictureFile();
    EXPECT_EQ(v.Bitmap().size(), QSize(10, 10));
    scripted().fileAnswers = {save("pick.bmp", rzt::Pattern(33, 22))};
    QList<QSize> shown;
    QObject::connect(&v, &TDocumentViewer::ImageChanged, [&] { shown << v.Bitmap().size(); });
    v.PopupAction("불러오기")->trigger();
    EXPECT_EQ(shown, (QList<QSize>{QSize(7, 5), QSize(33, 22)}));
    EXPECT_EQ(v.ScaleCombo()->currentText(), "50%");
    // The pop-up lists of the kinds.
    EXPECT_EQ(TDocumentViewer(TViewerKind::CardSelect).suiPopupMenu2(), nullptr);
    EXPECT_NE(TDocumentViewer(TViewerKind::CardView).PopupAction("흑/백 이미지 변환"), nullptr);
    EXPECT_EQ(TDocumentViewer(TViewerKind::HzView).PopupAction("흑/백 이미지 변환"), nullptr);
}

TEST_F(ViewerTest, RepaintAtSmallZoomUsesAReducedCopy)
{
    TDocumentViewer v(TViewerKind::CardInsert);
    v.resize(400, 300);
    v.show();
    QImage page(4000, 3000, QImage::Format_ARGB32);
    page.fill(qRgb(10, 200, 30));
    v.SetBitmap(page);
    v.SetZoomItem(0); // 5%
    const QImage shot = v.RenderView();
    // The page (200 x 150 on the screen) is centred in the view; the rest is background.
    const QPoint c(v.viewport()->width() / 2, v.viewport()->height() / 2);
    EXPECT_EQ(shot.pixel(c), qRgb(10, 200, 30));
    EXPECT_EQ(shot.pixel(c + QPoint(98, 73)), qRgb(10, 200, 30));
    EXPECT_EQ(shot.pixel(c + QPoint(103, 0)), QColor(88, 87, 103).rgb());
    EXPECT_EQ(shot.pixel(2, 2), QColor(88, 87, 103).rgb());
    v.ImageInterpolate()->click();
    EXPECT_EQ(v.RenderView().pixel(c), qRgb(10, 200, 30));
}

// In the map modify windows only the magnification bar repaints the lenses at once; opacity,
// rotation and smoothing show at the next repaint. The register windows repaint for all four.
TEST_F(ViewerTest, MapModifyWindowsRepaintLensesOnlyForMagnification)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    };
    for (const TViewerKind kind : {TViewerKind::MapSelect, TViewerKind::MapInsert}) {
        SCOPED_TRACE(int(kind));
        TDocumentViewer v(kind);
        v.resize(300, 200);
        v.show();
        v.SetBitmap(rzt::Pattern(400, 300));
        v.ShowMagnifier();
        QApplication::processEvents();
        PaintCounter counter;
        v.viewport()->installEventFilter(&counter);
        const bool immediate = kind == TViewerKind::MapInsert;
        v.MagnOpacity()->setValue(100);
        v.MagnRotation()->setValue(45);
        v.MagnInterpolate()->click();
        QApplication::processEvents();
        EXPECT_EQ(counter.paints > 0, immediate);
        v.MagnMagnification()->setValue(30);
        QApplication::processEvents();
        EXPECT_GT(counter.paints, 0);
        v.viewport()->removeEventFilter(&counter);
    }
}
