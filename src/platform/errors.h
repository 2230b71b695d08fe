#pragma once
// Errors of the system and the handler guard.
//
// Every handler of a window runs inside Guard(): an exception ends the action and its text
// is shown in the standard error box (application title, one OK button, no icon); the window
// stays open and what the action already did stays done.
#include <QString>
#include <functional>
#include <stdexcept>

namespace rz {

// The one exception type the system raises on purpose. Database errors, conversion errors of
// settings readers and "Unable to write to %s" are all raised as Error.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message);
    QString message() const { return message_; }

private:
    QString message_;
};

// Conversion error of a numeric text (the text of a settings key or a field), e.g.
// "'abc' is not a valid integer value".
[[noreturn]] void ThrowConversionError(const QString& text);

// Integer of a decimal text; raises the conversion error for anything else (blanks around
// the digits are allowed, as the platform's conversion allows them).
int StrToInt(const QString& text);

// Runs fn; any exception (Error, std::exception, anything else) is shown through
// dialogs().Message() and swallowed ("Unknown error" for one without a text, so that no box
// comes up empty). Returns false when fn threw.
bool Guard(const std::function<void()>& fn);

} // namespace rz
