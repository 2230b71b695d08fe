/*
 * Builds a complete demo home folder for the program: a settings file, a database with three
 * sample members, picture and text support files, and a share tree of generated scan images.
 * Generate is the entry point and runs the steps in a fixed order: database (a local SQLite file,
 * or a PostgreSQL database named by a URL), program files, scans, RegisterSample, then settings.
 * The scan step turns a fixed list of ScanJob entries into SheetPainter objects and writes the
 * image files on a small thread pool. The folder names in DriveFolder, KindCodes and ShareFolder
 * must agree with the folders that WriteScans creates, because the settings point at them.
 */
#include "demo/generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <iconv.h>

#include "demo/imagewriters.h"
#include "demo/registered.h"
#include "demo/sheetpainter.h"
#include "demo/sqlscript.h"
#include "core/dbscript.h"
#include "core/module.h"
#include "platform/errors.h"
#include "platform/password.h"

namespace rz::demo {

namespace {

void MakeFolder(const QString& path)
{
    // mkpath succeeds when the folder already exists, so calling this again on the same path is
    // harmless.
    if (!QDir().mkpath(path))
        throw Error(QStringLiteral("Unable to create the folder %1").arg(path));
}

void WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write or a failed flush is treated as a failure, just as a failed open is, so a
    // partly written file always raises Error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        throw Error(QStringLiteral("Unable to write to %1").arg(path));
}

// Code page 949 bytes of a text (notice.txt is read in that code page).
QByteArray ToCodePage949(const QString& text)
{
    // iconv reads UTF-8, so the QString is converted first and that byte array is what gets
    // measured.
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("CP949", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Error(QStringLiteral("The code page 949 converter is not available"));
    // The output buffer is twice the UTF-8 length plus 16 bytes. The unused tail is cut off
    // afterwards: with 100 input bytes the buffer is 216, and if 150 bytes are left unused, 66
    // bytes are returned.
    QByteArray out(utf8.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* o = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    // The converter is closed before rc is checked, so it is released on both the success path and
    // the throwing path.
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1))
        throw Error(QStringLiteral("Text cannot be written in code page 949"));
    out.truncate(out.size() - static_cast<qsizetype>(outLeft));
    return out;
}

QString Slash(QString path)
{
    // The result is absolute, with no "." or ".." parts and no trailing slash. For example,
    // "a/../b/" run from /x gives "/x/b", so callers can append "/name" directly.
    path = QDir::cleanPath(QDir(path).absolutePath());
    return path;
}

// Windows-form folder on the share drive: "S:\<kind>\<sub>\".
QString DriveFolder(const QString& kind, const QString& sub)
{
    // Each argument lands between backslashes and a trailing backslash is kept: kind "ck" with sub
    // "scan" gives S:\ck\scan\.
    return QStringLiteral("S:\\%1\\%2\\").arg(kind, sub);
}

// Written to the settings as net_drive, and it must match the drive letter that DriveFolder puts
// in front of each folder.
const char* const kNetDrive = "S:";

// One image file to render: the output path, the sheet to paint, the container format and the
// resolution stored in the file.
struct ScanJob {
    enum Format { Jpeg, JpegExif, Bmp, TiffG4, TiffLzw };
    QString path;
    SheetSpec sheet;
    Format format = Jpeg;
    int dpi = 300;
};

SheetSpec Sheet(SheetKind kind, int w, int h, bool color, std::uint32_t seed, const QString& title,
                const QString& caption = QString())
{
    SheetSpec s;
    s.kind = kind;
    s.width = w;
    s.height = h;
    s.color = color;
    s.seed = seed;
    s.title = title;
    s.caption = caption;
    return s;
}

// Every kind gets its jobs in a fixed order. seed starts at 100 and is pre-incremented for each
// sheet, so the first card gets 101, and inserting or reordering a job changes the seed of every
// later sheet. With large set, two extra 10000 x 7000 sheets at 400 dpi are added.
QList<ScanJob> ScanJobs(const QString& share, bool large)
{
    QList<ScanJob> jobs;
    auto add = [&jobs](const QString& path, const SheetSpec& sheet, ScanJob::Format format, int dpi = 300) {
        ScanJob job;
        job.path = path;
        job.sheet = sheet;
        job.format = format;
        job.dpi = dpi;
        jobs << job;
    };
    // Portrait A4 pixel size. Landscape sheets such as the ledgers pass A4H as the width and A4W
    // as the height.
    const int A4W = 2480, A4H = 3508; // A4 at 300 dpi
    std::uint32_t seed = 100;

    // Land-register cards: fronts and backs, and landscape ledger and co-owner pages.
    const QString card = share + "/card/scan/";
    const QStringList lots = {"중앙리 12", "중앙리 12-3", "동산리 101", "서호리 7", "한빛리 45-1", "송정리 230"};
    for (int i = 0; i < lots.size(); ++i) {
        // Even indexes are fronts and odd ones are backs. Index 0 becomes "0001.jpg", because the
        // number is zero-padded to four digits.
        const bool front = i % 2 == 0;
        add(card + QStringLiteral("%1.jpg").arg(i + 1, 4, 10, QChar('0')),
            Sheet(front ? SheetKind::CardFront : SheetKind::CardBack, A4W, A4H, false, ++seed,
                  front ? QStringLiteral("토 지 대 장") : QStringLiteral("토지대장 (뒷면)"),
                  QStringLiteral("새별군 %1").arg(lots[i])),
            ScanJob::Jpeg);
    }
    add(card + "0007.jpg", Sheet(SheetKind::Ledger, A4H, A4W, false, ++seed, QStringLiteral("공유지연명부"),
                                 QStringLiteral("새별읍 중앙리 12")), ScanJob::Jpeg);
    add(card + "0008.jpg", Sheet(SheetKind::Ledger, A4H, A4W, false, ++seed, QStringLiteral("임야공유지연명부"),
                                 QStringLiteral("솔내면 신촌리 산 5")), ScanJob::Jpeg);

    // Survey-result maps: fronts as JPEG (with the scan resolution in EXIF) and BMP, a back side.
    const QString ck = share + "/ck/scan/";
    // The maps are colour, except the detailed-survey ones. The small BMP variants use 150 dpi,
    // while the default is 300.
    add(ck + "ck_2010_001.jpg", Sheet(SheetKind::Map, 4961, 3508, true, ++seed, QStringLiteral("지적측량결과도"),
                                      QStringLiteral("2010 분할측량 새별읍 중앙리")), ScanJob::JpegExif);
    add(ck + "ck_2010_002.jpg", Sheet(SheetKind::Map, 3508, 2480, true, ++seed, QStringLiteral("지적측량결과도"),
                                      QStringLiteral("2010 경계복원측량 한빛면 송정리")), ScanJob::JpegExif);
    add(ck + "ck_2010_002_back.jpg", Sheet(SheetKind::BookPage, A4W, A4H, false, ++seed,
                                           QStringLiteral("측량성과 검사조서")), ScanJob::Jpeg);
    add(ck + "ck_2011_001.bmp", Sheet(SheetKind::Map, 2480, 1754, true, ++seed, QStringLiteral("지적측량결과도"),
                                      QStringLiteral("2011 지적현황측량 솔내면 상리")), ScanJob::Bmp, 150);

    // Detailed-survey master maps.
    const QString wd = share + "/wd/scan/";
    add(wd + "wd_1975_001.jpg", Sheet(SheetKind::Map, 4961, 3508, false, ++seed, QStringLiteral("세부측량원도"),
                                      QStringLiteral("1975 새별읍 서호리")), ScanJob::JpegExif);
    add(wd + "wd_1975_002.bmp", Sheet(SheetKind::Map, 2480, 1754, false, ++seed, QStringLiteral("세부측량원도"),
                                      QStringLiteral("1975 새별읍 남산리")), ScanJob::Bmp, 150);

    // Cadastral and forest maps.
    const QString zi = share + "/zi/scan/";
    add(zi + "zi_31101_01.jpg", Sheet(SheetKind::Map, 7016, 4961, true, ++seed, QStringLiteral("지적도 새별읍 중앙리"),
                                      QStringLiteral("축척 1/1200 도호 1")), ScanJob::JpegExif);
    add(zi + "zi_31202_01.bmp", Sheet(SheetKind::Map, 2480, 1754, true, ++seed, QStringLiteral("임야도 한빛면 송정리"),
                                      QStringLiteral("축척 1/6000 도호 3")), ScanJob::Bmp, 150);
    // Only large mode adds this 10000 x 7000 sheet. It is the biggest job, so WriteScans starts it
    // first.
    if (large)
        add(zi + "zi_31101_02_large.jpg", Sheet(SheetKind::Map, 10000, 7000, true, ++seed,
                                                QStringLiteral("지적도 새별읍 중앙리"), QStringLiteral("축척 1/600 도호 2")),
            ScanJob::JpegExif, 400);

    // Land-movement resolutions: two books of pages, one with BMP and TIFF pages.
    const QString idn = share + "/idn/scan/";
    const QStringList idnTitles = {"토지이동결의서", "결 의 서", "신 청 서", "토지이동지조서", "기타공문"};
    for (int i = 0; i < idnTitles.size(); ++i)
        add(idn + QStringLiteral("2006_001/%1.jpg").arg(i + 1, 3, 10, QChar('0')),
            Sheet(SheetKind::BookPage, A4W, A4H, false, ++seed, idnTitles[i], QStringLiteral("새별군 지적과 2006")),
            ScanJob::Jpeg);
    add(idn + "2006_002/001.bmp", Sheet(SheetKind::BookPage, 1240, 1754, false, ++seed, QStringLiteral("결 의 서")),
        ScanJob::Bmp, 150);
    add(idn + "2006_002/002.tif", Sheet(SheetKind::BookPage, A4W, A4H, false, ++seed, QStringLiteral("신 청 서")),
        ScanJob::TiffG4);
    add(idn + "2006_002/003.tif", Sheet(SheetKind::BookPage, A4W, A4H, false, ++seed, QStringLiteral("토지이동지조서")),
        ScanJob::TiffLzw);
    add(idn + "2006_002/004.jpg", Sheet(SheetKind::Map, 3508, 2480, true, ++seed, QStringLiteral("지적측량성과도")),
        ScanJob::JpegExif);
    if (large) {
        add(idn + "2007_001/001.jpg", Sheet(SheetKind::BookPage, A4W, A4H, false, ++seed, QStringLiteral("서류표지")),
            ScanJob::Jpeg);
        add(idn + "2007_001/002.tif", Sheet(SheetKind::Map, 10000, 7000, false, ++seed, QStringLiteral("기타도면"),
                                            QStringLiteral("새별읍 동산리 도시개발사업")), ScanJob::TiffG4, 400);
    }

    // Replotting plans.
    const QString hz = share + QStringLiteral("/hz/scan/새별지구/");
    const QStringList hzTitles = {"표    지", "환지계획서", "환지명세서", "종전토지조서"};
    for (int i = 0; i < hzTitles.size(); ++i)
        add(hz + QStringLiteral("%1.jpg").arg(i + 1, 3, 10, QChar('0')),
            Sheet(SheetKind::BookPage, A4W, A4H, false, ++seed, hzTitles[i], QStringLiteral("새별지구 토지구획정리사업")),
            ScanJob::Jpeg);
    add(hz + "005.tif", Sheet(SheetKind::Ledger, A4H, A4W, false, ++seed, QStringLiteral("환지명세서")), ScanJob::TiffLzw);

    // Non-corporate registers.
    const QString bb = share + "/bb/scan/2008_001/";
    const QStringList bbTitles = {"등록대장정리결의서", "등록번호부여신청서", "마을회규약"};
    for (int i = 0; i < bbTitles.size(); ++i)
        add(bb + QStringLiteral("%1.jpg").arg(i + 1, 3, 10, QChar('0')),
            Sheet(SheetKind::BookPage, A4W, A4H, false, ++seed, bbTitles[i]), ScanJob::Jpeg);
    add(bb + "004.tif", Sheet(SheetKind::BookPage, A4W, A4H, true, ++seed, QStringLiteral("대표자선정결의서")),
        ScanJob::TiffLzw);
    add(bb + "005.bmp", Sheet(SheetKind::Map, 1754, 1240, false, ++seed, QStringLiteral("기타도면")), ScanJob::Bmp, 150);

    // Special-act guarantee documents.
    const QString tjb = share + "/tjb/scan/20080315_001/";
    const QStringList tjbTitles = {"보 증 서", "확 인 서", "신 청 서"};
    for (int i = 0; i < tjbTitles.size(); ++i)
        add(tjb + QStringLiteral("%1.jpg").arg(i + 1, 3, 10, QChar('0')),
            Sheet(SheetKind::BookPage, A4W, A4H, false, ++seed, tjbTitles[i],
                  QStringLiteral("부동산소유권 이전등기 등에 관한 특별조치법")),
            ScanJob::Jpeg);
    add(tjb + "004.tif", Sheet(SheetKind::BookPage, A4W, A4H, false, ++seed, QStringLiteral("위원회심의서")),
        ScanJob::TiffG4);
    return jobs;
}

// The pixel layout follows the sheet's colour flag, and the writer pulls rows from the painter
// through the RowFn callback. The callback holds a reference to painter, so painter must stay
// alive until the writer returns.
void RunScanJob(const ScanJob& job, const SheetPainter& painter)
{
    ImageSpec spec;
    spec.width = job.sheet.width;
    spec.height = job.sheet.height;
    spec.pixels = job.sheet.color ? PixelKind::Rgb : PixelKind::Gray;
    spec.dpi = job.dpi;
    const RowFn rows = [&painter](int y, std::uint8_t* row) { painter.Row(y, row); };
    switch (job.format) {
    // Both JPEG variants use quality 85. The fourth argument is true only for JpegExif.
    case ScanJob::Jpeg: WriteJpeg(job.path, spec, 85, false, rows); break;
    case ScanJob::JpegExif: WriteJpeg(job.path, spec, 85, true, rows); break;
    case ScanJob::Bmp: WriteBmp(job.path, spec, rows); break;
    case ScanJob::TiffG4: WriteTiff(job.path, spec, TiffCompression::Group4, rows); break;
    case ScanJob::TiffLzw: WriteTiff(job.path, spec, TiffCompression::Lzw, rows); break;
    }
}

// A white picture with a frame and two centred lines of text (title bold, note smaller).
struct TwoLinePicture {
    QSize size;
    QColor frame;
    int frameWidth;
    qreal frameRadius;    // 0: square corners
    QRectF frameRect;
    QColor titleColour;
    QColor noteColour;
    int titlePixels;
    int notePixels;
    QRect titleRect;
    QRect noteRect;
};

// Draws the frame first and then the two text lines, each centred in its own rectangle. The font
// is reused with its size and weight changed between the lines. If text is wider than its
// rectangle, it is not wrapped or scaled here.
QImage DrawTwoLines(const TwoLinePicture& spec, const QString& title, const QString& note)
{
    QImage image(spec.size, QImage::Format_RGB32);
    image.fill(QColor(255, 255, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QPen(spec.frame, spec.frameWidth));
    p.drawRoundedRect(spec.frameRect, spec.frameRadius, spec.frameRadius);
    QFont font(QStringLiteral("NanumGothic"));
    font.setPixelSize(spec.titlePixels);
    font.setBold(true);
    p.setFont(font);
    p.setPen(spec.titleColour);
    p.drawText(spec.titleRect, Qt::AlignCenter, title);
    font.setPixelSize(spec.notePixels);
    font.setBold(false);
    p.setFont(font);
    p.setPen(spec.noteColour);
    p.drawText(spec.noteRect, Qt::AlignCenter, note);
    return image;
}

QImage WaitPicture(const QString& line1, const QString& line2)
{
    // The frame is inset 12 pixels on every side (12 + 616 + 12 = 640, 12 + 336 + 12 = 360). The
    // title band spans y 100 to 180 and the note band spans y 190 to 250.
    return DrawTwoLines({QSize(640, 360), QColor(40, 90, 160), 6, 24, QRectF(12, 12, 616, 336),
                         QColor(30, 30, 30), QColor(90, 90, 90), 34, 20, QRect(20, 100, 600, 80),
                         QRect(20, 190, 600, 60)},
                        line1, line2);
}

QImage ArrowPicture(bool left)
{
    // A 16 x 16 button glyph: a closed triangle on a light grey background. For left, the tip is
    // at (4, 8); for right, the tip is at (12, 8).
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor(236, 233, 216));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (left) {
        path.moveTo(11, 3);
        path.lineTo(4, 8);
        path.lineTo(11, 13);
    } else {
        path.moveTo(5, 3);
        path.lineTo(12, 8);
        path.lineTo(5, 13);
    }
    path.closeSubpath();
    p.fillPath(path, QColor(30, 60, 120));
    return image;
}

// A name marker: a red stamp with the office's name, stamped onto pages by the view windows.
QImage NameMarkerPicture(const QString& line1, const QString& line2)
{
    const QColor red(200, 20, 20);
    // A radius of 0 gives square corners. The frame and both lines are the same red, with a
    // 4-pixel inset on the 240 x 96 canvas.
    return DrawTwoLines({QSize(240, 96), red, 4, 0, QRectF(4, 4, 232, 88), red, red, 26, 18,
                         QRect(8, 8, 224, 44), QRect(8, 50, 224, 36)},
                        line1, line2);
}

void SaveBmp(const QString& path, const QImage& image)
{
    // The picture is converted to Format_RGB888 before it is saved as BMP. A failed save raises
    // Error instead of returning false.
    if (!image.convertToFormat(QImage::Format_RGB888).save(path, "BMP"))
        throw Error(QStringLiteral("Unable to write to %1").arg(path));
}

} // namespace

