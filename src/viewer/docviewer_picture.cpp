// The document viewer's page: what is held of it (reduced, full, failed), loading at the
// resolution the zoom needs, the full resolution brought when the zoom or an edit asks, and the
// quarter turns of pictures held at 1, 8 or 32 bits a pixel.
#include <QFileInfo>
#include <QScrollBar>
#include <cmath>

#include "platform/errors.h"
#include "platform/paths.h"
#include "viewer/docviewer_p.h"
#include "viewer/documentviewer.h"
#include "viewer/imageloader.h"

namespace rz {

namespace viewer {

int ReductionFor(double scale)
{
    for (int f = 8; f > 1; f /= 2)
        if (1.0 / f >= scale - 1e-9)
            return f;
    return 1;
}

QImage Turned90(const QImage& src)
{
    // Quarter turn clockwise: source (x, y) goes to (H - 1 - y, x); done in tiles so that both
    // pictures are walked through the cache.
    const int w = src.width(), h = src.height();
    QImage out(h, w, src.format());
    if (out.isNull())
        return out;
    if (src.format() == QImage::Format_Mono) {
        out.setColorTable(src.colorTable());
        out.fill(0);
        const qsizetype ibpl = src.bytesPerLine(), obpl = out.bytesPerLine();
        const uchar* in = src.constBits();
        uchar* o = out.bits();
        // Blocks of 8 x 8 pixels: eight source bytes (one column of bytes, eight rows from the
        // bottom up) transposed as a 64-bit matrix give eight bytes of eight output rows.
        const int bw = w / 8, bh = h / 8;
        for (int k = 0; k < bh; ++k) {
            const uchar* rows[8];
            for (int j = 0; j < 8; ++j)
                rows[j] = in + ibpl * (h - 1 - 8 * k - j);
            for (int bx = 0; bx < bw; ++bx) {
                quint64 x = 0;
                for (int j = 0; j < 8; ++j)
                    x = (x << 8) | rows[j][bx];
                quint64 t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
                x = x ^ t ^ (t << 7);
                t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
                x = x ^ t ^ (t << 14);
                t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
                x = x ^ t ^ (t << 28);
                uchar* col = o + obpl * (8 * bx) + k;
                for (int i = 0; i < 8; ++i)
                    col[obpl * i] = uchar(x >> (56 - 8 * i));
            }
        }
        // What the blocks leave: the columns past the last whole byte, the rows above the last
        // whole block.
        auto put = [&](int x, int y) {
            if (in[ibpl * y + (x >> 3)] & (0x80 >> (x & 7))) {
                const int nx = h - 1 - y;
                o[obpl * x + nx / 8] |= uchar(0x80 >> (nx & 7));
            }
        };
        for (int y = 0; y < h; ++y)
            for (int x = bw * 8; x < w; ++x)
                put(x, y);
        for (int y = 0; y < h - 8 * bh; ++y)
            for (int x = 0; x < bw * 8; ++x)
                put(x, y);
        return out;
    }
    const int bytes = src.depth() / 8; // 1 or 4
    const qsizetype ibpl = src.bytesPerLine(), obpl = out.bytesPerLine();
    const uchar* in = src.constBits();
    uchar* o = out.bits();
    constexpr int T = 64;
    for (int ty = 0; ty < h; ty += T)
        for (int tx = 0; tx < w; tx += T) {
            const int ey = std::min(ty + T, h), ex = std::min(tx + T, w);
            for (int y = ty; y < ey; ++y) {
                const int nx = h - 1 - y;
                if (bytes == 4) {
                    const auto* row = reinterpret_cast<const quint32*>(in + ibpl * y);
                    for (int x = tx; x < ex; ++x)
                        reinterpret_cast<quint32*>(o + obpl * x)[nx] = row[x];
                } else {
                    const uchar* row = in + ibpl * y;
                    for (int x = tx; x < ex; ++x)
                        o[obpl * x + nx] = row[x];
                }
            }
        }
    return out;
}

QImage Turned180(const QImage& src)
{
    if (src.format() == QImage::Format_ARGB32) {
        // Pixel order reversed (rows of ARGB32 have no padding).
        QImage out = src;
        auto* p = reinterpret_cast<quint32*>(out.bits());
        std::reverse(p, p + qsizetype(out.width()) * out.height());
        return out;
    }
    return src.mirrored(true, true);
}

} // namespace viewer

using viewer::ReductionFor;

const QImage& TDocumentViewer::Bitmap() const
{
    // Whoever asks for the page's pixels gets all of them (saving, printing, output).
    if (state_ == TPictureState::Reduced)
        const_cast<TDocumentViewer*>(this)->EnsureFullResolution();
    return bitmap_;
}

bool TDocumentViewer::EnsureFullResolution(QString* error)
{
    if (state_ != TPictureState::Reduced)
        return true;
    return redecode(1, error);
}

void TDocumentViewer::needFull()
{
    QString why;
    if (!EnsureFullResolution(&why))
        throw Error(why);
}

void TDocumentViewer::needFullArgb()
{
    needFull();
    if (!bitmap_.isNull() && bitmap_.format() != QImage::Format_ARGB32) {
        mips_.clear(); // their memory first: the 32-bit page is the large one
        bitmap_.convertTo(QImage::Format_ARGB32);
        if (bitmap_.isNull())
            throw Error(QStringLiteral("Out of memory for a picture of %1 x %2 pixels")
                            .arg(fullSize_.width()).arg(fullSize_.height()));
    }
    source_.clear(); // edited in place: its file no longer gives these pixels
}

QImage& TDocumentViewer::MutableBitmap()
{
    needFullArgb();
    return bitmap_;
}

void TDocumentViewer::setPicture(QImage image, QSize fullSize, int reduction, const QString& source)
{
    const QImage::Format f = image.format();
    if (!image.isNull() && f != QImage::Format_ARGB32 && f != QImage::Format_Grayscale8 && f != QImage::Format_Mono)
        image.convertTo(f == QImage::Format_MonoLSB ? QImage::Format_Mono : QImage::Format_ARGB32);
    bitmap_ = std::move(image);
    fullSize_ = bitmap_.isNull() ? QSize() : fullSize;
    reduction_ = bitmap_.isNull() ? 1 : reduction;
    state_ = bitmap_.isNull() ? TPictureState::Empty : reduction_ > 1 ? TPictureState::Reduced : TPictureState::Full;
    source_ = source;
    turns_ = 0;
    BitmapChanged();
    updateScrollBars();
}

void TDocumentViewer::SetBitmap(QImage image)
{
    const QSize size = image.size();
    setPicture(std::move(image), size, 1, QString());
}

bool TDocumentViewer::decodePage(const QString& fileName, double scale, QString* error)
{
    TDecodedImage d = DecodeImageFile(fileName, ReductionFor(scale), error);
    if (d.isNull())
        return false;
    setPicture(std::move(d.Image), d.FullSize, d.Reduction, NativePath(fileName));
    return true;
}

bool TDocumentViewer::redecode(int f, QString* error)
{
    if (source_.isEmpty()) {
        if (error)
            *error = QStringLiteral("그림을 읽을 수 없습니다.");
        return false;
    }
    QString why;
    TDecodedImage d = DecodeImageFile(source_, f, &why);
    // The file must still be the page shown: a picture of another size is not its full form.
    const QSize asDecoded = turns_ % 2 ? fullSize_.transposed() : fullSize_;
    if (!d.isNull() && d.FullSize != asDecoded)
        why = QStringLiteral("\"%1\": 그림 파일이 바뀌었습니다.").arg(source_), d = {};
    if (d.isNull()) {
        if (error)
            *error = why;
        return false;
    }
    QImage img = std::move(d.Image);
    if (turns_ % 2)
        img = viewer::Turned90(img);
    if (turns_ >= 2)
        img = viewer::Turned180(img);
    if (img.isNull()) {
        if (error)
            *error = QStringLiteral("Out of memory");
        return false;
    }
    bitmap_ = std::move(img);
    reduction_ = d.Reduction;
    state_ = reduction_ > 1 ? TPictureState::Reduced : TPictureState::Full;
    mips_.clear();
    viewport()->update();
    return true;
}

void TDocumentViewer::LoadImage(const QString& fileName, TWaitRule wait, int zoomItem)
{
    QString error;
    if (!TryLoadImage(fileName, wait, zoomItem, &error))
        throw Error(error);
}

bool TDocumentViewer::TryLoadImage(const QString& fileName, TWaitRule wait, int zoomItem, QString* error)
{
    // What is shown now comes back when the load fails: from its file when it has one, so that
    // the old page's pixels can go before the new page's are asked for. Only a page edited or
    // set in memory is held through the load.
    const QString prevSource = source_;
    const int prevTurns = turns_, prevReduction = reduction_;
    const QSize prevSize = fullSize_;
    const TPictureState prevState = state_;
    QImage previous = prevSource.isEmpty() ? bitmap_ : QImage();
    const double prevScale = scale_;
    const QString prevText = scaleCombo_->currentText();
    const int prevItem = zoomItem_;
    const int prevH = horizontalScrollBar()->value(), prevV = verticalScrollBar()->value();

    const bool keep = zoomItem == kKeepZoomItem;
    const int item = keep ? ZoomItem() : zoomItem;
    // The zoom the page will be shown at decides the resolution it is decoded at.
    double target = scale_;
    if (item >= 0 && item < scaleCombo_->count()) {
        bool ok = false;
        const int n = QString(scaleCombo_->itemText(item)).remove('%').trimmed().toInt(&ok);
        if (ok && n >= 1 && n <= 2000)
            target = n / 100.0;
    }

    bitmap_ = QImage();
    mips_.clear();

    auto restore = [&](const QString& why) {
        if (prevSource.isEmpty()) {
            setPicture(std::move(previous), prevSize, prevReduction, QString());
        } else {
            source_ = prevSource;
            turns_ = prevTurns;
            fullSize_ = prevSize;
            state_ = prevState;
            if (!redecode(prevReduction, nullptr)) {
                // The page shown before is gone too: nothing is shown.
                bitmap_ = QImage();
                fullSize_ = QSize();
                source_.clear();
                state_ = TPictureState::Failed;
            }
            BitmapChanged();
            updateScrollBars();
        }
        SetScale(prevScale);
        scaleCombo_->setEditText(prevText);
        zoomItem_ = prevItem;
        horizontalScrollBar()->setValue(prevH);
        verticalScrollBar()->setValue(prevV);
        viewport()->update();
        if (error)
            *error = why;
        return false;
    };

    const QString native = NativePath(fileName);
    const bool showWait = wait == TWaitRule::Always ||
                          (wait == TWaitRule::Over1MiB && QFileInfo(native).size() > kWaitPictureThreshold);
    QString why;
    if (showWait) {
        QImage waitImage = LoadImageFile(WaitPictureFile(), &why);
        if (waitImage.isNull())
            return restore(why);
        SetBitmap(std::move(waitImage));
        SetZoomItem(config_.Item100);
        viewport()->repaint();
        bitmap_ = QImage(); // the wait picture stays on the screen, not in memory
    }
    if (!decodePage(fileName, target, &why))
        return restore(why);
    previous = QImage();
    if (keep && item < 0) {
        // A typed zoom that is no item: put it back as it was.
        SetScale(prevScale);
        scaleCombo_->setEditText(prevText);
        zoomItem_ = prevItem;
    } else {
        SetZoomItem(item);
    }
    return true;
}

void TDocumentViewer::LoadBitmapFile(const QString& fileName)
{
    QString why;
    const QString prevSource = source_;
    if (!prevSource.isEmpty()) {
        // The old page comes back from its file if this one fails.
        bitmap_ = QImage();
        mips_.clear();
    }
    const int prevTurns = turns_, prevReduction = reduction_;
    const QSize prevSize = fullSize_;
    if (!decodePage(fileName, scale_, &why)) {
        if (!prevSource.isEmpty()) {
            source_ = prevSource;
            turns_ = prevTurns;
            fullSize_ = prevSize;
            if (!redecode(prevReduction, nullptr))
                setPicture(QImage(), QSize(), 1, QString()), state_ = TPictureState::Failed;
        }
        throw Error(why);
    }
}

void TDocumentViewer::ClearImage()
{
    setPicture(QImage(), QSize(), 1, QString());
}

bool TDocumentViewer::IsEmpty() const
{
    return bitmap_.isNull() || fullSize_.isEmpty();
}

// ------------------------------------------------------------------ quarter turns

void TDocumentViewer::Rotate90Click()
{
    if (IsEmpty())
        return;
    // What is held turns; a reduced page's full resolution is turned the same way when it comes.
    mips_.clear();
    QImage out = viewer::Turned90(bitmap_);
    if (out.isNull())
        throw Error(QStringLiteral("Out of memory"));
    bitmap_ = std::move(out);
    fullSize_.transpose();
    turns_ = (turns_ + 1) % 4;
    BitmapChanged();
    updateScrollBars();
}

void TDocumentViewer::Rotate180Click()
{
    if (IsEmpty())
        return;
    mips_.clear();
    QImage out = viewer::Turned180(bitmap_);
    if (out.isNull())
        throw Error(QStringLiteral("Out of memory"));
    bitmap_ = std::move(out);
    turns_ = (turns_ + 2) % 4;
    BitmapChanged();
}

} // namespace rz
