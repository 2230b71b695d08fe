/*
 * Builds a minimal Word document holding one picture centred on an A4 page, and reads names and
 * contents back out of zip archives. WriteDocxWithPicture embeds JPEG or PNG bytes as they are and
 * turns any other readable picture into PNG. It then sizes the picture at 96 pixels per inch,
 * shrunk to fit the text area with its aspect kept. The five parts of the package are built in
 * memory and written with libzip, and the document and its relationships both name the picture
 * through rId1. NewDocxPath gives a fresh, empty file in a private per-run folder for
 * WriteDocxWithPicture to overwrite.
 */
#include "viewer/docx.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <zip.h>

#include <list>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "viewer/imageloader.h"

namespace rz {

namespace {

constexpr qint64 kEmuPerPixel = 9525;          // 914400 EMU per inch / 96 pixels per inch
// 635 EMU make a twip. 9026 twips is the page width of 11906 less the two 1440 margins set in
// documentXml, and 13958 is 16838 less the two margins.
constexpr qint64 kTextWidthEmu = 9026LL * 635;  // A4 less 1-inch margins, in EMU
constexpr qint64 kTextHeightEmu = 13958LL * 635;

const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
    "<Override PartName=\"/word/document.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

const char* kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
    "</Relationships>";

// Its one relationship, rId1, is the id that the blip in documentXml embeds. media must be the
// name the picture is stored under in word/media.
QByteArray documentRels(const QString& media)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" Target=\"media/%1\"/>"
               "</Relationships>")
        .arg(media)
        .toUtf8();
}

// cx and cy appear twice, as the inline extent and as the picture's own extent, so the two always
// agree. The jc element centres the paragraph.
QByteArray documentXml(const QString& media, qint64 cx, qint64 cy)
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
               "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
               "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<w:body>"
               "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:drawing>"
               "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
               "<wp:extent cx=\"%2\" cy=\"%3\"/>"
               "<wp:docPr id=\"1\" name=\"Picture 1\"/>"
               "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
               "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"1\" name=\"%1\"/><pic:cNvPicPr/></pic:nvPicPr>"
               "<pic:blipFill><a:blip r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
               "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%2\" cy=\"%3\"/></a:xfrm>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
               "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>"
               "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
               "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
               "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
               "</w:body></w:document>")
        .arg(media)
        .arg(cx)
        .arg(cy)
        .toUtf8();
}

// Only the header is read, so no pixels are decoded. An invalid QSize comes back when the reader
// cannot tell the size.
QSize sizeOf(const QByteArray& data)
{
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    return reader.size();
}

} // namespace

void WriteDocxWithPicture(const QString& docxPath, const QString& pictureFile)
{
    QFile in(NativePath(pictureFile));
    if (!in.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(pictureFile, in.errorString()));
    QByteArray data = in.readAll();
    in.close();

    // The format is taken from the first 64 bytes, not from the file name.
    const TImageFormat fmt = DetectImageFormat(data.left(64));
    QString media;
    QSize size;
    if (fmt == TImageFormat::Jpeg || fmt == TImageFormat::Png) {
        media = fmt == TImageFormat::Jpeg ? QStringLiteral("image1.jpeg") : QStringLiteral("image1.png");
        size = sizeOf(data);
    }
    // Decoding runs when the format is neither JPEG nor PNG, or when the header gave no size. In
    // the second case only the size is taken and the original bytes are still embedded.
    if (media.isEmpty() || !size.isValid() || size.isEmpty()) {
        QString error;
        const QImage img = LoadImageData(data, pictureFile, &error);
        if (img.isNull())
            throw Error(error.isEmpty() ? QStringLiteral("Cannot read picture \"%1\".").arg(pictureFile) : error);
        size = img.size();
        if (media.isEmpty()) {
            QBuffer buf;
            buf.open(QIODevice::WriteOnly);
            // Any other format is re-encoded as PNG, one of the extensions the content types
            // declare.
            img.save(&buf, "PNG");
            data = buf.data();
            media = QStringLiteral("image1.png");
        }
    }

    // Example: 1200 × 800 pixels give cx 11,430,000 > 5,731,510, so cy becomes 7,620,000 ×
    // 5,731,510 / 11,430,000 = 3,821,006 (truncated). The height check can only shrink both values
    // further, so both limits hold at the end.
    qint64 cx = size.width() * kEmuPerPixel, cy = size.height() * kEmuPerPixel;
    if (cx > kTextWidthEmu) {
        cy = cy * kTextWidthEmu / cx;
        cx = kTextWidthEmu;
    }
    if (cy > kTextHeightEmu) {
        cx = cx * kTextHeightEmu / cy;
        cy = kTextHeightEmu;
    }

    std::list<QByteArray> keep; // buffers must live until zip_close
    keep.push_back(QByteArray(kContentTypes));
    keep.push_back(QByteArray(kRootRels));
    keep.push_back(documentRels(media));
    keep.push_back(documentXml(media, cx, cy));
    keep.push_back(data);
    // The list and the names pair up by position: the first four parts take the fixed names, and
    // the fifth, the picture, meets the null slot and takes mediaName.
    const char* names[] = {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                           "word/document.xml", nullptr};
    const QByteArray mediaName = ("word/media/" + media).toUtf8();

    const QByteArray path = QFile::encodeName(NativePath(docxPath));
    int err = 0;
    // ZIP_TRUNCATE empties a file that is already there, such as the one NewDocxPath made.
    zip_t* za = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za)
        throw Error(QStringLiteral("Unable to write to %1").arg(docxPath));
    int i = 0;
    bool ok = true;
    for (const QByteArray& part : keep) {
        const char* name = names[i] ? names[i] : mediaName.constData();
        ++i;
        // With freep 0 the buffer is read in place rather than copied, and libzip writes it only
        // at zip_close, which is why the list must outlive that call.
        zip_source_t* src = zip_source_buffer(za, part.constData(), zip_uint64_t(part.size()), 0);
        if (!src || zip_file_add(za, name, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // A source that could not be added still belongs to this code and is freed here; an
            // added one belongs to the archive.
            if (src)
                zip_source_free(src);
            ok = false;
            break;
        }
    }
    if (!ok) {
        // zip_discard closes the archive without writing any of it.
        zip_discard(za);
        throw Error(QStringLiteral("Unable to write to %1").arg(docxPath));
    }
    if (zip_close(za) != 0) {
        // A failed zip_close leaves the archive open, so it is discarded here.
        zip_discard(za);
        throw Error(QStringLiteral("Unable to write to %1").arg(docxPath));
    }
}