const QList<DemoMember>& DemoMembers()
{
    // Built once on first call, which C++ makes thread-safe, and shared by both database paths.
    // Each member's password is the same as its id, and the levels are 0, 1 and 2.
    static const QList<DemoMember> members = {
        {"chiefadmin", "chiefadmin", "김담당", "새별군 민원지적과", "041-730-4100", 0},
        {"manager", "manager", "이관리", "새별군 민원지적과", "041-730-4101", 1},
        {"user", "user", "박사용", "새별읍 민원실", "041-730-4102", 2},
    };
    return members;
}

const QStringList& KindCodes()
{
    // These eight codes drive the per-kind settings sections, the share folders and DriveFolder,
    // so a new kind must be added here to get all three.
    static const QStringList kinds = {"card", "idn", "hz", "ck", "zi", "wd", "bb", "tjb"};
    return kinds;
}

QString SettingsPath(const QString& home) { return Slash(home) + "/revozod.ini"; }
QString DatabasePath(const QString& home) { return Slash(home) + "/data/revozod.db"; }
QString ShareFolder(const QString& home) { return Slash(home) + "/share"; }

// An empty dbDir means the local SQLite file under home. db_password is written only when one was
// given. Lines are joined with CRLF and a final CRLF, then written as UTF-8.
void WriteSettings(const QString& home, const QString& dbDir, const QString& dbPassword)
{
    const QString root = Slash(home);
    QStringList lines;
    auto section = [&lines](const char* name) {
        // Puts a blank line before every section header except the first.
        if (!lines.isEmpty())
            lines << QString();
        lines << QStringLiteral("[%1]").arg(QLatin1String(name));
    };
    auto key = [&lines](const char* name, const QString& value) {
        lines << QStringLiteral("%1=%2").arg(QLatin1String(name), value);
    };
    section("public");
    key("db_dir", dbDir.isEmpty() ? DatabasePath(root) : dbDir);
    if (!dbPassword.isEmpty())
        key("db_password", dbPassword);
    key("systemid", "chiefadmin");
    key("stdck", "0");
    key("memock", "1"); // the chief administrator sees the registration totals
    key("server_dir", ShareFolder(root));
    key("net_drive", kNetDrive);
    key("local_code", "31000");
    key("cadurl", "");
    key("vpurl", "");
    key("msurl", "no");

    section("viewer");
    key("cardscale", "5");
    key("ckscale", "9");
    key("idnscale", "5");
    key("marker", root + "/Tools/NameMarker01.bmp");
    key("cellval", "0");

    section("print");
    key("color", "0");
    key("psize", "0");
    key("prnqrt", "300");
    key("prnlog", "0");

    // Each kind gets store, restore and scan folders on the share drive. The card section gets
    // extra card keys, every other kind gets view=0, and only ck, zi and wd also get marked=1.
    for (const QString& kind : KindCodes()) {
        section(kind.toLatin1().constData());
        key("savedir", DriveFolder(kind, "store"));
        key("redir", DriveFolder(kind, "restore"));
        key("opendir", DriveFolder(kind, "scan"));
        if (kind == "card") {
            key("vscale", "5");
            key("insmax", "50");
            key("prtlabel", QStringLiteral("새별군수"));
            key("labelck", "1");
            key("frame", "1");
        } else {
            key("view", "0");
        }
        if (kind == "ck" || kind == "zi" || kind == "wd")
            key("marked", "1");
    }
    // Overwrites any existing file, because WriteFileBytes opens with Truncate.
    WriteFileBytes(SettingsPath(root), (lines.join("\r\n") + "\r\n").toUtf8());
}

