// The demo program folder generator: settings, database, program files and scans.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <functional>

#include <tiffio.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "common/lotentry.h"
#include "core/mainstate.h"
#include "demo/generator.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "platform/launcher.h"
#include "books/bb_view.h"
#include "books/hz_view.h"
#include "books/idn_view.h"
#include "books/tjb_view.h"
#include "search/total_view2.h"
#include "sheets/card_view.h"
#include "sheets/map_view.h"
#include "demo/imagewriters.h"
#include "demo/registered.h"
#include "demo/sqlscript.h"
#include "core/module.h"
#include "platform/errors.h"
#include "sheets/cardfile.h"
#include "sheets/map_view_data.h"
#include "support/testdb.h"
#include "platform/ini.h"
#include "platform/password.h"
#include "platform/paths.h"

using namespace rz::demo;

namespace {

// One SQLite connection for the duration of a test.
class Db {
public:
    // Each instance registers its connection under a name made from a fresh UUID. Several Db
    // objects can then be open at once, even on the same file, without QSqlDatabase replacing one
    // connection with another of the same name. If open fails, the failure is recorded and
    // construction carries on, so the queries that follow fail their own checks.
    explicit Db(const QString& path) : name_("test_demo_" + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name_);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
    }
    // The handle lives in an inner block so it is destroyed before removeDatabase runs; Qt warns
    // when a connection is removed while a handle to it still exists. Passing false to database()
    // fetches the connection without reopening it.
    ~Db()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    // Binds the parameters in list order to the ? placeholders, then collects every result row as
    // a list of column values in select order. A prepare or exec failure is reported together with
    // the SQL text, and an empty list is returned. Insert and delete statements also go through
    // here, with the result ignored.
    QList<QVariantList> Rows(const QString& sql, const QVariantList& params = {}) const
    {
        QSqlQuery q(QSqlDatabase::database(name_));
        EXPECT_TRUE(q.prepare(sql)) << sql.toStdString();
        for (const QVariant& p : params)
            q.addBindValue(p);
        EXPECT_TRUE(q.exec()) << sql.toStdString();
        QList<QVariantList> rows;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows << row;
        }
        return rows;
    }
    // Returns the first column of the first row, or an invalid QVariant when there is no row.
    // toInt() of an invalid QVariant is 0, so a count check on an empty result compares against 0.
    QVariant Value(const QString& sql, const QVariantList& params = {}) const
    {
        const auto rows = Rows(sql, params);
        return rows.isEmpty() ? QVariant() : rows.first().value(0);
    }
    QStringList Columns(const QString& table) const
    {
        QStringList names;
        for (const auto& row : Rows("PRAGMA table_info(" + table + ")"))
            names << row.value(1).toString();
        return names;
    }

private:
    QString name_;
};

// Reads the compression tag of the first image directory and returns 0 when the file cannot be
// opened, so a missing file fails any compare with a COMPRESSION_ constant. The width is read only
// when a pointer is passed.
uint16_t TiffCompressionOf(const QString& path, uint32_t* width = nullptr)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return 0;
    uint16_t compression = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    if (width)
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFClose(tif);
    return compression;
}

// Returns the first n bytes, or an empty array when the file cannot be opened. Callers use it for
// magic-number checks and, with a large n, to snapshot a whole small file.
QByteArray Head(const QString& path, int n)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(n);
}

// Builds one demo home in a temporary directory, once for the whole suite, and every DemoHome test
// reads that same home. State therefore carries from one test to the next:
// AnExistingHomeIsLeftUntouched appends a section to its ini, and the column-order test inserts
// and then deletes card rows.
class DemoHome : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The temporary directory sits on the heap so it lives across all tests; deleting it in
        // TearDownTestSuite removes the home and everything generated into it.
        dir_ = new QTemporaryDir();
        ASSERT_TRUE(dir_->isValid());
        home_ = dir_->path() + "/home";
        GeneratorOptions options;
        options.home = home_;
        options.largeScans = false;
        // A fresh path must report Created. largeScans false leaves out the map-sheet-sized scans,
        // and ProgramFilesAndScansExist checks that they are absent.
        ASSERT_EQ(Generate(options, nullptr), GenerateResult::Created);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static QTemporaryDir* dir_;
    static QString home_;
};
QTemporaryDir* DemoHome::dir_ = nullptr;
QString DemoHome::home_;

} // namespace

TEST_F(DemoHome, SettingsHoldEverySectionWithTheDemoValues)
{
    // The ini is read from the home root. The later checks cover the public, viewer, print and
    // card sections, then one section per kind code.
    rz::IniFile ini(home_ + "/revozod.ini");
    EXPECT_EQ(ini.ReadString("public", "db_dir", ""), home_ + "/data/revozod.db");
    EXPECT_EQ(ini.ReadString("public", "server_dir", ""), home_ + "/share");
    EXPECT_EQ(ini.ReadString("public", "net_drive", ""), "S:");
    EXPECT_EQ(ini.ReadString("public", "msurl", ""), "no");
    EXPECT_EQ(ini.ReadString("public", "memock", ""), "1"); // the chief administrator sees the totals
    // The "<absent>" default tells a missing key apart from a key stored with an empty value;
    // these keys are only required to exist.
    for (const char* key : {"systemid", "stdck", "memock", "local_code", "cadurl", "vpurl"})
        EXPECT_NE(ini.ReadString("public", key, "<absent>"), "<absent>") << key;
    EXPECT_EQ(ini.ReadInteger("viewer", "cardscale", -1), 5);
    EXPECT_EQ(ini.ReadInteger("viewer", "ckscale", -1), 9);
    EXPECT_EQ(ini.ReadInteger("viewer", "idnscale", -1), 5);
    EXPECT_TRUE(QFileInfo::exists(ini.ReadString("viewer", "marker", "")));
    EXPECT_EQ(ini.ReadInteger("viewer", "cellval", -1), 0);
    EXPECT_EQ(ini.ReadInteger("print", "prnqrt", -1), 300);
    for (const char* key : {"color", "psize", "prnlog"})
        EXPECT_EQ(ini.ReadString("print", key, ""), "0") << key;
    EXPECT_EQ(ini.ReadString("card", "prtlabel", ""), QStringLiteral("새별군수"));
    EXPECT_EQ(ini.ReadInteger("card", "vscale", -1), 5);
    EXPECT_EQ(ini.ReadInteger("card", "insmax", -1), 50);
    EXPECT_TRUE(ini.ReadFlagIs1("card", "labelck", "0"));
    EXPECT_TRUE(ini.ReadFlagIs1("card", "frame", "0"));

    // Mapping the drive letter to the share folder makes the "S:\..." paths in the kind sections
    // resolvable. Only this call is an ASSERT; the checks in the loop are EXPECTs, so the Unmap at
    // the end is still reached when they fail.
    ASSERT_TRUE(rz::DriveTable::instance().Map(ini.ReadString("public", "net_drive", ""),
                                                ini.ReadString("public", "server_dir", "")));
    for (const QString& kind : KindCodes()) {
        SCOPED_TRACE(kind.toStdString());
        const QString savedir = ini.ReadString(kind, "savedir", "");
        // For kind "ck" the expected values are "S:\ck\store\", "S:\ck\restore\" and
        // "S:\ck\scan\".
        EXPECT_EQ(savedir, "S:\\" + kind + "\\store\\");
        EXPECT_EQ(ini.ReadString(kind, "redir", ""), "S:\\" + kind + "\\restore\\");
        EXPECT_EQ(ini.ReadString(kind, "opendir", ""), "S:\\" + kind + "\\scan\\");
        // With the drive letter mapped to the share folder, the three folders exist.
        for (const char* key : {"savedir", "redir", "opendir"}) {
            EXPECT_TRUE(rz::DirExists(ini.ReadString(kind, key, ""))) << key;
        }
        // The card section is exempt from the view check.
        if (kind != "card") {
            EXPECT_EQ(ini.ReadString(kind, "view", ""), "0");
        }
        // Only ck, zi and wd must hold marked=1; for every other kind the key must be missing
        // altogether, not merely set to another value.
        const bool map = kind == "ck" || kind == "zi" || kind == "wd";
        EXPECT_EQ(ini.ReadString(kind, "marked", "<absent>"), map ? "1" : "<absent>");
    }
    rz::DriveTable::instance().Unmap("S:");
}

