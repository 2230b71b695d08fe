// Every window of the program keeps all its controls reachable on a 1366 x 768 screen: its
// layout asks for no more than the screen less a window frame, and at that size every button,
// box and list lies inside the window.
#include <QAbstractButton>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>

#include "app/workwindows.h"
#include "core/windowregistry.h"
#include "core/workwindow.h"
#include "books/bookwindows.h"
#include "search/searchwindows.h"
#include "sheets/sheetwindows.h"
#include "shellfixture.h"

namespace rz::test {
namespace {

using ScreenFitTest = ShellTest;

const QSize kScreen(1366, 768 - kFrameAllowance);

TEST_P(ScreenFitTest, EveryWindowFitsA1366x768Screen)
{
    WriteStandardIni();
    AddMember("kim", "pw", ulChiefAdmin);
    RegisterSheetWindows();
    RegisterBookWindows();
    RegisterSearchWindows();
    auto m = StartAs("kim", "pw");
    for (const WorkWindowInfo& info : WorkWindowCatalogue()) {
        SCOPED_TRACE(info.className.toStdString());
        QWidget* w = CreateWorkWindow(info.className);
        ASSERT_NE(w, nullptr);
        w->show();
        QCoreApplication::processEvents();
        const QSize min = w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_LE(min.width(), kScreen.width()) << "minimum " << min.width() << " x " << min.height();
        EXPECT_LE(min.height(), kScreen.height()) << "minimum " << min.width() << " x " << min.height();
        w->resize(w->size().boundedTo(kScreen));
        if (w->layout())
            w->layout()->activate();
        QCoreApplication::processEvents();
        const QRect area(QPoint(0, 0), kScreen);
        for (QWidget* c : w->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c)
                || qobject_cast<QLineEdit*>(c);
            if (!control || !c->isVisibleTo(w) || c->window() != w)
                continue;
            const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
            EXPECT_TRUE(area.contains(r)) << c->objectName().toStdString() << " at " << r.x() << ","
                                          << r.y() << " " << r.width() << "x" << r.height();
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    m->close();
}

RZ_INSTANTIATE_ENGINES(ScreenFitTest);

} // namespace
} // namespace rz::test
