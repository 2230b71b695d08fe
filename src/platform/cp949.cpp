/*
 * Converts text between Qt strings and CP949 bytes through iconv, measures and cuts text by its
 * CP949 byte length, and caps a line edit at such a length. Each direction keeps one iconv
 * descriptor per thread, and bytes that cannot be converted are replaced instead of failing the
 * call. Truncation prices each code point by converting it alone.
 */
#include "platform/cp949.h"

#include <QLineEdit>

#include <cerrno>
#include <iconv.h>

namespace rz {

namespace {

// One conversion descriptor per direction and thread; iconv descriptors are not shareable.
class Converter {
public:
    Converter(const char* to, const char* from)
        : cd_(iconv_open(to, from))
    {
    }
    ~Converter()
    {
        // iconv_open returns (iconv_t)-1 on failure; such a descriptor is never closed.
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts input; a sequence that cannot be converted is replaced by `replacement` and
    // skipped by skipLength(bytes at the failure point) bytes.
    template <typename Skip>
    QByteArray run(const QByteArray& input, const QByteArray& replacement, Skip skipLength) const
    {
        QByteArray out;
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return out;
        // Resets shift state left by an earlier call.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.reserve(input.size() * 2 + 8);
        char buffer[4096];
        char* in = const_cast<char*>(input.constData());
        size_t inLeft = static_cast<size_t>(input.size());
        while (inLeft > 0) {
            char* o = buffer;
            size_t oLeft = sizeof buffer;
            const size_t r = iconv(cd_, &in, &inLeft, &o, &oLeft);
            out.append(buffer, static_cast<qsizetype>(o - buffer));
            if (r != static_cast<size_t>(-1))
                break;
            // E2BIG only means the 4096-byte buffer filled; its contents are already appended, so
            // the loop converts on.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (incomplete sequence at the end)
            out.append(replacement);
            size_t skip = skipLength(reinterpret_cast<const unsigned char*>(in), inLeft);
            // A zero or overlong skip drops the rest of the input, so the loop always ends.
            if (skip == 0 || skip > inLeft)
                skip = inLeft;
            in += skip;
            inLeft -= skip;
        }
        return out;
    }

private:
    iconv_t cd_;
};

// Sequence length from the UTF-8 lead byte, capped at the bytes left; a stray continuation byte
// counts as one.
size_t utf8SequenceLength(const unsigned char* p, size_t left)
{
    const unsigned char c = p[0];
    size_t n = 1;
    if (c >= 0xF0)
        n = 4;
    else if (c >= 0xE0)
        n = 3;
    else if (c >= 0xC0)
        n = 2;
    return n <= left ? n : left;
}

const Converter& toCp949()
{
    thread_local Converter c("CP949", "UTF-8");
    return c;
}

const Converter& fromCp949()
{
    thread_local Converter c("UTF-8", "CP949");
    return c;
}

// ASCII costs one byte; other code points are converted alone, so an unmappable one counts as the
// single byte of its "?".
int codePointBytes(char32_t cp)
{
    if (cp < 0x80)
        return 1;
    return static_cast<int>(ToCp949(QString::fromUcs4(&cp, 1)).size());
}

} // namespace

QByteArray ToCp949(const QString& text)
{
    return toCp949().run(text.toUtf8(), QByteArrayLiteral("?"), utf8SequenceLength);
}

QString FromCp949(const QByteArray& bytes)
{
    // Each undecodable byte becomes U+FFFD and is skipped on its own, so the next byte starts a
    // fresh attempt.
    const QByteArray utf8 = fromCp949().run(bytes, QByteArrayLiteral("\xEF\xBF\xBD"),
                                            [](const unsigned char*, size_t) { return size_t(1); });
    return QString::fromUtf8(utf8);
}

int Cp949Length(const QString& text)
{
    return static_cast<int>(ToCp949(text).size());
}

bool IsValidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong three- and four-byte forms, values past 0x10FFFF and surrogates are rejected.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

QString Cp949Truncate(const QString& text, int maxBytes)
{
    if (maxBytes <= 0)
        return QString();
    int total = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        char32_t cp = text.at(i).unicode();
        qsizetype units = 1;
        // A surrogate pair is measured as one code point; a lone surrogate is measured by itself.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const int bytes = codePointBytes(cp);
        // Stops before the first code point that would pass the limit, so no character is split:
        // maxBytes 3 with 2-byte code points keeps one.
        if (total + bytes > maxBytes)
            break;
        total += bytes;
        i += units;
    }
    return text.left(i);
}

void LimitCp949Bytes(QLineEdit* edit, int maxBytes)
{
    // Runs on the user's edits only (typing, pasting, deleting); text set by the program is
    // left as it is. What the user inserted before the cursor is cut, the rest is kept.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, maxBytes](const QString& text) {
        if (Cp949Length(text) <= maxBytes)
            return;
        const int cursor = edit->cursorPosition();
        const QString tail = text.mid(cursor);
        // Bytes left for the text before the cursor once everything after it is kept whole.
        const int room = maxBytes - Cp949Length(tail);
        QString head;
        QString result;
        // If the tail alone is over the limit, the whole text is cut from the end instead.
        if (room >= 0) {
            head = Cp949Truncate(text.left(cursor), room);
            result = head + tail;
        } else {
            result = Cp949Truncate(text, maxBytes);
            head = result;
        }
        edit->setText(result);
        // The cursor lands right after the kept head, where the user's insertion was cut.
        edit->setCursorPosition(static_cast<int>(head.size()));
    });
}

} // namespace rz
