/*
 * Reads a whole file, or takes a given byte array, and then reads it forward from a position that
 * moves only past bytes actually returned. Reads that would run past the data's end give -1 or
 * fewer bytes.
 */
#include "viewer/mymemorystream.h"

#include <QFile>

#include "platform/paths.h"

namespace rz {

TMyMemoryStream::TMyMemoryStream(const QString& fileName)
{
    QFile f(NativePath(fileName));
    if (f.open(QIODevice::ReadOnly)) {
        data_ = f.readAll();
        loaded_ = true;
    }
}

int TMyMemoryStream::ReadByte()
{
    if (pos_ >= Size())
        return -1;
    return uchar(data_[pos_++]);
}

int TMyMemoryStream::ReadWord(bool littleEndian)
{
    if (Remaining() < 2)
        return -1;
    const int a = uchar(data_[pos_]);
    const int b = uchar(data_[pos_ + 1]);
    pos_ += 2;
    // For the bytes 0x34 then 0x12, little-endian gives 0x1234 and big-endian gives 0x3412.
    return littleEndian ? (a | (b << 8)) : ((a << 8) | b);
}

QByteArray TMyMemoryStream::Read(qint64 n)
{
    if (n <= 0)
        return {};
    const qint64 k = n < Remaining() ? n : Remaining();
    QByteArray out = data_.mid(pos_, k);
    pos_ += k;
    return out;
}

} // namespace rz