void CreateDemoDatabase(const QString& dbPath)
{
    // The parent folder must exist before CreateDatabase makes the file.
    MakeFolder(QFileInfo(dbPath).absolutePath());
    CreateDatabase(dbPath, true);
    // A UUID-based connection name cannot clash with any other named connection, including one
    // from an earlier call.
    const QString name = "rz_demo_members_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(dbPath);
        // Errors are saved in failure rather than thrown, so the connection is always removed
        // before the exception leaves.
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery query(db);
            query.prepare("insert into c_member(xname, xid, xpass, xmark, xtel, xpower) "
                          "values (:aa, :bb, :cc, :dd, :ee, :ff)");
            // The inserts run without a transaction. If one fails, the loop stops and the members
            // inserted before it stay in the file.
            for (const DemoMember& m : DemoMembers()) {
                query.bindValue(":aa", QString::fromUtf8(m.name));
                query.bindValue(":bb", QString::fromUtf8(m.id));
                query.bindValue(":cc", HashPassword(QString::fromUtf8(m.password)));
                query.bindValue(":dd", QString::fromUtf8(m.department));
                query.bindValue(":ee", QString::fromUtf8(m.telephone));
                query.bindValue(":ff", m.level);
                if (!query.exec()) {
                    failure = query.lastError().text();
                    break;
                }
            }
            query.finish();
            // The program opens the database in WAL mode; set it once here as well.
            QSqlQuery wal(db);
            wal.exec("PRAGMA journal_mode=WAL");
            wal.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!failure.isEmpty())
        throw Error(failure);
}

