#include "support/boxsize.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/dialogs.h"

namespace rz::test {

QSize ShownMessageSize(const QString& text)
{
    QSize size;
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

} // namespace rz::test