namespace {

// The run's folder of Word exports (made at the first call, or again when it is no longer the
// program's own).
QString DocxFolder()
{
    // One folder per run, made new (mode 0700, an unpredictable name): a folder of a fixed name
    // in the shared temporary folder could be another account's, which could replace the
    // document before the word processor opens it. The folder stays after the run: the user
    // may have saved the document where it was opened. It is used again only while it is still
    // this user's 0700 folder itself: one removed meanwhile and made again by another account,
    // opened to others or replaced by a link is left alone and a new one made.
    static QString folder;
    // madeIn holds the temporary location the folder was made under; when that location changes, a
    // new folder is made under the new one.
    static QString madeIn;
    const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty() || madeIn != temp || !OwnPrivateFolder(folder)) {
        QTemporaryDir made(QDir(temp).filePath(QStringLiteral("revozod-word-XXXXXX")));
        if (!made.isValid())
            throw Error(QStringLiteral("Unable to write to %1").arg(temp));
        // Auto-removal is off: the QTemporaryDir object ends with this block, but the folder must
        // stay.
        made.setAutoRemove(false);
        folder = made.path();
        madeIn = temp;
    }
    return folder;
}

} // namespace

QString NewDocxPath()
{
    const QDir dir(DocxFolder());
    // QTemporaryFile creates the file itself under a unique name and keeps it after close. The
    // returned path therefore already exists, empty, and no other call gets the same name.
    QTemporaryFile f(dir.filePath(QStringLiteral("문서-XXXXXX.docx")));
    f.setAutoRemove(false);
    if (!f.open())
        throw Error(QStringLiteral("Unable to write to %1").arg(dir.path()));
    const QString name = f.fileName();
    f.close();
    return name;
}

QStringList ZipEntries(const QString& zipPath)
{
    QStringList out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(NativePath(zipPath)).constData(), ZIP_RDONLY, &err);
    // An archive that cannot be opened gives an empty list, the same as an archive with no
    // entries.
    if (!za)
        return out;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        out << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    zip_close(za);
    return out;
}

QByteArray ZipEntry(const QString& zipPath, const QString& entry)
{
    QByteArray out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(NativePath(zipPath)).constData(), ZIP_RDONLY, &err);
    if (!za)
        return out;
    zip_stat_t st;
    // The lookup is by exact name. A missing entry, a failed open and an empty entry all give an
    // empty array.
    if (zip_stat(za, entry.toUtf8().constData(), 0, &st) == 0) {
        zip_file_t* zf = zip_fopen(za, entry.toUtf8().constData(), 0);
        if (zf) {
            // The buffer is sized from the stat and then cut to what was read; a read error clears
            // it.
            out.resize(qsizetype(st.size));
            const zip_int64_t got = zip_fread(zf, out.data(), st.size);
            if (got < 0)
                out.clear();
            else
                out.resize(qsizetype(got));
            zip_fclose(zf);
        }
    }
    zip_close(za);
    return out;
}

} // namespace rz