namespace {

// The server's database of dbDir opened, made first when the server has none of that name.
void OpenOrMakeServerDatabase(Connection& conn, const QString& dbDir, const QString& dbPassword)
{
    // The first attempt opens the target database directly. A database is created only when this
    // fails.
    try {
        conn.Open(dbDir, dbPassword);
        return;
    } catch (const Error& first) {
        const QUrl url(dbDir.trimmed());
        const QString name = url.path().mid(1);
        if (name.isEmpty())
            throw;
        QUrl admin(url);
        admin.setPath(QStringLiteral("/postgres"));
        Connection server;
        try {
            // Connects to the postgres maintenance database with the same credentials. If that
            // fails too, the original error is reported, because it says why the target could not
            // be opened.
            server.Open(admin.toString(), dbPassword);
        } catch (const Error&) {
            throw first; // no way in to make it: the first failure says why
        }
        Query q(server);
        q.AddLine(QStringLiteral("select count(*) as n from pg_database where datname = :aa"));
        q.Param(QStringLiteral("aa"), name);
        q.Open();
        // If a database with this name already exists, the open failed for some other reason, so
        // that reason is rethrown instead of trying to create it.
        if (q.AsInteger(QStringLiteral("n")) > 0)
            throw first;
        QString quoted = name;
        // CREATE DATABASE takes the name as an identifier, not a bound parameter, so it is quoted
        // by hand with each double quote doubled: a"b becomes "a""b".
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        QSqlQuery create(server.db());
        if (!create.exec(QStringLiteral("CREATE DATABASE \"%1\" ENCODING 'UTF8' TEMPLATE template0").arg(quoted)))
            throw Error(create.lastError().text());
    }
    // Reached only after the database was created. The maintenance connection has already gone out
    // of scope here.
    conn.Open(dbDir, dbPassword);
}

} // namespace

