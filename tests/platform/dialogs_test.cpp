// The real message boxes of QtDialogs: caption, buttons, icon, default button and the answer
// of each way out. A timer inspects the open box and closes it, so no test waits for a person.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "platform/dialogs.h"
#include "platform/errors.h"

namespace {

struct BoxSeen {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    int width = 0;
};

// Runs show() while a timer waits for the modal box, records it and lets act() close it;
// when no act() is given (or it leaves the box open) the box is closed with Escape.
BoxSeen Inspect(const std::function<void()>& show, const std::function<void(QMessageBox*)>& act = nullptr)
{
    BoxSeen seen;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer.stop();
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text().remove(QLatin1Char('&'));
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.width = box->width();
        if (act)
            act(box);
        if (box->isVisible())
            box->reject();
    });
    timer.start();
    show();
    return seen;
}

void PressKey(QMessageBox* box, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(box, &press);
}

TEST(QtBoxes, MessageIsTheApplicationBoxWithOneOkAndNoIcon)
{
    rz::QtDialogs qt;
    const BoxSeen seen = Inspect([&] { qt.Message(QStringLiteral("자료가 없습니다.")); });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Revozod VK");
    EXPECT_EQ(seen.text, QStringLiteral("자료가 없습니다."));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons.size(), 1);
}

// A box of a short text is still wide enough for a title bar to show its title whole: the title's
// bold text beside the bar's icon and three buttons.
TEST(QtBoxes, BoxesAreWideEnoughForTheirTitle)
{
    rz::QtDialogs qt;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics fm(font);
    const int decorations = 4 * fm.height();
    struct Case {
        const char* title;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"Revozod VK", [&] { qt.Message(QStringLiteral("확인")); }},
        {"Revozod VK", [&] { qt.Warning(QStringLiteral("확인")); }},
        {"Information", [&] { qt.Question(QStringLiteral("확인?")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const BoxSeen seen = Inspect(c.show);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, QString::fromLatin1(c.title));
        EXPECT_GE(seen.width, fm.horizontalAdvance(seen.title) + decorations);
        EXPECT_GE(seen.width, rz::TitleBarWidth(seen.title));
    }
}

TEST(QtBoxes, GuardShowsTheErrorInTheApplicationBox)
{
    rz::Dialogs& previous = rz::dialogs();
    rz::QtDialogs qt;
    rz::setDialogs(&qt);
    bool result = true;
    const BoxSeen seen = Inspect([&] { result = rz::Guard([] { throw rz::Error("Unable to write to x.ini"); }); });
    rz::setDialogs(&previous);
    EXPECT_FALSE(result);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, "Revozod VK");
    EXPECT_EQ(seen.text, "Unable to write to x.ini");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons.size(), 1);
}

TEST(QtBoxes, QuestionIsInformationWithYesDefaultAndOnlyNoCancels)
{
    rz::QtDialogs qt;
    struct Case {
        const char* what;
        std::function<void(QMessageBox*)> act;
        bool answer;
    };
    const Case cases[] = {
        {"Enter takes the default Yes", [](QMessageBox* b) { PressKey(b, Qt::Key_Return); }, true},
        {"Yes button", [](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, true},
        {"No button", [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, false},
        {"Escape counts as No", [](QMessageBox* b) { PressKey(b, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool answer = !c.answer;
        const BoxSeen seen = Inspect([&] { answer = qt.Question(QStringLiteral("삭제하시겠습니까?")); }, c.act);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Information");
        EXPECT_EQ(seen.icon, QMessageBox::Information);
        EXPECT_EQ(seen.buttons.size(), 2);
        EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);
        EXPECT_EQ(answer, c.answer);
    }
}

} // namespace
