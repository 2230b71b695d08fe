/*
 * Shows the real message box of QtDialogs and measures it, then checks the text of a box that
 * lists more files than fit. ShownMessageSize polls for the box with a timer while Message is
 * open; ExpectListedBox uses that size, then parses the box's text and reads the list file the
 * text names.
 */
#include "support/boxsize.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <QMessageBox>
#include <QTimer>

#include "core/storeintent.h"
#include "platform/dialogs.h"

namespace rz::test {

QSize ShownMessageSize(const QString& text)
{
    QSize size;
    // Every 10 ms the timer looks at the active modal widget; only once that is a visible
    // QMessageBox does it stop, read the frame size and reject the box, so no person has to close
    // it. If no box ever shows, size stays empty.
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer.stop();
        size = box->frameGeometry().size();
        box->reject();
    });
    timer.start();
    QtDialogs().Message(text);
    return size;
}

void ExpectListedBox(const QString& box, const QString& records, const QStringList& files, const QString& tail)
{
    const QSize size = ShownMessageSize(box);
    EXPECT_FALSE(size.isEmpty());
    EXPECT_LE(size.width(), kBoxScreen.width()) << size.width() << " x " << size.height();
    EXPECT_LE(size.height(), kBoxScreen.height()) << size.width() << " x " << size.height();
    // The shown part ends at the blank line before the count line; listed counts the files not
    // found in it, e.g. 50 files of which 12 are shown must give a count of 38.
    const qsizetype rest = box.indexOf(QStringLiteral("\n\n그 밖의 파일 "));
    ASSERT_GT(rest, 0) << box.toStdString();
    const QString shown = box.left(rest);
    EXPECT_EQ(shown.count(QLatin1Char('\n')) + 1, kShownLines) << box.toStdString();
    // The lines after the blank line are the count line, the list's path and, when tail is given,
    // two more, the last of which starts with tail.
    const QStringList after = box.mid(rest + 2).split(QLatin1Char('\n'));
    int listed = 0;
    for (const QString& f : files)
        listed += shown.contains(f) ? 0 : 1;
    EXPECT_EQ(after.value(0), QStringLiteral("그 밖의 파일 %1개는 전체 목록에 있습니다:").arg(listed)) << box.toStdString();
    const QString list = after.value(1);
    EXPECT_TRUE(list.startsWith(records + QLatin1Char('/') + kActionListPrefix)) << box.toStdString();
    EXPECT_EQ(after.size(), tail.isEmpty() ? 2 : 4) << box.toStdString();
    if (!tail.isEmpty()) {
        EXPECT_TRUE(after.last().startsWith(tail)) << box.toStdString();
    }
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << list.toStdString();
    const QString whole = QString::fromUtf8(f.readAll());
    // Each file must appear in the list followed by a newline or a space.
    for (const QString& file : files)
        EXPECT_TRUE(whole.contains(file + QLatin1Char('\n')) || whole.contains(file + QLatin1Char(' ')))
            << file.toStdString();
}

} // namespace rz::test
