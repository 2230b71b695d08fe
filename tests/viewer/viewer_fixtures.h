#pragma once
// Small pictures written by the tests: JPEG through libjpeg, TIFF through libtiff, BMP and
// PNG through Qt; and a test window that holds a viewer the way a document window does.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>

#include "viewer/documentviewer.h"

namespace rzt {

// A test pattern: red rises to the right, green downwards, blue is the pixel's parity.
inline QImage Pattern(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), (x + y) * 255 / std::max(1, w + h - 2)));
    return img;
}

inline bool WriteJpeg(const QString& path, const QImage& src, int quality = 90)
{
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(src.width());
    c.image_height = JDIMENSION(src.height());
    c.input_components = 4;
    c.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(img.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return true;
}

// Bilevel TIFF (Group 4 by default; black where the test returns true).
template <typename Black>
bool WriteBilevelTiff(const QString& path, int w, int h, Black black, uint16_t compression = COMPRESSION_CCITTFAX4,
                      uint32_t rowsPerStrip = 0, uint16_t photometric = PHOTOMETRIC_MINISWHITE)
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip ? rowsPerStrip : uint32_t(h));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    std::vector<uchar> line(size_t((w + 7) / 8));
    for (int y = 0; y < h; ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < w; ++x)
            if (bool(black(x, y)) == (photometric == PHOTOMETRIC_MINISWHITE))
                line[size_t(x / 8)] |= uchar(0x80 >> (x % 8));
        TIFFWriteScanline(t, line.data(), uint32_t(y), 0);
    }
    TIFFClose(t);
    return true;
}

// 8-bit RGB TIFF with the given compression (LZW by default), several rows per strip; the mode
// of TIFFOpen may ask for a BigTIFF ("w8") and a byte order ("l", "b").
inline bool WriteRgbTiff(const QString& path, const QImage& src, uint16_t compression = COMPRESSION_LZW,
                         bool tiled = false, uint16_t photometric = PHOTOMETRIC_RGB, const char* mode = "w")
{
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), mode);
    if (!t)
        return false;
    const int w = src.width(), h = src.height();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (compression == COMPRESSION_JPEG)
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 95);
    if (photometric == PHOTOMETRIC_YCBCR) // JPEG-in-TIFF as scanners write it: the codec converts
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    auto rgbAt = [&](int x, int y, uchar* o) {
        const QRgb p = src.pixel(std::min(x, w - 1), std::min(y, h - 1));
        o[0] = uchar(qRed(p)), o[1] = uchar(qGreen(p)), o[2] = uchar(qBlue(p));
    };
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
        std::vector<uchar> tile(16 * 16 * 3);
        for (int ty = 0; ty < h; ty += 16)
            for (int tx = 0; tx < w; tx += 16) {
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                        rgbAt(tx + x, ty + y, &tile[size_t((y * 16 + x) * 3)]);
                TIFFWriteTile(t, tile.data(), uint32_t(tx), uint32_t(ty), 0, 0);
            }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, photometric == PHOTOMETRIC_YCBCR ? 16u : 8u);
        std::vector<uchar> line(size_t(w) * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                rgbAt(x, y, &line[size_t(x) * 3]);
            TIFFWriteScanline(t, line.data(), uint32_t(y), 0);
        }
    }
    TIFFClose(t);
    return true;
}

inline bool WriteBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A window holding a viewer the way the document windows do: the view, its zoom box and
// smoothing box, the magnifier panel, the brightness counter and a "수정출력" box; keys go
// through the viewer's key handling.
class TViewerTestWindow : public QWidget {
public:
    explicit TViewerTestWindow(rz::TViewerKind kind)
    {
        auto* layout = new QVBoxLayout(this);
        ImgView = new rz::TDocumentViewer(kind, this);
        CheckBox1 = new QCheckBox(QStringLiteral("수정출력"), this);
        ImgView->SetCheckBox1(CheckBox1);
        layout->addWidget(ImgView->ScaleCombo());
        layout->addWidget(ImgView->ImageInterpolate());
        layout->addWidget(ImgView->PnlMagn());
        layout->addWidget(ImgView->BrightPanel());
        layout->addWidget(CheckBox1);
        layout->addWidget(ImgView, 1);
        resize(640, 560);
    }
    rz::TDocumentViewer* ImgView;
    QCheckBox* CheckBox1;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!ImgView->HandleViewerKey(e->key()))
            QWidget::keyPressEvent(e);
    }
};

} // namespace rzt