TEST_F(DemoHome, DatabaseHasEveryTableTheMembersAndTheCodes)
{
    Db db(home_ + "/data/revozod.db");
    const QStringList tables = {
        "c_member", "c_umgu", "c_zipcode", "c_gubun1", "c_gubun2", "c_gubun3", "c_ckkind", "c_hzkind",
        "c_idnkind", "c_idngubun", "c_bbkind", "c_bbgubun", "c_zimok", "c_tjbkind", "c_prnlog",
        "c_cardfile", "c_ckfile", "c_ckjuso", "c_ckextfile", "c_wdfile", "c_wdjuso", "c_wdextfile",
        "c_zifile", "c_zijuso", "c_idnbook", "c_bbbook", "c_tjbbook", "c_hzbook", "c_idnfile",
        "c_hzfile", "c_tjbfile", "c_bbfile", "c_idnbefor", "c_idnafter", "c_idnown", "c_hzbefor",
        "c_hzafter", "c_hzown", "c_tjbjuso", "c_tjbbefor", "c_tjbafter", "c_tjbown", "c_bbinfor",
        "c_azck", "c_azcard"};
    // The name is bound as a parameter, and each table must appear exactly once in sqlite_master
    // with type 'table'.
    for (const QString& table : tables)
        EXPECT_EQ(db.Value("select count(*) from sqlite_master where type = 'table' and name = ?", {table}).toInt(), 1)
            << table.toStdString();

    // Members of the three levels, with Argon2id hashes that verify; no plain password stored.
    const auto members = db.Rows("select xid, xpass, xpower from c_member order by xpower");
    // Ordering by xpower pairs index i with ids[i] and level i: chiefadmin 0, manager 1, user 2.
    ASSERT_EQ(members.size(), 3);
    const QStringList ids = {"chiefadmin", "manager", "user"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(members[i][0].toString(), ids[i]);
        EXPECT_EQ(members[i][2].toInt(), i);
        const QString stored = members[i][1].toString();
        EXPECT_TRUE(stored.startsWith("$argon2id$")) << stored.toStdString();
        EXPECT_TRUE(rz::IsPasswordHash(stored));
        // Each demo password equals the user id. The same hash must then reject the id with an "x"
        // appended, which shows the hash is checked against its input and does not verify
        // everything.
        EXPECT_TRUE(rz::VerifyPassword(stored, ids[i]));
        EXPECT_FALSE(rz::VerifyPassword(stored, ids[i] + "x"));
    }

    // Nothing printed yet (the registered sample is checked below).
    EXPECT_EQ(db.Value("select count(*) from c_prnlog").toInt(), 0);

    // Villages: five digits, no leading zero, each in a town; one name in two towns resolves
    // through the town.
    for (const auto& row : db.Rows("select xcode, umgucode from c_zipcode")) {
        const QString code = row[0].toString();
        EXPECT_EQ(code.size(), 5);
        // A code such as 31101 passes: five characters, and the first is not '0'.
        EXPECT_NE(code[0], QChar('0'));
        // Each village's town code must match exactly one town row.
        EXPECT_EQ(db.Value("select count(*) from c_umgu where xcode = ?", {row[1]}).toInt(), 1);
    }
    // Lists the village names that appear under more than one town. At least one must exist, and
    // joining through the town must return two codes for the first such name, one per town.
    const auto twins = db.Rows("select ridongname from c_zipcode group by ridongname having count(distinct umgucode) > 1");
    ASSERT_FALSE(twins.isEmpty());
    const QString twin = twins.first()[0].toString();
    EXPECT_EQ(db.Rows("select z.xcode from c_zipcode z join c_umgu u on u.xcode = z.umgucode where z.ridongname = ?",
                      {twin}).size(), 2);
    // An integer parameter finds a village (the lookups bind the code as an integer).
    EXPECT_EQ(db.Value("select ridongname from c_zipcode where xcode Like ?", {31101}).toString(),
              QStringLiteral("중앙리"));

    // Names the windows compare against.
    struct NameCase { const char* sql; const char* name; };
    // Each entry pairs a count query with a name the windows look up. Every name must be present
    // at least once.
    const NameCase names[] = {
        {"select count(*) from c_gubun2 where name2 = ?", "카드"},
        {"select count(*) from c_gubun2 where name2 = ?", "부책"},
        {"select count(*) from c_gubun3 where name3 = ?", "집합건물"},
        {"select count(*) from c_gubun3 where name3 = ?", "공유지연명부"},
        {"select count(*) from c_gubun3 where name3 = ?", "임야공유지연명부"},
        {"select count(*) from c_hzkind where xname = ?", "표지"},
        {"select count(*) from c_hzkind where xname = ?", "환지계획서"},
        {"select count(*) from c_idnkind where xname = ?", "지적측량성과도"},
        {"select count(*) from c_idnkind where xname = ?", "기타도면"},
        {"select count(*) from c_bbkind where xname = ?", "기타도면"},
        {"select count(*) from c_zimok where xname = ?", "무"},
    };
    // The names are written as UTF-8 literals, so they are decoded with fromUtf8 before binding.
    for (const NameCase& c : names)
        EXPECT_GE(db.Value(c.sql, {QString::fromUtf8(c.name)}).toInt(), 1) << c.name;
    // Each of these code tables must hold at least three rows.
    for (const char* table : {"c_ckkind", "c_idngubun", "c_bbgubun", "c_tjbkind"})
        EXPECT_GE(db.Value(QStringLiteral("select count(*) from %1").arg(table)).toInt(), 3) << table;
    // Every level-3 classification hangs under a level 2 and a level 1.
    EXPECT_EQ(db.Value("select count(*) from c_gubun3 g3 left join c_gubun2 g2 on g2.code2 = g3.code2 "
                       "left join c_gubun1 g1 on g1.code1 = g2.code1 where g1.code1 is null").toInt(), 0);
    // Kind codes run from 1 without gaps (the windows select by list position).
    for (const char* table : {"c_ckkind", "c_hzkind", "c_idnkind", "c_idngubun", "c_bbkind", "c_bbgubun", "c_tjbkind"})
        EXPECT_EQ(db.Value(QStringLiteral("select max(xcode) - count(*) from %1").arg(table)).toInt(), 0) << table;
    // The keys of the land-movement classify window: position 18 (code 19) is 기타도면.
    EXPECT_EQ(db.Value("select xname from c_idnkind where xcode = 19").toString(), QStringLiteral("기타도면"));
    // Every zimok code must be exactly two characters long.
    for (const auto& row : db.Rows("select xcode from c_zimok"))
        EXPECT_EQ(row[0].toString().size(), 2);
}

