// Settings file: private-profile semantics, encodings and failures.
#include <gtest/gtest.h>

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/cp949.h"
#include "platform/errors.h"
#include "platform/ini.h"

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class IniTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("revozod.ini"); }
};

TEST_F(IniTest, AbsentFileOrKeyGivesTheDefault)
{
    rz::IniFile ini(path());
    EXPECT_EQ(ini.ReadString("public", "db_dir", "0.0.0.0"), "0.0.0.0");
    EXPECT_EQ(ini.ReadInteger("viewer", "ckscale", 9), 9);
    EXPECT_FALSE(ini.SectionExists("public"));
    EXPECT_FALSE(QFile::exists(path())); // reading never creates the file

    writeAll(path(), "[public]\nsystemid=kim\nempty=\n");
    EXPECT_EQ(ini.ReadString("public", "db_dir", "0.0.0.0"), "0.0.0.0");
    EXPECT_EQ(ini.ReadString("print", "systemid", "x"), "x");
    EXPECT_EQ(ini.ReadString("public", "empty", "x"), ""); // present but empty is not absent
}

// A file read once answers from the bytes it held then (its copies too), absent or not, until a
// write through it, after which it reads the file afresh.
TEST_F(IniTest, FileReadOnceAnswersFromThatReadingUntilAWrite)
{
    const rz::IniFile absent = rz::IniFile::Once(path());
    writeAll(path(), "[public]\nsystemid=kim\n");
    EXPECT_EQ(absent.ReadString("public", "systemid", "none"), "none");
    EXPECT_FALSE(absent.SectionExists("public"));

    rz::IniFile once = rz::IniFile::Once(path());
    const rz::IniFile copy = once;
    writeAll(path(), "[public]\nsystemid=lee\n[print]\n");
    EXPECT_EQ(once.ReadString("public", "systemid", ""), "kim");
    EXPECT_EQ(copy.ReadString("public", "systemid", ""), "kim");
    EXPECT_FALSE(copy.SectionExists("print"));

    once.WriteString("viewer", "cardscale", "5");
    EXPECT_EQ(readAll(path()), "[public]\nsystemid=lee\n[print]\n[viewer]\ncardscale=5\n");
    EXPECT_EQ(once.ReadString("public", "systemid", ""), "lee");
    EXPECT_EQ(copy.ReadString("public", "systemid", ""), "kim");
}

TEST_F(IniTest, WriteCreatesFileSectionAndKeyAndKeepsTheRest)
{
    rz::IniFile ini(path());
    ini.WriteString("public", "systemid", "User");
    EXPECT_EQ(readAll(path()), "[public]\nsystemid=User\n");

    ini.WriteString("viewer", "cardscale", "5");
    ini.WriteString("public", "db_dir", "10.0.0.1");
    ini.WriteString("PUBLIC", "SystemID", "kim"); // names compare without case
    EXPECT_EQ(readAll(path()),
              "[public]\nsystemid=kim\ndb_dir=10.0.0.1\n[viewer]\ncardscale=5\n");
    EXPECT_EQ(ini.ReadString("Public", "SYSTEMID", ""), "kim");
    EXPECT_TRUE(ini.SectionExists("VIEWER"));

    ini.WriteString("viewer", "marker", "a\nb=1"); // a line break cannot add a line
    EXPECT_EQ(ini.ReadString("viewer", "marker", ""), "a b=1");
    EXPECT_EQ(ini.ReadString("viewer", "b", "none"), "none");
}

TEST_F(IniTest, WriteKeepsCommentsBlankLinesAndLineEnds)
{
    writeAll(path(), "; settings\r\n[card]\r\nsavedir=H:\\card\\\r\n\r\n[ck]\r\nview=0");
    rz::IniFile ini(path());
    ini.WriteString("card", "redir", "H:\\re\\");
    ini.WriteString("ck", "view", "1");
    EXPECT_EQ(readAll(path()),
              "; settings\r\n[card]\r\nsavedir=H:\\card\\\r\nredir=H:\\re\\\r\n\r\n[ck]\r\nview=1");
}

