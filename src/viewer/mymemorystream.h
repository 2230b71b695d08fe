#pragma once
// TMyMemoryStream: a memory stream holding a whole file, read byte by byte or word by word.
// Reads never go past the end of the data: at the end ReadByte and ReadWord give -1.
#include <QByteArray>
#include <QString>

namespace rz {

class TMyMemoryStream {
public:
    TMyMemoryStream() = default;
    // Loads the whole file (native or Windows-form path); an unreadable file gives no data and
    // Loaded() false.
    explicit TMyMemoryStream(const QString& fileName);
    explicit TMyMemoryStream(const QByteArray& data) : data_(data), loaded_(true) {}

    bool Loaded() const { return loaded_; }
    qint64 Size() const { return data_.size(); }
    qint64 Position() const { return pos_; }
    void Seek(qint64 pos) { pos_ = pos < 0 ? 0 : (pos > Size() ? Size() : pos); }
    qint64 Remaining() const { return Size() - pos_; }
    const QByteArray& Data() const { return data_; }

    // Next byte (0..255), or -1 at the end of the data.
    int ReadByte();
    // Next two bytes as an unsigned 16-bit value, the first byte low when littleEndian is
    // true, high otherwise; -1 when fewer than two bytes are left (nothing is consumed then).
    int ReadWord(bool littleEndian);
    // Up to n bytes from the position.
    QByteArray Read(qint64 n);

private:
    QByteArray data_;
    qint64 pos_ = 0;
    bool loaded_ = false;
};

} // namespace rz
