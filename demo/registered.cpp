/*
 * Puts a worked sample for one land lot into the archive of a freshly made home. RegisterSample
 * maps the drive S: to <home>/share, opens the home's database as the program's module, looks up
 * the chiefadmin member, then generates JPEG sheets into a staging folder and registers them as
 * land cards, map sheets and four books, classifying some of the book pages. The store paths
 * handed on name S:\<kind>\store\, which resolve to the share only while the mapping holds. The
 * two guard classes restore the earlier drive mapping and module pointer when RegisterSample
 * leaves, also when an Error is raised.
 */
#include "demo/registered.h"

#include <QDir>
#include <QTextStream>

#include "books/bookclassify.h"
#include "books/bookfile.h"
#include "core/module.h"
#include "demo/imagewriters.h"
#include "demo/sheetpainter.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "sheets/cardfile.h"
#include "sheets/mapfile.h"

namespace rz::demo {

namespace {

// Small sheets keep the home quick to make: A4 at 150 dpi, a map sheet of 1754 x 1240.
const int kPageW = 1240, kPageH = 1754;
// Map sheets use the page size turned on its side.
const int kMapW = 1754, kMapH = 1240;

// Must be the same drive as the literal in StoreFolder.
const char* const kShareDrive = "S:";

// Writes one generated sheet as a JPEG and returns its path.
QString WriteSheet(const QString& path, SheetKind kind, int w, int h, bool color, std::uint32_t seed,
                   const QString& title, const QString& caption = QString())
{
    // Creates the staging subfolder the sheet goes into.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw Error(QStringLiteral("Unable to create the folder %1").arg(QFileInfo(path).absolutePath()));
    SheetSpec s;
    s.kind = kind;
    s.width = w;
    s.height = h;
    s.color = color;
    s.seed = seed;
    s.title = title;
    s.caption = caption;
    // The painter is shared by the row callback that WriteJpeg calls for each row.
    const SheetPainter painter(s);
    ImageSpec spec;
    spec.width = w;
    spec.height = h;
    spec.pixels = color ? PixelKind::Rgb : PixelKind::Gray;
    // 150 dpi matches the small sheet sizes above; the JPEG is written at quality 80 with the EXIF
    // resolution block.
    spec.dpi = 150;
    WriteJpeg(path, spec, 80, true, [&painter](int y, std::uint8_t* row) { painter.Row(y, row); });
    return path;
}

// e.g. "card" gives S:\card\store\, which only leads somewhere while ShareMapping is alive.
QString StoreFolder(const QString& kind) { return QStringLiteral("S:\\%1\\store\\").arg(kind); }

// The drive letter of the settings stands for the home's share while the sample is written.
class ShareMapping {
public:
    // The folder the drive named before is taken before mapping, so the destructor can put it
    // back, or unmap the drive when it named none.
    explicit ShareMapping(const QString& share)
        : previous_(DriveTable::instance().FolderOf(kShareDrive))
    {
        if (!DriveTable::instance().Map(kShareDrive, share))
            throw Error(QStringLiteral("The drive %1 cannot be mapped").arg(kShareDrive));
    }
    ~ShareMapping()
    {
        if (previous_.isEmpty())
            DriveTable::instance().Unmap(kShareDrive);
        else
            DriveTable::instance().Map(kShareDrive, previous_);
    }

private:
    QString previous_;
};

// The data module of the sample, installed as the program's module for the store functions
// that use it; the one found is put back.
class SampleModule {
public:
    // previous_ is declared before mine_ and so is filled first. If Open throws, rz::module has
    // not been replaced yet.
    SampleModule(const QString& dbDir, const QString& password) : previous_(rz::module)
    {
        mine_.QuorDB.Open(dbDir, password);
        rz::module = &mine_;
    }
    // The global pointer is restored before the queries and the database are closed.
    ~SampleModule()
    {
        rz::module = previous_;
        mine_.CloseAll();
        mine_.QuorDB.Close();
    }
    Tmodule& operator*() { return mine_; }
    Tmodule* operator->() { return &mine_; }

private:
    Tmodule* previous_;
    Tmodule mine_;
};

// Parameterised lookup of a member's code by id. A code of 0 counts as missing, whether no row
// came back or the stored code is 0.
int MemberCode(Query& q, const QString& id)
{
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select xcode from c_member where xid = :aa"));
    q.Param(QStringLiteral("aa"), id);
    q.Open();
    const int code = q.Eof() ? 0 : q.AsInteger(QStringLiteral("xcode"));
    q.Close();
    if (code == 0)
        throw Error(QStringLiteral("The member %1 is not in the database").arg(id));
    return code;
}

// after false marks a lot as it was before the change, true as it is after, as the plan page in
// RegisterBooks uses them.
TPageLot PageLot(const QString& town, const QString& village, const QString& zipcode, const QString& juso1,
                 const QString& juso2, bool after = false)
{
    TPageLot l;
    l.town = town;
    l.village = village;
    l.zipcode = zipcode;
    l.juso1 = juso1;
    l.juso2 = juso2;
    l.after = after;
    return l;
}

// san defaults to 0; the forest lot in RegisterMaps passes 1.
TMapLot MapLot(const QString& xcode, const QString& juso1, const QString& juso2, const QString& zimok,
               int xv, int yv, int san = 0)
{
    TMapLot l;
    l.xcode = xcode;
    l.san = san;
    l.juso1 = juso1;
    l.juso2 = juso2;
    l.zimok = zimok;
    l.xv = xv;
    l.yv = yv;
    return l;
}

// Writes four gray scans for lot 12 and lot 12-3 (front, back, a landscape ledger, a second front)
// and registers them in one call; a non-empty error text becomes an Error.
void RegisterCards(const QString& staging, Query& exe)
{
    const QString folder = staging + "/card/";
    auto scan = [&](const QString& file, SheetKind sheet, int w, int h, std::uint32_t seed, const QString& title,
                    const QString& caption, int gubun, const QString& juso1, const QString& juso2,
                    const QString& juso3, const QString& face) {
        TCardScan s;
        s.source = WriteSheet(folder + file, sheet, w, h, false, seed, title, caption);
        s.xcode = kSampleVillage;
        s.gubun = gubun;
        s.juso1 = juso1;
        s.juso2 = juso2;
        s.juso3 = juso3;
        s.faceText = face;
        return s;
    };
    const std::vector<TCardScan> scans = {
        scan("front.jpg", SheetKind::CardFront, kPageW, kPageH, 901, QStringLiteral("토 지 대 장"),
             QStringLiteral("새별읍 중앙리 12"), 111, kSampleJuso1, "", "", kFaceFront),
        scan("back.jpg", SheetKind::CardBack, kPageW, kPageH, 902, QStringLiteral("토지대장 (뒷면)"),
             QStringLiteral("새별읍 중앙리 12"), 111, kSampleJuso1, "", "", kFaceBack),
        scan("list.jpg", SheetKind::Ledger, kPageH, kPageW, 903, QStringLiteral("공유지연명부"),
             QStringLiteral("새별읍 중앙리 12"), 113, kSampleJuso1, "", "", kFaceFront),
        scan("front2.jpg", SheetKind::CardFront, kPageW, kPageH, 904, QStringLiteral("토 지 대 장"),
             QStringLiteral("새별읍 중앙리 12-3"), 111, kSampleJuso1, "3", "", kFaceFront),
    };
    const TCardRegisterResult r = RegisterCardScans(StoreFolder("card"), scans, exe);
    if (!r.error.isEmpty())
        throw Error(r.error);
}

// The kind's section names the store folder. A back scan is attached with index 0 only when given,
// and one member fills both member fields. Uses the global module's ExeQuery, so SampleModule must
// be installed.
TMapRegistered RegisterSheet(TMapKind kind, const QString& source, TSheetInfo sheet, std::vector<TMapLot> lots,
                             const QString& backSource, int member)
{
    const TMapKindInfo& k = MapKindInfo(kind);
    TMapRegistration r;
    r.sheet = std::move(sheet);
    r.frontSource = source;
    r.lots = std::move(lots);
    if (!backSource.isEmpty())
        r.attachments.push_back({0, backSource});
    r.nameMember = member;
    r.rowMember = member;
    return RegisterMapSheet(k, StoreFolder(k.section), r, module->ExeQuery);
}

// Registers one ck sheet with a back page, one wd sheet without, and three zi sheets; only the wd
// sheet is gray.
void RegisterMaps(const QString& staging, int member)
{
    TSheetInfo ck;
    ck.xdate = "2010";
    ck.xkind = 1; // 분할측량
    ck.xscale = 2;
    ck.remark = QStringLiteral("시연 자료");
    RegisterSheet(TMapKind::Ck,
                  WriteSheet(staging + "/ck/front.jpg", SheetKind::Map, kMapW, kMapH, true, 911,
                             QStringLiteral("지적측량결과도"), QStringLiteral("2010 분할측량 새별읍 중앙리 12")),
                  ck,
                  {MapLot(kSampleVillage, kSampleJuso1, "", "08", 620, 540),
                   MapLot(kSampleVillage, kSampleJuso1, "3", "08", 1010, 700)},
                  WriteSheet(staging + "/ck/back.jpg", SheetKind::BookPage, kPageW, kPageH, false, 912,
                             QStringLiteral("측량성과 검사조서")),
                  member);

    TSheetInfo wd;
    wd.xdate = "1975";
    wd.xkind = 1;
    wd.xscale = 1;
    RegisterSheet(TMapKind::Wd,
                  WriteSheet(staging + "/wd/front.jpg", SheetKind::Map, kMapW, kMapH, false, 913,
                             QStringLiteral("세부측량원도"), QStringLiteral("1975 새별읍 중앙리")),
                  wd,
                  {MapLot(kSampleVillage, kSampleJuso1, "", "02", 540, 460),
                   MapLot(kSampleVillage, "13", "", "01", 1180, 820)},
                  QString(), member);

    TSheetInfo zi1;
    zi1.xscale = 4; // 1/1200
    zi1.doho = "1";
    RegisterSheet(TMapKind::Zi,
                  WriteSheet(staging + "/zi/sheet1.jpg", SheetKind::Map, kMapW, kMapH, true, 914,
                             QStringLiteral("지적도 새별읍 중앙리"), QStringLiteral("축척 1/1200 도호 1")),
                  zi1,
                  {MapLot(kSampleVillage, kSampleJuso1, "0", "08", 700, 500),
                   MapLot(kSampleVillage, kSampleJuso1, "3", "08", 980, 640),
                   MapLot(kSampleVillage, "13", "0", "01", 1250, 780)},
                  QString(), member);
    TSheetInfo zi2;
    zi2.xscale = 7; // 1/6000
    zi2.doho = "3";
    RegisterSheet(TMapKind::Zi,
                  WriteSheet(staging + "/zi/sheet2.jpg", SheetKind::Map, kMapW, kMapH, true, 915,
                             QStringLiteral("임야도 한빛면 송정리"), QStringLiteral("축척 1/6000 도호 3")),
                  zi2, {MapLot("31202", "230", "0", "05", 880, 600)}, QString(), member);
    // The forest lot 중앙리 산 12, which the search of the 지적(임야)도 finds as it opens (산 ticked).
    TSheetInfo zi3;
    zi3.xscale = 7;
    zi3.doho = "2";
    RegisterSheet(TMapKind::Zi,
                  WriteSheet(staging + "/zi/sheet3.jpg", SheetKind::Map, kMapW, kMapH, true, 916,
                             QStringLiteral("임야도 새별읍 중앙리"), QStringLiteral("축척 1/6000 도호 2")),
                  zi3, {MapLot(kSampleVillage, kSampleJuso1, "0", "05", 820, 560, 1)}, QString(), member);
}

// Writes the pages of a book into their own staging folder and registers them as one book.
std::vector<TBookPage> RegisterSampleBook(TBookKind kind, const QString& staging, const TBookRow& book,
                                          int member, const QStringList& titles, std::uint32_t seed,
                                          const QString& caption, const QString& zone = QString())
{
    const TBookKindInfo& info = BookKindInfo(kind);
    // Each book kind gets its own staging subfolder named by its code.
    const QString folder = staging + "/" + info.code + "/";
    std::vector<TBookScan> scans;
    for (int i = 0; i < titles.size(); ++i) {
        // Pages are named 001.jpg, 002.jpg, …, and page i is painted with seed + i.
        const QString name = QStringLiteral("%1.jpg").arg(i + 1, 3, 10, QChar('0'));
        WriteSheet(folder + name, SheetKind::BookPage, kPageW, kPageH, false, seed + std::uint32_t(i), titles[i],
                   caption);
        scans.push_back({folder, name});
    }
    // RegisterBook returns the book's code; its pages are read back through TempQuery so the
    // caller can classify them by position, and pages.at throws when fewer pages came back than
    // expected.
    const int xcode = RegisterBook(kind, StoreFolder(info.code), book, member, scans, zone);
    return LoadBookPages(kind, module->TempQuery, xcode);
}

const QString kTown = QStringLiteral("새별읍");
const QString kVillage = QStringLiteral("중앙리");

// Registers four books (Idn, Hz, Tjb, Bb) and classifies each one's pages with the matching
// Classify function; the Idn book keeps one page unclassified.
void RegisterBooks(const QString& staging, int member)
{
    {
        TBookRow book;
        book.sdate = "2006";
        book.kname = "2006-001";
        book.bname = QStringLiteral("토지이동결의서 (분할)");
        const auto pages = RegisterSampleBook(TBookKind::Idn, staging, book, member,
                                              {QStringLiteral("결 의 서"), QStringLiteral("신 청 서"),
                                               QStringLiteral("토지이동지조서")},
                                              921, QStringLiteral("새별읍 중앙리 12 분할"));
        TIdnInput resolution;
        resolution.kind = 2; // 결의서
        ClassifyIdnPage(pages.at(0), resolution);
        TIdnInput application;
        application.kind = 4; // 신청서
        application.applicantKind = true;
        application.gkind = 4; // 분할
        application.oname = QStringLiteral("홍길동");
        application.oreg = "000000-0000000";
        application.lots = {PageLot(kTown, kVillage, kSampleVillage, kSampleJuso1, "", false),
                            PageLot(kTown, kVillage, kSampleVillage, kSampleJuso1, "", true),
                            PageLot(kTown, kVillage, kSampleVillage, kSampleJuso1, "3", true)};
        ClassifyIdnPage(pages.at(1), application);
        // The third page waits for classification by hand.
    }
    {
        TBookRow book;
        book.sdate = "1998";
        book.edate = "19981231";
        book.zname = QStringLiteral("중앙지구");
        book.xarea = 125000;
        book.jbct = 2;
        book.jact = 1;
        book.obct = 1;
        book.oact = 1;
        const auto pages = RegisterSampleBook(TBookKind::Hz, staging, book, member,
                                              {QStringLiteral("표    지"), QStringLiteral("환지계획서"),
                                               QStringLiteral("환지명세서")},
                                              931, QStringLiteral("중앙지구 토지구획정리사업"), book.zname);
        THzInput cover;
        cover.kind = 1; // 표지
        ClassifyHzPage(pages.at(0), cover, false, false);
        THzInput plan;
        plan.kind = 2; // 환지계획서
        plan.planKind = true;
        plan.zcode1 = 1;
        plan.ct1 = 1;
        plan.pname = QStringLiteral("김새별");
        plan.pid = "000000-0000000";
        // Lots 11 and 12 before (종전), replotted into lot 12.
        plan.lots = {PageLot(kTown, kVillage, kSampleVillage, "11", "", false),
                     PageLot(kTown, kVillage, kSampleVillage, kSampleJuso1, "", false),
                     PageLot(kTown, kVillage, kSampleVillage, kSampleJuso1, "", true)};
        ClassifyHzPage(pages.at(1), plan, false, false);
    }
    {
        TBookRow book;
        book.sdate = "20080315";
        book.kname = "2008-015";
        book.bname = QStringLiteral("확인서 발급");
        book.scode = 1;
        const auto pages = RegisterSampleBook(TBookKind::Tjb, staging, book, member,
                                              {QStringLiteral("보 증 서"), QStringLiteral("확 인 서")}, 941,
                                              QStringLiteral("부동산소유권 이전등기 등에 관한 특별조치법"));
        ClassifyTjbPage(pages.at(0), 1, 15, {PageLot(kTown, kVillage, kSampleVillage, kSampleJuso1, "")}, false);
        ClassifyTjbPage(pages.at(1), 6, 15, {PageLot(kTown, kVillage, kSampleVillage, kSampleJuso1, "")}, false);
    }
    {
        TBookRow book;
        book.sdate = "2008";
        book.kname = "2008-001";
        book.bname = QStringLiteral("중앙리 마을회 등록");
        const auto pages = RegisterSampleBook(TBookKind::Bb, staging, book, member,
                                              {QStringLiteral("등록대장정리결의서"), QStringLiteral("마을회규약")}, 951,
                                              QStringLiteral("새별읍 중앙리 마을회"));
        TBbEntry entry;
        entry.bdate = "20080402";
        entry.bname = QStringLiteral("중앙리 마을회");
        entry.bid = "311-0001";
        entry.bgubun = 3; // 마을회
        ClassifyBbPage(pages.at(0), 1, true, entry, false);
        // The second page is classified with an empty entry.
        ClassifyBbPage(pages.at(1), 3, false, TBbEntry{}, false);
    }
}

} // namespace

void RegisterSample(const QString& home, const QString& dbDir, QTextStream* log, const QString& dbPassword)
{
    // The cleaned absolute path makes the share and staging paths independent of the working
    // folder.
    const QString root = QDir::cleanPath(QDir(home).absolutePath());
    const QString staging = root + "/data/sample-staging";
    // The drive is mapped before the module opens; local destructors run in reverse, so the module
    // is released first and the drive afterwards.
    ShareMapping drive(root + "/share");
    SampleModule db(dbDir, dbPassword);
    // The member is looked up before any sheet is written, so a missing chiefadmin fails before
    // the staging folder is made.
    const int member = MemberCode(db->FuncQuery, QStringLiteral("chiefadmin"));
    if (log)
        *log << "Registered sample (새별읍 중앙리 12): cards, ck, wd, zi, idn, hz, tjb, bb\n" << Qt::flush;
    // Cards get the module's ExeQuery passed in; maps and books reach the module through the
    // global pointer.
    RegisterCards(staging, db->ExeQuery);
    RegisterMaps(staging, member);
    RegisterBooks(staging, member);
    // Every scan was moved into the store; the empty staging folders go.
    QDir(staging).removeRecursively();
}

} // namespace rz::demo