// Only PostgreSQL targets are accepted, and only an empty current schema is filled. The schema
// script runs before the codes script, then the members are inserted in one Transaction that is
// committed at the end.
void CreateServerDatabase(const QString& dbDir, const QString& dbPassword)
{
    Connection conn;
    OpenOrMakeServerDatabase(conn, dbDir, dbPassword);
    if (!conn.IsPostgres())
        throw Error(QStringLiteral("Not a postgresql:// address: %1").arg(dbDir));
    {
        Query q(conn);
        q.AddLine(QStringLiteral("select count(*) as n from information_schema.tables "
                                 "where table_schema = current_schema()"));
        q.Open();
        // Any existing table in the current schema stops the run before anything is written.
        if (q.AsInteger(QStringLiteral("n")) > 0)
            throw Error(QStringLiteral("The database of %1 holds tables already; nothing was changed")
                            .arg(dbDir));
    }
    RunDbScript(conn, SchemaSql());
    RunDbScript(conn, CodesSql());
    Transaction t(conn);
    Query e(conn);
    for (const DemoMember& m : DemoMembers()) {
        // The single Query object is reused, so its text and parameters are cleared before each
        // insert.
        e.Clear();
        e.AddLine(QStringLiteral("insert into c_member(xname, xid, xpass, xmark, xtel, xpower) "
                                 "values (:aa, :bb, :cc, :dd, :ee, :ff)"));
        e.Param(QStringLiteral("aa"), QString::fromUtf8(m.name));
        e.Param(QStringLiteral("bb"), QString::fromUtf8(m.id));
        e.Param(QStringLiteral("cc"), HashPassword(QString::fromUtf8(m.password)));
        e.Param(QStringLiteral("dd"), QString::fromUtf8(m.department));
        e.Param(QStringLiteral("ee"), QString::fromUtf8(m.telephone));
        e.Param(QStringLiteral("ff"), m.level);
        e.ExecSQL();
    }
    t.Commit();
}

