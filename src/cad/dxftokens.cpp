/*
 * Reads DXF files one group at a time: each Next call yields a code and its typed value, read from
 * a QIODevice through one growable byte buffer. On the first call, Start tells the binary form (by
 * its sentinel) from text, skipping a UTF-8 byte order mark, and Next then goes to NextText or
 * NextBinary. Ensure keeps the bytes a step needs between pos_ and end_, moving unread bytes to
 * the front and growing the buffer, so a group's string view stays valid only until the next read.
 * The first failure stops every later read; cut_ marks a file that ends inside a group.
 */
#include "cad/dxftokens.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace rz::cad {

namespace {

// Both readers reject codes above this; DxfTypeOf gives String for them.
constexpr int kMaxCode = 1071;
// 4 MiB: the first buffer for a sequential device or for a file at least this large.
constexpr size_t kBlock = size_t(4) << 20;
constexpr char kSentinel[] = "AutoCAD Binary DXF\r\n\x1a"; // and a zero byte: 22 bytes
constexpr size_t kSentinelSize = 22;

// Later ranges overwrite earlier ones, so every code that no range names stays String; for example
// 1000 to 1003 and 1005 to 1009.
constexpr std::array<DxfType, kMaxCode + 1> MakeTypes()
{
    std::array<DxfType, kMaxCode + 1> t{};
    const auto set = [&t](int from, int to, DxfType type) {
        for (int c = from; c <= to; ++c)
            t[size_t(c)] = type;
    };
    set(0, kMaxCode, DxfType::String);
    set(10, 59, DxfType::Double);
    set(60, 79, DxfType::Int16);
    set(90, 99, DxfType::Int32);
    set(110, 149, DxfType::Double);
    set(160, 169, DxfType::Int64);
    set(170, 179, DxfType::Int16);
    set(210, 239, DxfType::Double);
    set(270, 289, DxfType::Int16);
    set(290, 299, DxfType::Flag);
    set(310, 319, DxfType::Chunk);
    set(370, 389, DxfType::Int16);
    set(400, 409, DxfType::Int16);
    set(420, 459, DxfType::Int32);
    set(460, 469, DxfType::Double);
    set(1004, 1004, DxfType::Chunk);
    set(1010, 1059, DxfType::Double);
    set(1060, 1070, DxfType::Int16);
    set(1071, 1071, DxfType::Int32);
    return t;
}

constexpr std::array<DxfType, kMaxCode + 1> kTypes = MakeTypes();

// The first line end (CR or LF) in [p, end), or end: eight bytes at a time, as most lines of a
// large file are short and a few (texts) long.
const char* LineEnd(const char* p, const char* end)
{
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        while (end - p >= 8) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            // XOR turns the wanted byte into zero. Subtracting one from each byte borrows through
            // a zero byte and sets its high bit, and ~lf or ~cr drops bytes whose high bit was
            // already set.
            const uint64_t lf = v ^ (ones * '\n'), cr = v ^ (ones * '\r');
            // The high bit of each byte that is zero in lf or cr (and perhaps of bytes after the
            // first such one, never before it).
            const uint64_t found = (((lf - ones) & ~lf) | ((cr - ones) & ~cr)) & highs;
            if (found)
                return p + std::countr_zero(found) / 8;
            p += 8;
        }
    }
    // The tail, and every byte on a big-endian machine, is scanned one byte at a time.
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A decimal number as the C locale writes it. A value too large for a double becomes an
// infinity, one too small zero (the readers drop entities whose numbers are not finite).
bool ParseDouble(std::string_view s, double& out)
{
    s = Trim(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    const char* end = s.data() + s.size();
    {
        // The common form, [-]digits[.digits] with at most 15 digits: the digits as an integer
        // over a power of ten, both exact in a double, so the one division rounds correctly
        // (the same double the general parse gives, in a fraction of its time).
        static constexpr double kTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
                                          1e14, 1e15};
        const char* p = s.data();
        const bool negative = *p == '-';
        p += negative;
        uint64_t digits = 0;
        int count = 0, decimals = 0;
        bool point = false;
        for (; p < end; ++p) {
            // A character below '0' wraps to a large unsigned value, so one comparison tests for a
            // digit.
            const unsigned v = unsigned(*p - '0');
            if (v < 10) {
                digits = digits * 10 + v;
                ++count;
                decimals += point;
            } else if (*p == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        // Example: "-12.5" gives digits 125 and decimals 1, so 125 / 10 = 12.5, negated. An
        // exponent, a second point or more than 15 digits falls through to from_chars.
        if (p == end && count > 0 && count <= 15) {
            const double v = double(digits) / kTen[decimals];
            out = negative ? -v : v;
            return true;
        }
    }
    const auto r = std::from_chars(s.data(), end, out);
    if (r.ptr != end)
        return false;
    // On overflow from_chars leaves out unchanged, so the value is chosen here. A negative
    // exponent gives 0, as in "1e-400"; otherwise the result is an infinity of the number's sign,
    // as "-1e400" gives minus infinity.
    if (r.ec == std::errc::result_out_of_range) {
        const size_t e = s.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-';
        const bool negative = s.front() == '-';
        out = tiny ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    return r.ec == std::errc();
}

// An integer; some writers put "1.0" where an integer belongs, which reads as 1.
bool ParseInt(std::string_view s, int64_t& out)
{
    s = Trim(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, out);
    if (r.ptr == end && r.ec == std::errc() && !s.empty())
        return true;
    double d = 0;
    if (!ParseDouble(s, d) || std::isnan(d))
        return false;
    constexpr double lo = double(std::numeric_limits<int64_t>::min());
    constexpr double hi = 9.2e18;
    // Values past the ends clamp to the int64 minimum or to 9.2e18. Others truncate toward zero,
    // so "1.9" gives 1 and "-1.9" gives -1.
    out = d <= lo ? std::numeric_limits<int64_t>::min() : (d >= hi ? int64_t(hi) : int64_t(d));
    return true;
}

} // namespace

DxfType DxfTypeOf(int code)
{
    return code >= 0 && code <= kMaxCode ? kTypes[size_t(code)] : DxfType::String;
}

// size_ is -1 for a sequential device, whose size is unknown.
DxfTokens::DxfTokens(QIODevice& in) : in_(in), size_(in.isSequential() ? -1 : in.size()) {}

bool DxfTokens::Fail(const QString& what)
{
    if (error_.isEmpty())
        error_ = what;
    done_ = true;
    return false;
}

bool DxfTokens::Ensure(size_t n)
{
    if (end_ - pos_ >= n)
        return true;
    if (eof_)
        return false;
    // Unread bytes move to the front, and consumed_ takes the dropped bytes, so consumed_ + pos_
    // stays the file offset of the next byte.
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
        consumed_ += int64_t(pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    if (buf_.size() < n)
        buf_.resize(std::max(n, buf_.size() * 2));
    // A short read loops on. A read of zero bytes, or an error, ends the input for good.
    while (end_ < n && !eof_) {
        if (end_ == buf_.size())
            buf_.resize(buf_.size() * 2);
        const qint64 got = in_.read(buf_.data() + end_, qint64(buf_.size() - end_));
        if (got <= 0)
            eof_ = true;
        else
            end_ += size_t(got);
    }
    return end_ - pos_ >= n;
}

bool DxfTokens::Start()
{
    started_ = true;
    // One block, or the whole of a smaller file, at first.
    size_t first = kBlock;
    if (!in_.isSequential()) {
        const qint64 left = in_.size() - in_.pos();
        // left + 1, clamped between 64 bytes and a block: a 1000-byte file gets a 1001-byte
        // buffer, larger than the file.
        first = size_t(std::clamp<qint64>(left + 1, 64, qint64(kBlock)));
    }
    buf_.resize(first);
    // 24 bytes: the sentinel plus the two bytes that tell the code width.
    Ensure(kSentinelSize + 2);
    const size_t have = end_ - pos_;
    const size_t prefix = std::min<size_t>(have, 18);
    // The first 18 bytes decide. A file that matches them but then differs from the sentinel is a
    // bad binary file, not text.
    binary_ = have >= 18 && std::memcmp(buf_.data(), kSentinel, prefix) == 0;
    if (!binary_) {
        if (have >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0)
            pos_ += 3; // a UTF-8 byte order mark
        return true;
    }
    if (have < kSentinelSize || std::memcmp(buf_.data(), kSentinel, kSentinelSize) != 0) {
        cut_ = have < kSentinelSize;
        return Fail(QStringLiteral("binary sentinel"));
    }
    pos_ = kSentinelSize;
    if (have == kSentinelSize) {
        // A binary file holding only the sentinel ends without an error.
        done_ = true; // nothing after the sentinel
        return false;
    }
    if (buf_[pos_] != 0)
        return Fail(QStringLiteral("first group code is not 0"));
    if (have < kSentinelSize + 2) {
        cut_ = true;
        done_ = true;
        return false;
    }
    // The first group is (0, "SECTION"): a second zero byte means two-byte group codes.
    shortCodes_ = buf_[pos_ + 1] != 0;
    return true;
}

bool DxfTokens::Next(DxfGroup& g)
{
    if (done_)
        return false;
    // Every path by which Start returns false sets done_, so later calls return false at once.
    if (!started_ && !Start())
        return false;
    return binary_ ? NextBinary(g) : NextText(g);
}

bool DxfTokens::TextLine(std::string_view& out)
{
    // Lines end in LF, CR LF, CR alone or CR CR LF, as the systems that wrote them have it.
    size_t scanned = 0;
    for (;;) {
        const char* b = buf_.data() + pos_;
        const size_t avail = end_ - pos_;
        const char* stop = LineEnd(b + scanned, b + avail);
        size_t len = size_t(stop - b), ending = 0;
        if (len < avail) {
            ending = 1;
            if (*stop == '\r') {
                // A CR needs up to two more bytes to tell CR alone from CR LF or CR CR LF; a code
                // line ending CR CR LF consumes all three.
                if (len + 3 > avail && !eof_) {
                    scanned = len; // what follows the CR decides: read on
                    Ensure(len + 3);
                    continue;
                }
                if (len + 1 < avail && stop[1] == '\n')
                    ending = 2;
                else if (len + 2 < avail && stop[1] == '\r' && stop[2] == '\n')
                    ending = 3;
            }
        } else if (eof_) {
            if (avail == 0)
                return false;
            len = avail; // the last line without its line end
        } else {
            // No line end is in the buffer yet: read at least one more byte and resume the scan
            // where it stopped.
            scanned = avail;
            Ensure(avail + 1);
            continue;
        }
        pos_ += len + ending;
        out = std::string_view(b, len);
        ++line_;
        return true;
    }
}

bool DxfTokens::NextText(DxfGroup& g)
{
    std::string_view codeLine;
    if (!TextLine(codeLine)) {
        done_ = true;
        return false;
    }
    // The group code: digits between blanks.
    const char* p = codeLine.data();
    const char* const lineEnd = p + codeLine.size();
    while (p < lineEnd && (*p == ' ' || *p == '\t'))
        ++p;
    int code = 0;
    const char* const digits = p;
    for (; p < lineEnd && unsigned(*p - '0') < 10; ++p)
        code = std::min(code * 10 + (*p - '0'), kMaxCode + 1);
    const bool number = p > digits;
    while (p < lineEnd && (*p == ' ' || *p == '\t' || *p == '\r'))
        ++p;
    if (!number && Trim(codeLine).empty()) {
        // Blank lines are allowed only at the very end of the file.
        std::string_view more;
        while (TextLine(more))
            if (!Trim(more).empty())
                return Fail(QStringLiteral("blank group code"));
        done_ = true;
        return false;
    }
    // In text files a group's position is the line number of its code line.
    groupStart_ = line_;
    if (!number || p != lineEnd || code > kMaxCode)
        return Fail(QStringLiteral("group code"));
    std::string_view value;
    if (!TextLine(value)) {
        // A code line without a value line means the file was cut inside a group.
        cut_ = true;
        done_ = true;
        return false;
    }
    g.code = code;
    g.type = kTypes[size_t(code)];
    g.s = value;
    switch (g.type) {
    case DxfType::Double:
        if (!ParseDouble(value, g.d))
            return Fail(QStringLiteral("number"));
        break;
    case DxfType::Int16:
    case DxfType::Int32:
    case DxfType::Int64:
    case DxfType::Flag:
        if (!ParseInt(value, g.i))
            return Fail(QStringLiteral("integer"));
        break;
    case DxfType::String:
    case DxfType::Chunk:
        break;
    }
    return true;
}

bool DxfTokens::NextBinary(DxfGroup& g)
{
    // In binary files a group's position is its byte offset in the file.
    groupStart_ = consumed_ + int64_t(pos_);
    if (!Ensure(1)) {
        done_ = true;
        return false;
    }
    const auto cut = [this] {
        cut_ = true;
        done_ = true;
        return false;
    };
    const auto* u = reinterpret_cast<const uchar*>(buf_.data());
    int code;
    if (shortCodes_) {
        code = u[pos_++];
        // In the one-byte form, 255 escapes to a 16-bit little-endian code that follows it.
        if (code == 255) {
            if (!Ensure(2))
                return cut();
            // Ensure may move or reallocate the buffer, so u is taken afresh after each call.
            u = reinterpret_cast<const uchar*>(buf_.data());
            code = qFromLittleEndian<qint16>(u + pos_);
            pos_ += 2;
        }
    } else {
        if (!Ensure(2))
            return cut();
        u = reinterpret_cast<const uchar*>(buf_.data());
        code = qFromLittleEndian<qint16>(u + pos_);
        pos_ += 2;
    }
    if (code < 0 || code > kMaxCode)
        return Fail(QStringLiteral("group code"));
    g.code = code;
    g.type = kTypes[size_t(code)];
    g.s = std::string_view();
    size_t size = 0;
    switch (g.type) {
    case DxfType::Double:
    case DxfType::Int64:
        size = 8;
        break;
    case DxfType::Int32:
        size = 4;
        break;
    case DxfType::Int16:
        size = 2;
        break;
    case DxfType::Flag:
        size = 1;
        break;
    case DxfType::Chunk: {
        if (!Ensure(1))
            return cut();
        // A chunk is a length byte followed by up to 255 bytes of data.
        const size_t n = uchar(buf_[pos_]);
        if (!Ensure(1 + n))
            return cut();
        g.s = std::string_view(buf_.data() + pos_ + 1, n);
        pos_ += 1 + n;
        return true;
    }
    case DxfType::String: {
        size_t scanned = 0;
        for (;;) {
            const size_t avail = end_ - pos_;
            // Strings end at a zero byte. After each read the search resumes where the last one
            // stopped.
            const void* z = avail > scanned ? std::memchr(buf_.data() + pos_ + scanned, 0, avail - scanned) : nullptr;
            if (z) {
                const size_t len = size_t(static_cast<const char*>(z) - (buf_.data() + pos_));
                g.s = std::string_view(buf_.data() + pos_, len);
                pos_ += len + 1;
                return true;
            }
            scanned = avail;
            if (!Ensure(avail + 1))
                return cut();
        }
    }
    }
    if (!Ensure(size))
        return cut();
    const uchar* p = reinterpret_cast<const uchar*>(buf_.data()) + pos_;
    pos_ += size;
    switch (g.type) {
    case DxfType::Double: {
        const quint64 bits = qFromLittleEndian<quint64>(p);
        std::memcpy(&g.d, &bits, 8);
        break;
    }
    case DxfType::Int64:
        g.i = qFromLittleEndian<qint64>(p);
        break;
    case DxfType::Int32:
        g.i = qFromLittleEndian<qint32>(p);
        break;
    case DxfType::Int16:
        g.i = qFromLittleEndian<qint16>(p);
        break;
    default:
        g.i = p[0];
        break;
    }
    return true;
}

int64_t DxfTokens::BytesLeft() const
{
    if (size_ < 0)
        return -1;
    // Bytes not yet handed out, counting those still in the buffer: the size minus the offset of
    // the next byte, never below 0.
    return std::max<int64_t>(0, size_ - (consumed_ + int64_t(pos_)));
}

} // namespace rz::cad
