#include "platform/errors.h"

#include "platform/dialogs.h"

namespace rz {

Error::Error(const QString& message)
    : std::runtime_error(message.toStdString())
    , message_(message)
{
}

void ThrowConversionError(const QString& text)
{
    throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

int StrToInt(const QString& text)
{
    // Blanks around the number are tolerated; a sign is allowed, nothing else.
    const QString t = text.trimmed();
    bool ok = false;
    int value = 0;
    if (!t.isEmpty() && !t.contains(QLatin1Char(' ')))
        value = t.toInt(&ok, 10);
    if (!ok)
        ThrowConversionError(text);
    return value;
}

bool Guard(const std::function<void()>& fn)
{
    QString text;
    try {
        fn();
        return true;
    } catch (const Error& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    // A box always says something: an exception without a text is an unknown error.
    if (text.trimmed().isEmpty())
        text = QStringLiteral("Unknown error");
    dialogs().Message(text);
    return false;
}

} // namespace rz