// Creates the Lib, Tools and Help folders before writing into them.
void WriteProgramFiles(const QString& home)
{
    const QString root = Slash(home);
    for (const char* folder : {"Lib", "Tools", "Help"})
        MakeFolder(root + "/" + folder);

    WriteJpegImage(root + "/Lib/msg01.jpg",
                   WaitPicture(QStringLiteral("잠시만 기다려 주십시오..."),
                               QStringLiteral("대용량 이미지를 불러오고 있습니다.")), 90);
    WriteJpegImage(root + "/Lib/msg02.jpg",
                   WaitPicture(QStringLiteral("스캔 폴더를 선택하십시오."),
                               QStringLiteral("선택한 폴더의 이미지가 한 권으로 등록됩니다.")), 90);
    SaveBmp(root + "/Lib/Arr_L.bmp", ArrowPicture(true));
    SaveBmp(root + "/Lib/Arr_R.bmp", ArrowPicture(false));
    // This path must match the marker key that WriteSettings writes under the viewer section.
    SaveBmp(root + "/Tools/NameMarker01.bmp",
            NameMarkerPicture(QStringLiteral("새별군 민원지적과"), QStringLiteral("원본대조필")));
    SaveBmp(root + "/Tools/NameMarker07.bmp",
            NameMarkerPicture(QStringLiteral("새별군 민원지적과"), QStringLiteral("열 람 용")));

    // The MicroStation macro handed over with a map (a text stand-in of the macro project).
    WriteFileBytes(root + "/Lib/QuorLink01.mvba",
                   "' QuorLink01 macro project (demo stand-in)\r\n"
                   "' Module QuorLink01_Module\r\n"
                   "Sub Main()\r\n"
                   "    ' Attaches C:\\QuorLink01.jpg as a raster reference at the world file's place.\r\n"
                   "    CadInputQueue.SendKeyin \"RASTER ATTACH C:\\QuorLink01.jpg\"\r\n"
                   "    CadInputQueue.SendKeyin \"FIT VIEW EXTENDED 1\"\r\n"
                   "End Sub\r\n");

    // Help file placeholder: the viewer opens it with the desktop's handler.
    WriteFileBytes(root + "/Help/ridazoza7.chm", QByteArray());

    // notice.txt is written in code page 949. Every character here must exist in that code page,
    // or ToCodePage949 throws and the home folder is left without settings.
    const QString notice = QStringLiteral(
        "[공지] 새별군 지적문서 전산화 시스템 시연용 자료입니다.\r\n"
        " - 시연 계정 : chiefadmin / manager / user (비밀번호는 아이디와 같습니다)\r\n"
        " - 스캔 이미지는 S:\\<종류>\\scan\\ 폴더에 있습니다.\r\n"
        " - 등록한 자료는 S:\\<종류>\\store\\ 폴더에 보관됩니다.\r\n"
        "문의 : 민원지적과 041-730-4100\r\n");
    WriteFileBytes(root + "/notice.txt", ToCodePage949(notice));
}

