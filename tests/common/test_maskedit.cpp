// Masked fields take what is typed: the caret lands on the first blank when the field is
// entered or clicked, whatever place of the field the mouse hits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "common/maskedit.h"

namespace rz {
namespace {

// A window with the masked field and a neighbour that holds the focus before the field is
// entered.
struct Window {
    QWidget window;
    QLineEdit* before = nullptr;
    QLineEdit* edit = nullptr;

    Window(const QString& mask, const QString& text)
    {
        auto* lay = new QVBoxLayout(&window);
        before = new QLineEdit(&window);
        edit = new QLineEdit(&window);
        edit->setFixedWidth(200); // room after the text, where a careless click lands
        SetEditMask(edit, mask);
        edit->setText(text);
        lay->addWidget(before);
        lay->addWidget(edit);
        window.show();
        QApplication::setActiveWindow(&window);
        before->setFocus();
        QCoreApplication::processEvents();
    }
    void ClickAt(int x) { QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2)); }
    // A click near the right end of the field, well past its text.
    void ClickAtEnd() { ClickAt(edit->width() - 8); }
};

struct Case {
    const char* mask;
    const char* text;  // the field's text before the click
    const char* typed; // what the clerk types after entering the field
    const char* shown; // the field's text as shown afterwards
};

const Case kCases[] = {
    {"0000", "", "2008", "2008"},                   // the empty year of a search
    {"0000", "20", "08", "2008"},                   // half typed: the rest follows
    {"9999-99-99;_", "", "20240105", "2024-01-05"}, // a date, the literals passed over
    {"9999-99-99;_", "2024", "0105", "2024-01-05"},
    {"###0", "0000", "1998", "1998"},               // full: overwritten from the start
    {"000000-0000000;_", "", "0101013234567", "010101-3234567"},
};

TEST(MaskEdit, AClickPastTheTextTypesIntoTheFirstBlank)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.text);
        Window w(QString::fromLatin1(c.mask), QString::fromLatin1(c.text));
        w.ClickAtEnd();
        ASSERT_TRUE(w.edit->hasFocus());
        QTest::keyClicks(w.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(w.edit->displayText(), QString::fromLatin1(c.shown));
    }
}

TEST(MaskEdit, TabAndCodeEnterAtTheFirstBlank)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + c.text);
        {
            Window w(QString::fromLatin1(c.mask), QString::fromLatin1(c.text));
            QTest::keyClick(w.before, Qt::Key_Tab);
            ASSERT_TRUE(w.edit->hasFocus());
            QTest::keyClicks(w.edit, QString::fromLatin1(c.typed));
            EXPECT_EQ(w.edit->displayText(), QString::fromLatin1(c.shown)) << "Tab";
        }
        {
            Window w(QString::fromLatin1(c.mask), QString::fromLatin1(c.text));
            w.edit->setCursorPosition(w.edit->displayText().size());
            w.edit->setFocus(); // as an Enter chain or a ticked box moves on
            QTest::keyClicks(w.edit, QString::fromLatin1(c.typed));
            EXPECT_EQ(w.edit->displayText(), QString::fromLatin1(c.shown)) << "from code";
        }
    }
}

TEST(MaskEdit, AClickOnATypedDigitCorrectsIt)
{
    Window w(QStringLiteral("0000"), QStringLiteral("2018"));
    w.ClickAt(3); // on the first digit's left half
    ASSERT_EQ(w.edit->cursorPosition(), 0);
    QTest::keyClicks(w.edit, QStringLiteral("1"));
    EXPECT_EQ(w.edit->displayText(), QStringLiteral("1018"));

    // A half-typed field clicked on a typed digit keeps the caret there as well.
    Window h(QStringLiteral("0000"), QStringLiteral("29"));
    h.ClickAt(3);
    EXPECT_EQ(h.edit->cursorPosition(), 0);
}

} // namespace
} // namespace rz