TEST_F(IniTest, ValuesAreTrimmedAndLoseTheirQuotes)
{
    writeAll(path(), "[ public ]\n  cadurl =  \"C:\\Program Files\\acad.exe\"  \nmsurl= no \n;db_dir=1\n");
    rz::IniFile ini(path());
    EXPECT_EQ(ini.ReadString("public", "cadurl", ""), "C:\\Program Files\\acad.exe");
    EXPECT_EQ(ini.ReadString("public", "msurl", ""), "no");
    EXPECT_EQ(ini.ReadString("public", "db_dir", "d"), "d"); // a comment is no key
}

TEST_F(IniTest, ReadOnlyFileOrFolderCannotBeWritten)
{
    writeAll(path(), "[public]\nsystemid=kim\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0444), 0);
    rz::IniFile ini(path());
    try {
        ini.WriteString("public", "systemid", "lee");
        FAIL() << "no error";
    } catch (const rz::Error& e) {
        EXPECT_EQ(e.message(), "Unable to write to " + path());
    }
    EXPECT_EQ(readAll(path()), "[public]\nsystemid=kim\n");

    const QString sub = dir.filePath("ro");
    ASSERT_TRUE(QDir().mkdir(sub));
    ASSERT_EQ(::chmod(QFile::encodeName(sub).constData(), 0555), 0);
    rz::IniFile inFolder(sub + "/revozod.ini");
    EXPECT_THROW(inFolder.WriteString("public", "a", "1"), rz::Error);
    EXPECT_THROW(rz::IniFile(dir.filePath("missing/revozod.ini")).WriteString("a", "b", "c"), rz::Error);
    ::chmod(QFile::encodeName(sub).constData(), 0755);
}

TEST_F(IniTest, Cp949FileIsWrittenBackInCp949ByteForByte)
{
    // Hangul comment, section of Hangul keys, odd line ends: only the changed line differs.
    const QByteArray before = rz::ToCp949(
        "; 새별군청 설정\r\n[card]\r\nprtlabel=새별군수\r\nlabelck=1\r\n[public]\r\nsystemid=홍길동\r\n");
    ASSERT_FALSE(rz::IsValidUtf8(before));
    writeAll(path(), before);
    rz::IniFile ini(path());
    EXPECT_EQ(ini.ReadString("card", "prtlabel", ""), "새별군수");
    EXPECT_EQ(ini.ReadString("public", "systemid", ""), "홍길동");

    ini.WriteString("card", "labelck", "0");
    QByteArray expected = before;
    expected.replace("labelck=1", "labelck=0");
    EXPECT_EQ(readAll(path()), expected);

    ini.WriteString("public", "systemid", "김철수");
    EXPECT_EQ(readAll(path()), rz::ToCp949(
        "; 새별군청 설정\r\n[card]\r\nprtlabel=새별군수\r\nlabelck=0\r\n[public]\r\nsystemid=김철수\r\n"));
}

TEST_F(IniTest, Utf8FileStaysUtf8)
{
    writeAll(path(), "[card]\nprtlabel=새별군수\n");
    rz::IniFile ini(path());
    ini.WriteString("card", "prtlabel", "동해군수");
    EXPECT_EQ(readAll(path()), QString("[card]\nprtlabel=동해군수\n").toUtf8());
}

// A byte-order mark means UTF-8 whatever follows; without one each line is read by itself;
// a write changes the bytes of its own line only.
TEST_F(IniTest, EncodingIsDecidedPerLine)
{
    const QByteArray bom("\xEF\xBB\xBF", 3);
    const QByteArray stray = "; " + rz::ToCp949("메모") + "\n"; // CP949 comments in a UTF-8 file
    // Byte-order mark and stray CP949 lines: the section right after the mark is found and
    // the UTF-8 values read right.
    const QByteArray withBom = bom + "[public]\ndb_dir=data.db\n" + stray + stray + stray + QString("prtlabel=새별군수\n").toUtf8();
    writeAll(path(), withBom);
    rz::IniFile ini(path());
    EXPECT_EQ(ini.ReadString("public", "db_dir", "0.0.0.0"), "data.db");
    EXPECT_EQ(ini.ReadString("public", "prtlabel", ""), "새별군수");
    ini.WriteString("public", "systemid", "홍길동");
    EXPECT_EQ(readAll(path()), withBom + QString("systemid=홍길동\n").toUtf8());

    // No mark: one CP949 line among UTF-8 lines; each reads in its own code.
    const QByteArray mixed = QString("[card]\nprtlabel=새별군수\n").toUtf8() + rz::ToCp949("redir=H:\\복구\\\n") +
                             QString("savedir=H:\\대장\\\n").toUtf8();
    writeAll(path(), mixed);
    EXPECT_EQ(ini.ReadString("card", "prtlabel", ""), "새별군수");
    EXPECT_EQ(ini.ReadString("card", "redir", ""), "H:\\복구\\");
    EXPECT_EQ(ini.ReadString("card", "savedir", ""), "H:\\대장\\");
    // A changed line keeps its own code, a new line takes the code of most lines; the other
    // lines keep their bytes.
    ini.WriteString("card", "redir", "H:\\휴지통\\");
    ini.WriteString("card", "prtlabel", "동해군수");
    ini.WriteString("card", "frame", "테두리");
    EXPECT_EQ(readAll(path()), QString("[card]\nprtlabel=동해군수\n").toUtf8() + rz::ToCp949("redir=H:\\휴지통\\\n") +
                                   QString("savedir=H:\\대장\\\nframe=테두리\n").toUtf8());
    const QByteArray mostlyCp949 = rz::ToCp949("[card]\nprtlabel=새별군수\nlabelck=1\n");
    writeAll(path(), mostlyCp949);
    ini.WriteString("card", "labelck", "가");
    ini.WriteString("card", "frame", "나");
    EXPECT_EQ(readAll(path()), rz::ToCp949("[card]\nprtlabel=새별군수\nlabelck=가\nframe=나\n"));
}

// Writing the value a read-only file already holds succeeds and leaves the file alone.
TEST_F(IniTest, ReadOnlyFileTakesTheValueItHolds)
{
    writeAll(path(), "[public]\nsystemid = kim\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0444), 0);
    const QDateTime before = QFileInfo(path()).lastModified();
    rz::IniFile ini(path());
    EXPECT_NO_THROW(ini.WriteString("public", "systemid", "kim"));
    EXPECT_EQ(readAll(path()), "[public]\nsystemid = kim\n");
    EXPECT_EQ(QFileInfo(path()).lastModified(), before);
    EXPECT_THROW(ini.WriteString("public", "systemid", "lee"), rz::Error);
    EXPECT_THROW(ini.WriteString("public", "stdck", "0"), rz::Error);
    ::chmod(QFile::encodeName(path()).constData(), 0644);
}

TEST_F(IniTest, NonNumericIntegerRaisesTheConversionError)
{
    writeAll(path(), "[viewer]\ncardscale=abc\nckscale= 7 \nidnscale=\n");
    rz::IniFile ini(path());
    EXPECT_EQ(ini.ReadInteger("viewer", "ckscale", 9), 7);
    try {
        ini.ReadInteger("viewer", "cardscale", 5);
        FAIL() << "no error";
    } catch (const rz::Error& e) {
        EXPECT_EQ(e.message(), "'abc' is not a valid integer value");
    }
    EXPECT_THROW(ini.ReadInteger("viewer", "idnscale", 5), rz::Error);
}

TEST_F(IniTest, FlagTests)
{
    writeAll(path(), "[ck]\nzero=0\none=1\ntwo=2\nempty=\n");
    rz::IniFile ini(path());
    struct Case { const char* key; bool not0; bool is1; };
    const Case cases[] = {
        {"zero", false, false}, {"one", true, true}, {"two", true, false},
        {"empty", true, false}, {"absent", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.ReadFlagNot0("ck", c.key, "0"), c.not0);
        EXPECT_EQ(ini.ReadFlagIs1("ck", c.key, "0"), c.is1);
    }
    EXPECT_TRUE(ini.ReadFlagNot0("ck", "absent", "1"));
    EXPECT_TRUE(ini.ReadFlagIs1("ck", "absent", "1"));
}

} // namespace
