#pragma once
// Code page 949 (Korean) helpers. Every length limit of the system counts CP949 bytes:
// a Hangul syllable is two bytes, ASCII one.
#include <QByteArray>
#include <QString>

class QLineEdit;

namespace rz {

int Cp949Length(const QString& text);               // byte length in CP949
QByteArray ToCp949(const QString& text);            // unmappable characters become '?'
QString FromCp949(const QByteArray& bytes);
bool IsValidUtf8(const QByteArray& bytes);
// Longest prefix of text whose CP949 length is at most maxBytes (never splits a character).
QString Cp949Truncate(const QString& text, int maxBytes);
// Limits a line edit to maxBytes CP949 bytes: typing or pasting past the limit is cut.
void LimitCp949Bytes(QLineEdit* edit, int maxBytes);

} // namespace rz