TEST_F(DemoHome, PositionalTablesKeepTheirColumnOrder)
{
    Db db(home_ + "/data/revozod.db");
    struct Order { const char* table; const char* columns; };
    // The expected columns are listed in declaration order and compared as one comma-joined
    // string, so a reordered, renamed, added or dropped column fails the check for that table.
    const Order orders[] = {
        {"c_member", "xcode,xname,xid,xpass,xmark,xtel,xpower"},
        {"c_prnlog", "pdate,ptime,xcode,xkind,zipcode,san,juso1,juso2,fee,pnote,xid,ipaddr"},
        {"c_cardfile", "xbun,xcode,gubun,juso1,juso2,juso3,frck,path,name"},
        {"c_ckjuso", "xbun,xcode,san,juso1,juso2,zimok,xv,yv"},
        {"c_wdjuso", "xbun,xcode,san,juso1,juso2,zimok,xv,yv"},
        {"c_zijuso", "xbun,xcode,san,juso1,juso2,zimok,xv,yv"},
        {"c_ckextfile", "xbun,kind,name"},
        {"c_wdextfile", "xbun,kind,name"},
        {"c_idnbook", "xcode,sdate,kname,bname,regcode,iuser,idate,itime"},
        {"c_bbbook", "xcode,sdate,kname,bname,regcode,iuser,idate,itime"},
        {"c_hzbook", "xcode,sdate,edate,zname,xarea,jbct,jact,obct,oact,regcode,iuser,idate,itime"},
        {"c_idnfile", "xcode,fcode,xkind,gkind,path,name"},
        {"c_hzfile", "xcode,fcode,xkind,zcode1,zcode2,ct1,ct2,path,name"},
        {"c_tjbfile", "xcode,fcode,xkind,jcode,fpath,fname"},
        {"c_bbfile", "xcode,fcode,bkind,fpath,fname"},
        {"c_idnbefor", "xcode,fcode,zipcode,san,juso1,juso2"},
        {"c_idnafter", "xcode,fcode,zipcode,san,juso1,juso2"},
        {"c_hzbefor", "xcode,fcode,zipcode,san,juso1,juso2"},
        {"c_hzafter", "xcode,fcode,zipcode,san,juso1,juso2"},
        {"c_tjbjuso", "xcode,fcode,zipcode,san,juso1,juso2"},
        {"c_tjbbefor", "xcode,fcode,zipcode,san,juso1,juso2"},
        {"c_tjbafter", "xcode,fcode,zipcode,san,juso1,juso2"},
        {"c_idnown", "xcode,fcode,oname,oreg"},
        {"c_hzown", "xcode,fcode,oname,oreg"},
        {"c_bbinfor", "xcode,fcode,bdate,bname,bid,bgubun"},
        {"c_azck", "xdate,xcount"},
        {"c_azcard", "xcode,gubun,xres,xcount"},
        {"c_gubun2", "code1,code2,name2"},
        {"c_gubun3", "code2,code3,name3"},
    };
    // Columns reads the live schema of the shared demo database.
    for (const Order& o : orders)
        EXPECT_EQ(db.Columns(o.table).join(','), QString::fromLatin1(o.columns)) << o.table;

    // Identity columns hand out numbers on insert (after the sample's; the rows go again, as
    // they name no stored file).
    const int sampleMax = db.Value("select max(xbun) from c_cardfile").toInt();
    // The inserts leave xbun out, so the engine assigns it.
    db.Rows("insert into c_cardfile(xcode, gubun, juso1, juso2, juso3, frck, path, name) "
            "values ('31101', 111, '12', '', '', 0, '31101\\111\\', 'a.jpg')");
    db.Rows("insert into c_cardfile(xcode, gubun, juso1, juso2, juso3, frck, path, name) "
            "values ('31101', 111, '12', '', '', 1, '31101\\111\\', 'b.jpg')");
    // The new numbers are read back before the rows are deleted, and the ASSERT comes after the
    // delete, so the shared database gets its rows removed even when the checks fail.
    const auto xbuns = db.Rows("select xbun from c_cardfile where name in ('a.jpg', 'b.jpg') order by xbun");
    db.Rows("delete from c_cardfile where name in ('a.jpg', 'b.jpg')");
    ASSERT_EQ(xbuns.size(), 2);
    // For example, if the sample's maximum is 5, the two new rows must get numbers above 5, and
    // the second must be above the first.
    EXPECT_GT(xbuns[0][0].toInt(), sampleMax);
    EXPECT_GT(xbuns[1][0].toInt(), xbuns[0][0].toInt());
}