// Creates store, restore and scan under every kind, then builds one painter per job in the same
// order as jobs, so painters[i] belongs to jobs[i].
void WriteScans(const QString& home, bool largeScans, int threads, QTextStream* log)
{
    const QString share = ShareFolder(home);
    for (const QString& kind : KindCodes())
        for (const char* sub : {"store", "restore", "scan"})
            MakeFolder(share + "/" + kind + "/" + sub);

    const QList<ScanJob> jobs = ScanJobs(share, largeScans);
    // Labels are rendered here, on the calling thread; the rows are then made in parallel.
    std::vector<std::unique_ptr<SheetPainter>> painters;
    for (const ScanJob& job : jobs) {
        MakeFolder(QFileInfo(job.path).absolutePath());
        painters.push_back(std::make_unique<SheetPainter>(job.sheet));
    }
    // The largest pictures first, so that they do not finish last on one thread.
    std::vector<int> order(static_cast<size_t>(jobs.size()));
    for (int i = 0; i < jobs.size(); ++i)
        order[static_cast<size_t>(i)] = i;
    // Sorts by pixel area, largest first. The area is computed in 64 bits, and because the sort is
    // stable, jobs of equal area keep their list order. With large set, the two 70,000,000-pixel
    // sheets come before the 7016 x 4961 map.
    std::stable_sort(order.begin(), order.end(), [&jobs](int a, int b) {
        return qint64(jobs[a].sheet.width) * jobs[a].sheet.height > qint64(jobs[b].sheet.width) * jobs[b].sheet.height;
    });

    // If threads is 0 or less, the hardware count is used. That count can be 0, so the clamp to
    // 1..8 keeps the pool valid: 0 on a 16-core machine gives 8.
    int count = threads > 0 ? threads : static_cast<int>(std::thread::hardware_concurrency());
    count = std::clamp(count, 1, 8);
    std::atomic<size_t> next{0};
    std::mutex mutex;
    QString failure;
    auto worker = [&]() {
        for (;;) {
            // fetch_add gives each index of order to exactly one worker.
            const size_t k = next.fetch_add(1);
            if (k >= order.size())
                return;
            const int i = order[k];
            try {
                RunScanJob(jobs[i], *painters[static_cast<size_t>(i)]);
                // The mutex serialises writes to log and to failure.
                std::lock_guard<std::mutex> lock(mutex);
                if (log)
                    *log << "  " << QDir(share).relativeFilePath(jobs[i].path) << " (" << jobs[i].sheet.width
                         << " x " << jobs[i].sheet.height << ")\n" << Qt::flush;
            } catch (const Error& e) {
                std::lock_guard<std::mutex> lock(mutex);
                // Only the first error is kept. Workers keep taking jobs after an error, so the
                // other files are still written.
                if (failure.isEmpty())
                    failure = e.message();
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(mutex);
                if (failure.isEmpty())
                    failure = QString::fromLocal8Bit(e.what());
            }
        }
    };
    std::vector<std::thread> pool;
    // The calling thread is one of the count workers, so only count - 1 threads are started.
    for (int t = 1; t < count; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    // The error is thrown only after every thread has been joined.
    if (!failure.isEmpty())
        throw Error(failure);
}

GenerateResult Generate(const GeneratorOptions& options, QTextStream* log)
{
    if (options.home.trimmed().isEmpty())
        throw Error(QStringLiteral("No home folder given"));
    const QString root = Slash(options.home);
    const bool server = !options.database.trimmed().isEmpty();
    // A home folder counts as already built if it has settings, or, in local mode, a database
    // file. In that case nothing is touched.
    if (QFileInfo::exists(SettingsPath(root)) || (!server && QFileInfo::exists(DatabasePath(root))))
        return GenerateResult::AlreadyExists;
    const QString dbDir = server ? options.database.trimmed() : DatabasePath(root);
    // In server mode the database is created before the home folder exists. A failure there leaves
    // no files behind.
    if (server) {
        if (log)
            *log << "Database: " << dbDir << "\n" << Qt::flush;
        CreateServerDatabase(dbDir, options.dbPassword);
        MakeFolder(root);
    } else {
        MakeFolder(root);
        if (log)
            *log << "Database: " << DatabasePath(root) << "\n" << Qt::flush;
        CreateDemoDatabase(DatabasePath(root));
    }
    if (log)
        *log << "Program files: Lib, Tools, Help, notice.txt\n" << Qt::flush;
    WriteProgramFiles(root);
    if (log)
        *log << "Scans under " << ShareFolder(root) << ":\n" << Qt::flush;
    WriteScans(root, options.largeScans, options.threads, log);
    // Receives dbDir, which is the trimmed server URL or the local file path, and the same
    // password that was used to create the database.
    RegisterSample(root, dbDir, log, options.dbPassword);
    // The settings file comes last: its presence marks a complete home folder.
    WriteSettings(root, server ? dbDir : QString(), options.dbPassword);
    if (log)
        *log << "Settings: " << SettingsPath(root) << "\n" << Qt::flush;
    return GenerateResult::Created;
}

} // namespace rz::demo
