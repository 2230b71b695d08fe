#pragma once
// Internals shared by the picture loader's sources (not part of the viewer's interface).
#include <QImage>
#include <QString>

#include "viewer/imageloader.h"

#include <atomic>
#include <functional>
#include <thread>

struct tiff;

namespace rz::loader {

// Largest picture we try to allocate: 2 GB at the depth it is held (an A0 sheet scanned at
// 600 dpi is 70 MB at 1 bit); beyond it the file is refused instead of asking for many
// gigabytes because of a corrupt header.
constexpr qint64 kMaxBytes = qint64(1) << 31;
// Pixels of the largest scratch buffer a decoder asks for beside the picture.
constexpr qint64 kMaxPixels = qint64(1) << 29;

// Pictures of at least this many pixels are decoded with helper threads (when the machine has
// more than one core); smaller ones are not worth a thread.
constexpr qint64 kThreadedPixels = qint64(1) << 20;

inline void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// A picture of w x h pixels in `format` (ARGB32, Grayscale8 or Mono), not filled (the decoder
// writes every pixel), or a null image and the reason. The size is checked against kMaxBytes
// before any memory is asked for.
QImage allocImage(qint64 w, qint64 h, QString* error, QImage::Format format = QImage::Format_ARGB32);
// Pixels of a picture reduced by `f` (rounded up).
inline qint64 reduced(qint64 n, int f) { return (n + f - 1) / f; }
// The colour table of a Mono picture: bit value 1 is black when `oneIsBlack`.
void setBilevelColors(QImage& img, bool oneIsBlack);

// Number of threads a decode of `pixels` pixels may use (1 on a single core or a small picture).
int decodeThreads(qint64 pixels);

// Faults in the pages of a freshly allocated picture on a helper thread, top to bottom, while
// the decoder fills it: the kernel's page zeroing then runs beside the decoding instead of in
// the middle of it. Only maps pages (never writes data), so it can race the decoder safely.
// Does nothing for small pictures, on a single core or where the kernel lacks the call.
class PagePopulator {
public:
    explicit PagePopulator(QImage& img);
    ~PagePopulator(); // stops and joins
    PagePopulator(const PagePopulator&) = delete;
    PagePopulator& operator=(const PagePopulator&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// TIFF (first image) through libtiff. `open` returns a new handle on the same data each time
// it is called (the parallel decode reads independent strips or tiles on separate handles), or
// null with the library's error recorded.
using TiffOpener = std::function<tiff*()>;
TDecodedImage decodeTiff(const TiffOpener& open, int maxReduction, QString* error);
TiffOpener tiffFileOpener(const QString& nativePath);
TiffOpener tiffMemoryOpener(const QByteArray& data); // `data` must outlive the decode

} // namespace rz::loader
