#pragma once
// The group-code stream of a DXF file, ASCII or binary: each group is a code and a value whose
// type the code decides (string, double, 16/32/64-bit integer, flag byte, binary chunk). The
// file is read in large blocks into one buffer; a group's string value points into that buffer
// and stays valid until the next group is read. Numbers are parsed without locale and kept as
// doubles and 64-bit integers.
//
// A binary file starts with the 22-byte sentinel "AutoCAD Binary DXF\r\n\x1a\0"; its group codes
// are two bytes (one byte with an escape 255 in R12 files, told by the first value's place).
// Nothing in the data is trusted: a group code outside 0..1071, a number that does not parse or
// a value cut off by the end of the file ends the stream with an error and the position (line
// of an ASCII file, byte of a binary one) where it was found.
#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

class QIODevice;

namespace rz::cad {

enum class DxfType : uint8_t { String, Double, Int16, Int32, Int64, Flag, Chunk };

// The value type of a group code in 0..1071 (codes without a type of their own are strings).
DxfType DxfTypeOf(int code);

struct DxfGroup {
    int code = 0;
    DxfType type = DxfType::String;
    double d = 0;       // Double
    int64_t i = 0;      // Int16, Int32, Int64, Flag
    std::string_view s; // String (and Chunk: the raw bytes, or the hex text of an ASCII file)

    bool Is(int c, std::string_view v) const { return code == c && s == v; }
};

class DxfTokens {
public:
    // Reads from `in`, which must be open for reading; `in` outlives the tokens.
    explicit DxfTokens(QIODevice& in);

    // The next group into `g`; false at the end of the data or at a fault (Failed() tells).
    bool Next(DxfGroup& g);

    bool Binary() const { return binary_; }
    // A fault in the data (not merely its end): the stream stopped there.
    bool Failed() const { return !error_.isEmpty(); }
    // The data ended inside a group (a cut file).
    bool Cut() const { return cut_; }
    QString Error() const { return error_; }
    // Where the last group read starts: its line (from 1) in an ASCII file, its byte offset in a
    // binary one.
    int64_t Position() const { return binary_ ? groupStart_ : line_; }

    // Bytes read from the device so far.
    int64_t BytesRead() const { return consumed_ + int64_t(end_); }
    // Bytes of the data after the last group read; -1 when the device does not tell its size.
    int64_t BytesLeft() const;

private:
    bool Start();
    bool Ensure(size_t n);           // at least n bytes from pos_, unless the data ends first
    bool TextLine(std::string_view& out);
    bool NextText(DxfGroup& g);
    bool NextBinary(DxfGroup& g);
    bool Fail(const QString& what);

    QIODevice& in_;
    int64_t size_; // of the device when it tells it (asked once: a file asks the system each time), else -1
    std::vector<char> buf_;
    size_t pos_ = 0, end_ = 0;
    int64_t consumed_ = 0; // bytes dropped from the buffer's front so far
    bool eof_ = false;
    bool started_ = false;
    bool binary_ = false;
    bool shortCodes_ = false; // R12 binary: one-byte group codes
    bool cut_ = false;
    bool done_ = false;
    int64_t line_ = 0;
    int64_t groupStart_ = 0;
    QString error_;
};

} // namespace rz::cad
