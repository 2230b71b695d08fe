// Settings file: private-profile semantics, encodings and failures.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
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