TEST_F(DemoHome, ProgramFilesAndScansExist)
{
    // Program files are checked only as regular files under the home root; the image checks below
    // look at their content.
    for (const char* file : {"Lib/msg01.jpg", "Lib/msg02.jpg", "Lib/QuorLink01.mvba", "Lib/Arr_L.bmp",
                             "Lib/Arr_R.bmp", "Tools/NameMarker01.bmp", "Tools/NameMarker07.bmp",
                             "Help/ridazoza7.chm", "notice.txt"})
        EXPECT_TRUE(QFileInfo(home_ + "/" + file).isFile()) << file;
    // JPEG data begins with the bytes FF D8 FF and BMP data with the letters "BM"; the check on
    // NameMarker01 also requires Qt to decode it.
    EXPECT_EQ(Head(home_ + "/Lib/msg01.jpg", 3), QByteArray("\xFF\xD8\xFF", 3));
    EXPECT_EQ(Head(home_ + "/Tools/NameMarker07.bmp", 2), QByteArray("BM"));
    EXPECT_FALSE(QImage(home_ + "/Tools/NameMarker01.bmp").isNull());

    // notice.txt is code page 949: Hangul bytes that are not UTF-8.
    const QByteArray notice = Head(home_ + "/notice.txt", 4096);
    // Decoding to UTF-8 and encoding back replaces any invalid sequence, so the round trip changes
    // the bytes exactly when the file is not valid UTF-8.
    EXPECT_FALSE(notice.isEmpty());
    EXPECT_NE(QString::fromUtf8(notice).toUtf8(), notice);

    // Scans: JPEG card faces, map scans as JPEG and BMP, book pages as JPEG, BMP and TIFF.
    int jpegs = 0, bmps = 0, g4 = 0, lzw = 0, portraitCards = 0, landscapeCards = 0;
    // Walks every file below the share folder, in all kinds and all of their scan, store and
    // restore subfolders.
    QDirIterator it(home_ + "/share", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The store holds the registered sample; the restore folders start empty.
        EXPECT_TRUE(path.contains("/scan/") || path.contains("/store/")) << path.toStdString();
        // The suffix is lowercased, so ".JPG" and ".jpg" both count.
        const QString ext = QFileInfo(path).suffix().toLower();
        if (ext == "jpg") {
            ++jpegs;
            EXPECT_EQ(Head(path, 3), QByteArray("\xFF\xD8\xFF", 3)) << path.toStdString();
        } else if (ext == "bmp") {
            ++bmps;
            EXPECT_EQ(Head(path, 2), QByteArray("BM")) << path.toStdString();
        } else if (ext == "tif") {
            // TIFFs are counted by compression rather than extension; a TIFF with any other
            // compression adds to neither counter.
            const uint16_t c = TiffCompressionOf(path);
            g4 += c == COMPRESSION_CCITTFAX4;
            lzw += c == COMPRESSION_LZW;
        }
        // Card scans are decoded in full. The exact size 2480 by 3508 counts as portrait, and any
        // image wider than it is tall counts as landscape.
        if (path.contains("/card/scan/")) {
            const QImage image(path);
            ASSERT_FALSE(image.isNull()) << path.toStdString();
            if (image.width() == 2480 && image.height() == 3508)
                ++portraitCards;
            if (image.width() > image.height())
                ++landscapeCards;
        }
    }
    // These are lower bounds, so the generator may add scans without breaking the test.
    EXPECT_GE(jpegs, 20);
    EXPECT_GE(bmps, 3);
    EXPECT_GE(g4, 2);
    EXPECT_GE(lzw, 2);
    EXPECT_GE(portraitCards, 4);
    EXPECT_GE(landscapeCards, 1);
    // Only the scan folder itself is listed, not its subfolders. Each map kind must have at least
    // one JPEG and one BMP there.
    for (const char* kind : {"ck", "zi", "wd"}) {
        QDir scan(home_ + "/share/" + kind + "/scan");
        EXPECT_FALSE(scan.entryList({"*.jpg"}, QDir::Files).isEmpty()) << kind;
        EXPECT_FALSE(scan.entryList({"*.bmp"}, QDir::Files).isEmpty()) << kind;
    }
    // Books are checked for at least one subfolder in scan, not for files.
    for (const char* kind : {"idn", "hz", "bb", "tjb"}) // books are folders of pages
        EXPECT_FALSE(QDir(home_ + "/share/" + kind + "/scan").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
            << kind;
    // --small leaves out the map-sheet-sized scans.
    EXPECT_FALSE(QFileInfo::exists(home_ + "/share/zi/scan/zi_31101_02_large.jpg"));
}

TEST_F(DemoHome, AnExistingHomeIsLeftUntouched)
{
    // The appended section stays in the shared home's ini for the rest of the suite.
    const QString ini = home_ + "/revozod.ini";
    QFile file(ini);
    // The added section uses CRLF line endings and a key the generator does not write, so any
    // rewrite of the file by Generate would show in the byte compare.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("[mine]\r\nkept=1\r\n");
    file.close();
    // 1 << 20 is 1,048,576 bytes, more than the ini holds, so the whole file is snapshotted. The
    // database is compared by size only.
    const QByteArray before = Head(ini, 1 << 20);
    const qint64 dbSize = QFileInfo(home_ + "/data/revozod.db").size();

    GeneratorOptions options;
    options.home = home_;
    options.largeScans = false;
    // Generate must see the existing home and return AlreadyExists without writing.
    EXPECT_EQ(Generate(options, nullptr), GenerateResult::AlreadyExists);
    EXPECT_EQ(Head(ini, 1 << 20), before);
    EXPECT_EQ(QFileInfo(home_ + "/data/revozod.db").size(), dbSize);

    // A database without settings (an interrupted run) is not overwritten either.
    QTemporaryDir other;
    // The second home has only a data folder with a database file and no settings.
    ASSERT_TRUE(QDir().mkpath(other.path() + "/data"));
    QFile db(other.path() + "/data/revozod.db");
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    // These bytes are not an SQLite database, so the refusal rests on the file being present, not
    // on its content.
    db.write("precious");
    db.close();
    options.home = other.path();
    EXPECT_EQ(Generate(options, nullptr), GenerateResult::AlreadyExists);
    EXPECT_EQ(Head(other.path() + "/data/revozod.db", 100), QByteArray("precious"));
    // No settings file may be written alongside the refused database.
    EXPECT_FALSE(QFileInfo::exists(other.path() + "/revozod.ini"));
}

TEST(DemoScripts, StatementsSplitAtLineEndSemicolons)
{
    // The script mixes a comment line that contains a semicolon, a statement over several lines, a
    // blank line, a CRLF line ending and a last statement without a semicolon. The expected result
    // is three statements: the comment is dropped, the terminating semicolon and \r are stripped,
    // and the last statement is kept.
    const QString script = "-- comment; not a statement\n"
                           "CREATE TABLE a (\n  x INTEGER\n);\n"
                           "\n"
                           "INSERT INTO a (x) VALUES (1);\r\n"
                           "INSERT INTO a (x) VALUES (2)";
    const QStringList statements = SplitStatements(script);
    ASSERT_EQ(statements.size(), 3);
    EXPECT_TRUE(statements[0].startsWith("CREATE TABLE a"));
    EXPECT_EQ(statements[1], "INSERT INTO a (x) VALUES (1)");
    EXPECT_EQ(statements[2], "INSERT INTO a (x) VALUES (2)");
}

TEST(DemoScripts, CreateDatabaseRefusesAnExistingFileAndReportsABadStatement)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/x.db";
    // Creates the schema at a fresh path; the tables exist afterwards, and c_zipcode is checked as
    // present but empty.
    CreateDatabase(path, false);
    {
        Db db(path);
        EXPECT_EQ(db.Value("select count(*) from c_zipcode").toInt(), 0);
    }
    // A second call on the now-existing file must throw rz::Error.
    EXPECT_THROW(CreateDatabase(path, true), rz::Error);

    // A fixed connection name is used; removeDatabase runs only after the block closes and every
    // handle and query is gone.
    const QString name = "test_demo_bad";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        try {
            // The first statement is valid and the second names a missing table, so the call must
            // throw; reaching the next line means no error was raised.
            RunScript(db, "CREATE TABLE t (x INTEGER);\nINSERT INTO nowhere VALUES (1);\n");
            ADD_FAILURE() << "no error raised";
        } catch (const rz::Error& e) {
            // The error message must name the table that failed.
            EXPECT_TRUE(e.message().contains("nowhere"));
        }
        // The failed script is rolled back as a whole.
        QSqlQuery q(db);
        // Table t must be absent, which shows that the valid first statement was undone along with
        // the failed one.
        q.exec("select count(*) from sqlite_master where name = 't'");
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        // finish releases the active query before the connection closes.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

TEST(DemoImages, WritersStreamReadablePictures)
{
    QTemporaryDir dir;
    ImageSpec spec;
    spec.width = 203; // odd widths: BMP row padding, bit packing of Group 4
    spec.height = 77;
    spec.pixels = PixelKind::Gray;
    // Fills one row of spec.width gray bytes per call, drawing a checkerboard of 10-pixel squares.
    // At (5,5), 0+0 is even and gives 255; at (15,5), 1+0 is odd and gives 0; at (15,15), 1+1 is
    // even and gives 255. These are the three pixels checked below.
    const RowFn rows = [&spec](int y, std::uint8_t* row) {
        for (int x = 0; x < spec.width; ++x)
            row[x] = (x / 10 + y / 10) % 2 ? 0 : 255;
    };
    WriteTiff(dir.path() + "/g4.tif", spec, TiffCompression::Group4, rows);
    WriteTiff(dir.path() + "/lzw.tif", spec, TiffCompression::Lzw, rows);
    WriteBmp(dir.path() + "/a.bmp", spec, rows);
    // Writes a JPEG at quality 90; the file's first 200 bytes are then checked for the JPEG start
    // bytes and an Exif block.
    WriteJpeg(dir.path() + "/a.jpg", spec, 90, true, rows);
    uint32_t width = 0;
    EXPECT_EQ(TiffCompressionOf(dir.path() + "/g4.tif", &width), COMPRESSION_CCITTFAX4);
    EXPECT_EQ(width, 203u);
    EXPECT_EQ(TiffCompressionOf(dir.path() + "/lzw.tif"), COMPRESSION_LZW);
    const QImage bmp(dir.path() + "/a.bmp");
    ASSERT_EQ(bmp.size(), QSize(203, 77));
    EXPECT_EQ(qGray(bmp.pixel(5, 5)), 255);
    EXPECT_EQ(qGray(bmp.pixel(15, 5)), 0); // top row first, though BMP stores bottom-up
    EXPECT_EQ(qGray(bmp.pixel(15, 15)), 255);
    const QByteArray jpeg = Head(dir.path() + "/a.jpg", 200);
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8\xFF"));
    // "Exif\0\0" is the Exif identifier, and "II" that follows marks little-endian TIFF byte order
    // within it.
    EXPECT_TRUE(jpeg.contains(QByteArray("Exif\0\0II", 8)));

    // A missing parent folder makes the writer throw rather than create the folder.
    EXPECT_THROW(WriteJpeg(dir.path() + "/missing/a.jpg", spec, 90, false, rows), rz::Error);
    spec.width = 0;
    // A zero width makes WriteBmp throw.
    EXPECT_THROW(WriteBmp(dir.path() + "/b.bmp", spec, rows), rz::Error);
}

// The full set holds the two map-sheet-sized scans, one JPEG and one TIFF.
TEST(DemoScans, LargeSheetsAreTenThousandBySevenThousand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Writes the full scan set, large sheets included, into a fresh directory.
    WriteScans(dir.path(), true, 0, nullptr);
    const QString share = ShareFolder(dir.path());
    // QImageReader reports format and size from the file header, so the 10000 by 7000 image is not
    // decoded.
    QImageReader jpeg(share + "/zi/scan/zi_31101_02_large.jpg");
    EXPECT_EQ(jpeg.format(), "jpeg");
    EXPECT_EQ(jpeg.size(), QSize(10000, 7000));
    uint32_t width = 0;
    EXPECT_EQ(TiffCompressionOf(share + "/idn/scan/2007_001/002.tif", &width), COMPRESSION_CCITTFAX4);
    EXPECT_EQ(width, 10000u);
    // The file is reopened directly because TiffCompressionOf returns the width only, not the
    // height.
    TIFF* tif = TIFFOpen(QFile::encodeName(share + "/idn/scan/2007_001/002.tif").constData(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFClose(tif);
    EXPECT_EQ(height, 7000u);
}

// The registered sample: every kind holds rows, every row names a stored file and every stored
// file has its row; the scanning folders keep their own scans.
TEST_F(DemoHome, EveryKindHoldsARegisteredSampleWhoseRowsAndFilesMatch)
{
    // Opens the shared demo database by its path under the home.
    Db db(DatabasePath(home_));
    // Stored files named by rows (folder + name relative to the kind's store, backslashes).
    struct Kind {
        // The kind code, which also names the kind's folder under share.
        const char* code;
        QString rows;   // select of folder and name of every stored file of the kind
    };
    // For ck and wd, the extra-file rows carry only a name, so they take the folder of their
    // parent row through xbun.
    const QList<Kind> kinds = {
        {"card", "select path, name from c_cardfile"},
        {"ck", "select path, name from c_ckfile union all "
               "select f.path, e.name from c_ckextfile e join c_ckfile f on f.xbun = e.xbun"},
        {"wd", "select path, name from c_wdfile union all "
               "select f.path, e.name from c_wdextfile e join c_wdfile f on f.xbun = e.xbun"},
        {"zi", "select fpath, fname from c_zifile"},
        {"idn", "select path, name from c_idnfile"},
        {"hz", "select path, name from c_hzfile"},
        {"tjb", "select fpath, fname from c_tjbfile"},
        {"bb", "select fpath, fname from c_bbfile"},
    };
    // Stored paths in the database end in a backslash, so folder plus name reads like
    // "31101\111\a.jpg". The files on disk are made relative to the store, with / turned into \,
    // so both lists use the same form.
    for (const Kind& kind : kinds) {
        QStringList named;
        for (const auto& row : db.Rows(kind.rows))
            named << row.value(0).toString() + row.value(1).toString();
        const QString store = home_ + "/share/" + kind.code + "/store";
        QStringList stored;
        QDirIterator it(store, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            stored << QDir(store).relativeFilePath(it.next()).replace('/', '\\');
        // Both lists are sorted and joined, so a mismatch prints the two whole lists side by side.
        named.sort();
        stored.sort();
        EXPECT_FALSE(named.isEmpty()) << kind.code;
        EXPECT_EQ(named.join(" | ").toStdString(), stored.join(" | ").toStdString()) << kind.code;
        // Every kind's restore folder must be empty and its scan folder must not be.
        EXPECT_TRUE(QDir(home_ + "/share/" + kind.code + "/restore").isEmpty()) << kind.code;
        EXPECT_FALSE(QDir(home_ + "/share/" + kind.code + "/scan").isEmpty()) << kind.code;
    }
    // No staging folder may be left under data after the sample is registered.
    EXPECT_FALSE(QFileInfo::exists(home_ + "/data/sample-staging"));

    // A card of the sample lot has both faces; the ck sheet a back side.
    EXPECT_EQ(db.Value("select count(*) from c_cardfile where xcode = '31101' and juso1 = '12' and juso2 = '' "
                       "and gubun = 111").toInt(), 2);
    // Besides the two-faced sample card, exactly one card row has gubun 113, and the ck sheet has
    // exactly one extra file of kind 0.
    EXPECT_EQ(db.Value("select count(*) from c_cardfile where gubun = 113").toInt(), 1);
    EXPECT_EQ(db.Value("select count(*) from c_ckextfile where kind = 0").toInt(), 1);
    // At least two rows in each map address table must carry positive xv and yv.
    for (const char* table : {"c_ckjuso", "c_wdjuso", "c_zijuso"})
        EXPECT_GE(db.Value(QStringLiteral("select count(*) from %1 where xv > 0 and yv > 0").arg(table)).toInt(), 2)
            << table;

    // Books: some pages classified, one page of the idn book still waiting; the classified
    // pages carry the sample lot, the applicant, the owner and the register entry.
    for (const auto& [table, column] : {std::pair{"c_idnfile", "xkind"}, {"c_hzfile", "xkind"},
                                        {"c_tjbfile", "xkind"}, {"c_bbfile", "bkind"}})
        EXPECT_GE(db.Value(QStringLiteral("select count(*) from %1 where %2 > 0").arg(table, column)).toInt(), 1)
            << table;
    // Exactly one idn page still has xkind 0.
    EXPECT_EQ(db.Value("select count(*) from c_idnfile where xkind = 0").toInt(), 1);
    // juso1 is compared against the integer 12 while zipcode is compared against a string.
    for (const char* table : {"c_idnbefor", "c_idnafter", "c_hzafter", "c_tjbjuso"})
        EXPECT_GE(db.Value(QStringLiteral("select count(*) from %1 where zipcode = '31101' and juso1 = 12")
                               .arg(table)).toInt(), 1) << table;
    // The owner tables and the register info must hold exactly one row each.
    EXPECT_EQ(db.Value("select count(*) from c_idnown").toInt(), 1);
    EXPECT_EQ(db.Value("select count(*) from c_hzown").toInt(), 1);
    EXPECT_EQ(db.Value("select count(*) from c_bbinfor").toInt(), 1);
}

// The view windows' searches find the sample lot 새별읍 중앙리 12.
TEST_F(DemoHome, TheViewSearchesFindTheSampleLot)
{
    rz::Tmodule m;
    // The connection is opened on the demo file with an empty second argument.
    m.QuorDB.Open(DatabasePath(home_), QString());
    rz::OpenCardSearch(m.TempQuery, kSampleVillage, kSampleJuso1, "", "");
    // For example, if the search returned only the two faces, the count would be 2 and the check
    // would fail.
    EXPECT_EQ(m.TempQuery.RecordCount(), 3); // front, back and the share list
    m.TempQuery.Close();
    // A single search object is reused for all three kinds, so fields set for one kind carry over
    // to the kinds after it.
    rz::TMapSearch search;
    search.lot.RegionCode = kSampleVillage;
    search.lot.Juso1 = kSampleJuso1;
    for (rz::TMapKind kind : {rz::TMapKind::Ck, rz::TMapKind::Wd, rz::TMapKind::Zi}) {
        // Zi comes last in the list, so Juso2 "0" applies only to its search; ck and wd run before
        // it is set.
        if (kind == rz::TMapKind::Zi)
            search.lot.Juso2 = "0";
        const auto found = rz::SearchMapSheets(m.TempQuery, rz::MapKindInfo(kind), search);
        // Each kind must find exactly one sheet, and the stored file it names must exist under
        // that kind's store folder.
        ASSERT_EQ(found.size(), 1u) << rz::MapKindInfo(kind).section.toStdString();
        EXPECT_TRUE(QFileInfo(rz::NativePath(rz::MapStoredFile(home_ + "/share/" + rz::MapKindInfo(kind).section
                                                                    + "/store/",
                                                                found[0].path, found[0].name)))
                        .isFile());
    }
    // The module's queries are closed before the connection itself.
    m.CloseAll();
    m.QuorDB.Close();
}

// The sample registers on either engine, through the db_dir the settings would name.
class DemoSample : public rz::test::EngineTest {
protected:
    // A fresh TestDb is built for each test from the engine parameter; db.dbDir is the value the
    // settings would hold.
    rz::test::TestDb db{GetParam()};
};

TEST_P(DemoSample, RegistersEveryKindOnTheEngineOfTheSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path() + "/home";
    // Only store folders are created, so any file the registration writes elsewhere fails the
    // /store/ check below.
    for (const QString& kind : KindCodes())
        ASSERT_TRUE(QDir().mkpath(home + "/share/" + kind + "/store"));
    // Registration runs on a database that holds one chiefadmin member.
    db.Exec("insert into c_member(xname, xid, xpass, xmark, xtel, xpower) "
            "values ('김담당', 'chiefadmin', '', '', '', 0)");
    RegisterSample(home, db.dbDir, nullptr);

    // The global module's TempQuery is closed and cleared before each count, so every table is
    // counted by a fresh statement.
    rz::Query& q = rz::module->TempQuery;
    for (const char* table : {"c_cardfile", "c_ckfile", "c_ckextfile", "c_wdfile", "c_zifile", "c_idnfile",
                              "c_hzfile", "c_tjbfile", "c_bbfile", "c_idnafter", "c_hzown", "c_bbinfor"}) {
        q.Close();
        q.Clear();
        q.AddLine(QStringLiteral("select count(*) as n from %1").arg(table));
        q.Open();
        EXPECT_GT(q.AsInteger("n"), 0) << table;
    }
    q.Close();
    rz::OpenCardSearch(q, kSampleVillage, kSampleJuso1, "", "");
    EXPECT_EQ(q.RecordCount(), 3);
    q.Close();
    int stored = 0;
    QDirIterator it(home + "/share", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        EXPECT_TRUE(it.next().contains("/store/"));
        ++stored;
    }
    // 4 + 2 + 1 + 3 + 3 + 3 + 2 + 2 adds up to 20 stored files.
    EXPECT_EQ(stored, 4 + 2 + 1 + 3 + 3 + 3 + 2 + 2); // cards, ck front and back, wd, zi, the books
    EXPECT_FALSE(QFileInfo::exists(home + "/data/sample-staging"));
}
// Every search window finds the sample as the README says: in its opening state (the 산 box of
// the 지적(임야)도 ticked, the before side of the book tabs), with 새별읍 중앙리 12 typed into its
// lot fields, or 2008 into the year field of the 비법인 tab.
TEST_P(DemoSample, EverySearchWindowFindsTheSampleInItsOpeningState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path() + "/home";
    for (const QString& kind : KindCodes())
        ASSERT_TRUE(QDir().mkpath(home + "/share/" + kind + "/store"));
    db.Exec("insert into c_member(xname, xid, xpass, xmark, xtel, xpower) "
            "values ('김담당', 'chiefadmin', '', '', '', 0)");
    RegisterSample(home, db.dbDir, nullptr);

    // The app folder the windows are given holds a small gray JPEG as Lib/msg01.jpg.
    const QString app = dir.path() + "/app/";
    ASSERT_TRUE(QDir().mkpath(app + "Lib"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(app + "Lib/msg01.jpg", "JPG"));
    // The window state names the chief administrator level, marks the database connected and
    // points at the app folder and its ini.
    rz::TMainState state;
    state.FAppDir = app;
    state.FIniPath = app + "revozod.ini";
    state.FUserLevel = rz::ulChiefAdmin;
    state.FDbConnected = true;
    {
        rz::IniFile ini(state.FIniPath);
        for (const QString& kind : KindCodes())
            ini.WriteString(kind, "savedir", home + "/share/" + kind + "/store/");
    }
    // The global main is swapped for the local state and put back at the end of the test.
    rz::TMainState* const oldMain = rz::main;
    rz::main = &state;
    // The scripted dialogs collect every message a window shows; each block checks that none were
    // shown.
    rz::ScriptedDialogs dlg;
    rz::setDialogs(&dlg);
    rz::SpyLauncher spy;
    rz::setLauncher(&spy);

    // Picks the town, calls SelectTown, then picks the village in xjuso2 and types the lot number
    // into xjuso3.
    const auto typeLot = [](rz::TLotEntry* l) {
        l->xjuso1->setCurrentIndex(l->xjuso1->findText(QStringLiteral("새별읍")));
        l->SelectTown();
        l->xjuso2->setCurrentIndex(l->xjuso2->findText(QStringLiteral("중앙리")));
        l->xjuso3->setText(kSampleJuso1);
    };
    // Collects cols cells from grid row 1, starting at column from.
    const auto firstRow = [](const rz::StringGrid* g, int cols, int from = 0) {
        QStringList row;
        for (int c = from; c < from + cols; ++c)
            row << g->Cell(c, 1);
        return row;
    };

    {
        rz::Ttotal_view2 w;
        w.show();
        // processEvents lets the work queued by show run before the tabs are read.
        QApplication::processEvents();
        struct TabCase {
            rz::TTotalTab tab;
            const char* caption; // the tab as the README names it
            rz::TTotalTabBase* page;
            rz::TLotEntry* lot;
            QAbstractButton* search;
            QStringList row; // the first row shown, its leading columns
        };
        // Each case names its tab, the caption the tab must show, the page with its lot entry and
        // search button, and the leading cells of the first row that must come back.
        const TabCase tabs[] = {
            {rz::TTotalTab::Ck, "지적측량결과도", w.ck(), w.ck()->lot, w.ck()->searchButton, {"2010", "분할측량", "1/600"}},
            {rz::TTotalTab::Wd, "세부측량원도", w.wd(), w.wd()->lot, w.wd()->searchButton, {"1975", "분할측량", "1/500"}},
            {rz::TTotalTab::Zi, "지적(임야)도", w.zi(), w.zi()->lot, w.zi()->searchButton, {"2", "1/6000"}} /* the 임야도 of 산 12 */,
            {rz::TTotalTab::Card, "토지대장", w.card(), w.card()->lot, w.card()->searchButton, {"토지", "카드", "토지대장", "앞면"}},
            {rz::TTotalTab::Idn, "이동결의서", w.idn(), w.idn()->lot, w.idn()->searchButton, {"2006", "토지이동결의서 (분할)", "분할", "신청서"}},
            {rz::TTotalTab::Hz, "환지계획서", w.hz(), w.hz()->lot, w.hz()->searchButton, {"1998", "19981231", "중앙지구", "환지계획서"}},
        };
        // The Bb tab is checked for its caption here; it is searched by year below rather than
        // through the lot loop.
        EXPECT_EQ(w.sel->tabText(int(rz::TTotalTab::Bb)), "비법인등록대장");
        EXPECT_TRUE(w.zi()->lot->san->isChecked()) << "the 지적(임야)도 tab opens on 산";
        EXPECT_TRUE(w.idn()->side0->isChecked());
        EXPECT_TRUE(w.hz()->side0->isChecked()) << "the 환지 tab opens on 종전";
        // For each tab: switch to it, type the lot, click search, then compare the leading cells
        // of the first row.
        for (const TabCase& c : tabs) {
            SCOPED_TRACE(c.page->Info().caption.toStdString());
            EXPECT_EQ(w.sel->tabText(int(c.tab)), QString::fromUtf8(c.caption));
            w.sel->setCurrentIndex(int(c.tab));
            typeLot(c.lot);
            c.search->click();
            ASSERT_GE(c.page->Grid->DataRowCount(), 1);
            EXPECT_EQ(firstRow(c.page->Grid, int(c.row.size())), c.row);
        }
        // The 비법인 tab opens on the year option; typing 2008 must return exactly one row.
        w.sel->setCurrentIndex(int(rz::TTotalTab::Bb));
        rz::TBbSearchTab* bb = w.bb();
        EXPECT_TRUE(bb->bbck[0]->isChecked()) << "the 비법인 tab opens on the year";
        bb->f_sdate->setText(QStringLiteral("2008"));
        bb->searchButton->click();
        ASSERT_EQ(bb->Grid->DataRowCount(), 1);
        EXPECT_EQ(firstRow(bb->Grid, 3), (QStringList{"2008", "2008-001", QStringLiteral("중앙리 마을회 등록")}));
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('|').toStdString();
    }

    // The map and card view windows.
    {
        // The three map view windows are checked with the same lot as the total view, and the
        // first row must match that tab's first row.
        rz::Tck_view ck;
        rz::Twd_view wd;
        rz::Tzi_view zi;
        struct ViewCase {
            rz::TMapViewWindow* w;
            const char* caption;
            QStringList row;
        };
        const ViewCase views[] = {
            {&ck, "측량결과도 조회", {"2010", "분할측량", "1/600"}},
            {&wd, "세부측량원도 조회", {"1975", "분할측량", "1/500"}},
            {&zi, "지적(임야)도 조회", {"2", "1/6000"}},
        };
        // The 지적(임야)도 window must open with its 산 box already checked.
        EXPECT_TRUE(zi.san->isChecked()) << "the 지적(임야)도 opens on 산";
        for (const ViewCase& c : views) {
            SCOPED_TRACE(c.w->windowTitle().toStdString());
            EXPECT_EQ(c.w->windowTitle(), QString::fromUtf8(c.caption));
            c.w->show();
            QApplication::processEvents();
            typeLot(c.w->lot);
            // suiButton18 is the search button on each of these windows.
            c.w->suiButton18->click();
            ASSERT_GE(c.w->xgrid->DataRowCount(), 1);
            EXPECT_EQ(firstRow(c.w->xgrid, int(c.row.size())), c.row);
        }
        // The card view keeps its results in ygrid rather than xgrid.
        rz::Tcard_view card;
        EXPECT_EQ(card.windowTitle(), "토지대장 조회");
        card.show();
        QApplication::processEvents();
        typeLot(card.lot);
        card.suiButton18->click();
        ASSERT_GE(card.ygrid->DataRowCount(), 1);
        EXPECT_EQ(firstRow(card.ygrid, 4), (QStringList{"토지", "카드", "토지대장", "앞면"}));
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('|').toStdString();
    }

    // The book view windows: 이동결의서 and 특조법 open on the lot search, 환지 on the year (typed
    // 1998), 비법인 on the register name (typed 중앙리 마을회), each on the tab the README names.
    {
        // Each book view opens on its own search page and gets its own input.
        rz::Tidn_view idn;
        rz::Ttjb_view tjb;
        rz::Thz_view hz;
        rz::Tbb_view bb;
        struct BookCase {
            rz::TBookView* w;
            const char* caption;
            const char* tab;    // the search page it opens on
            std::function<void()> type;
            int from; // the first column compared
            QStringList row;
        };
        // The type lambdas capture the windows by reference, and the windows outlive the loop that
        // calls them. idn and hz compare from column 3 onward, tjb and bb from column 0.
        const BookCase books[] = {
            {&idn, "이동결의서 조회", "지번검색", [&] { typeLot(idn.lot); }, 3, {"2006", "2006-001", "토지이동결의서 (분할)"}},
            {&tjb, "특별조치법보증서류 조회", "지번검색", [&] { typeLot(tjb.lot); }, 0, {"20080315", "2008-015", "1"}},
            {&hz, "환지계획서 조회", "대장검색", [&] { hz.f_sdate->setText(QStringLiteral("1998")); }, 3,
             {"1998", "1998-12-31", "중앙지구"}},
            {&bb, "비법인등록대장 조회", "문서 속성", [&] { bb.f_pname->setText(QStringLiteral("중앙리 마을회")); }, 0,
             {"2008", "2008-001", "중앙리 마을회 등록"}},
        };
        for (const BookCase& c : books) {
            SCOPED_TRACE(c.w->windowTitle().toStdString());
            EXPECT_EQ(c.w->windowTitle(), QString::fromUtf8(c.caption));
            c.w->show();
            QApplication::processEvents();
            // The page shown on opening is checked before anything is typed.
            EXPECT_EQ(c.w->f_sel->tabText(c.w->f_sel->currentIndex()), QString::fromUtf8(c.tab));
            c.type();
            c.w->suiButton18->click();
            ASSERT_GE(c.w->xgrid->DataRowCount(), 1);
            EXPECT_EQ(firstRow(c.w->xgrid, int(c.row.size()), c.from), c.row);
        }
        EXPECT_TRUE(dlg.messages.isEmpty()) << dlg.messages.join('|').toStdString();
    }

    rz::setLauncher(nullptr);
    // A static fallback keeps the global dialogs pointer valid after the local dlg is destroyed at
    // the end of the test.
    static rz::ScriptedDialogs fallback;
    rz::setDialogs(&fallback);
    rz::main = oldMain;
}

// Runs every DemoSample test once per engine.
RZ_INSTANTIATE_ENGINES(DemoSample);

// The demo archive on a PostgreSQL server: the database is made on the server, the settings
// name it, and a database that holds tables already is refused before anything is written.
TEST(DemoServer, CreatesTheArchiveOnTheServerAndTheSettingsNameIt)
{
    if (!rz::test::EngineAvailable(rz::test::Engine::Postgres))
        GTEST_SKIP() << rz::test::SkipMessage(rz::test::Engine::Postgres).toStdString();
    QUrl url(rz::test::PostgresServer());
    // Twelve hex characters of a fresh UUID make a database name that is unlikely to collide with
    // another run.
    const QString name = "rz_demo_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    url.setPath("/" + name);
    const QString dbDir = url.toString();
    QTemporaryDir dir;
    GeneratorOptions options;
    options.home = dir.path() + "/home";
    options.largeScans = false;
    options.database = dbDir;
    // Drop is declared before Generate, so its destructor drops the server database through a
    // separate admin connection even when an ASSERT returns early. WITH (FORCE) also ends sessions
    // still using that database.
    struct Drop {
        QString name;
        ~Drop()
        {
            rz::Connection admin;
            admin.Open(rz::test::PostgresServer(), "");
            QSqlQuery(admin.db()).exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        }
    } drop{name};
    ASSERT_EQ(Generate(options, nullptr), GenerateResult::Created);
    // With a server database, no local database file may be created under the home.
    EXPECT_FALSE(QFileInfo::exists(DatabasePath(options.home)));
    rz::IniFile ini(SettingsPath(options.home));
    EXPECT_EQ(ini.ReadString("public", "db_dir", ""), dbDir);

    rz::Connection conn;
    conn.Open(dbDir, "");
    rz::Query q(conn);
    // The server must hold 3 members, 4 towns and 4 card rows.
    for (const auto& [table, rows] : {std::pair{"c_member", 3}, {"c_umgu", 4}, {"c_cardfile", 4}}) {
        q.Clear();
        q.AddLine(QString("select count(*) as n from %1").arg(table));
        q.Open();
        EXPECT_EQ(q.AsInteger("n"), rows) << table;
    }
    // The connection is closed before Drop's destructor removes the database.
    conn.Close();

    // A second home pointed at the same database, which now holds tables, must throw, and the home
    // folder must not be created.
    options.home = dir.path() + "/second";
    EXPECT_THROW(Generate(options, nullptr), rz::Error);
    EXPECT_FALSE(QFileInfo::exists(options.home));
}
