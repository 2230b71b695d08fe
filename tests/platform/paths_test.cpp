// Windows-form paths, the drive table and file moves.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utility>

#include "platform/files.h"
#include "platform/launcher.h"
#include "platform/password.h"
#include "platform/paths.h"
#include "support/nohang.h"

namespace {

// Each test starts with an empty drive table and C: set to a "C" folder inside its own temporary
// directory. The table is a single process-wide instance, so TearDown clears it again to keep one
// test's drives out of the next.
class PathsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override
    {
        rz::DriveTable::instance().Clear();
        rz::DriveTable::instance().SetCDrive(dir.filePath("C"));
    }
    void TearDown() override
    {
        rz::DriveTable::instance().Clear();
        // C: is reset so that it does not keep pointing into this temporary directory, which
        // QTemporaryDir deletes along with the fixture.
        rz::DriveTable::instance().SetCDrive(QString());
    }
    // Creates any missing parent folders, then writes the content. An open failure is recorded as
    // a test failure, but the path is still returned.
    QString make(const QString& name, const QByteArray& content)
    {
        const QString p = dir.filePath(name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return p;
    }
    // Gives "<missing>" for a file that cannot be opened, so a vanished file never compares equal
    // to an empty one, and a failed comparison shows why.
    static QByteArray read(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(PathsTest, NativePathTable)
{
    auto& drives = rz::DriveTable::instance();
    // "h:" is accepted, and the trailing slash of its folder is dropped in the results below. "1:"
    // is refused because the drive name is not a letter.
    ASSERT_TRUE(drives.Map("h:", "/srv/share/"));
    EXPECT_FALSE(drives.Map("1:", "/x"));
    // The letter is matched without regard to case, and the colon may be left off.
    EXPECT_TRUE(drives.IsMapped("H"));
    struct Case { QString in; QString out; };
    // Unmapped drives and UNC names are sent under /dev/null. That is a device, not a folder, so
    // nothing below it can be read or created. Backslashes inside Unix paths become slashes,
    // relative paths stay relative, and empty stays empty.
    const Case cases[] = {
        {"H:\\card\\41110\\a.jpg", "/srv/share/card/41110/a.jpg"},
        {"h:\\card\\", "/srv/share/card/"},
        {"C:\\QuorLink01.jpg", dir.filePath("C") + "/QuorLink01.jpg"},
        {"Q:\\card\\a.jpg", "/dev/null/unmapped/drive-Q/card/a.jpg"},
        {"/srv/store/card/a.jpg", "/srv/store/card/a.jpg"},
        {"/srv/store/41110\\a.jpg", "/srv/store/41110/a.jpg"},
        {"Tools\\imgtemp.bmp", "Tools/imgtemp.bmp"},
        {"\\\\server\\share\\a", "/dev/null/unmapped/unc/server/share/a"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(rz::NativePath(c.in), c.out);
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("C")).isDir()); // C: stands for a folder that exists
    // Once H: is unmapped, its paths lead under /dev/null, so the folder is neither found nor
    // created.
    drives.Unmap("H:");
    EXPECT_FALSE(rz::DirExists("H:\\"));
    EXPECT_FALSE(rz::ForceDirectories("H:\\card\\new\\"));
}

// Folders written back to the settings file take the drive letter of the drive they lie on,
// and read back to the same folder.
TEST_F(PathsTest, WindowsPathTable)
{
    auto& drives = rz::DriveTable::instance();
    // N: and M: overlap, because M:'s folder lies inside N:'s. R: sits on the root, and the
    // "/home/user/scan/" case shows it claims nothing.
    ASSERT_TRUE(drives.Map("N:", "/srv/share/"));
    ASSERT_TRUE(drives.Map("M:", "/srv/share/card"));
    ASSERT_TRUE(drives.Map("R:", "/"));
    const QString c = dir.filePath("C");
    struct Case { QString in; QString out; };
    const Case cases[] = {
        {"/srv/share/scan/", "N:\\scan\\"},
        {"/srv/share", "N:\\"},
        {"/srv/share/card/41110/", "M:\\41110\\"},  // the longest drive folder wins
        {"/srv/shared/x/", "/srv/shared/x/"},          // a name prefix is no folder
        {c + "/scans", "C:\\scans"},
        {"/home/user/scan/", "/home/user/scan/"},       // a drive on the root claims nothing
        {"N:\\already\\", "N:\\already\\"},
        {"relative/x", "relative/x"},
        {"", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in.toStdString());
        EXPECT_EQ(rz::WindowsPath(k.in), k.out);
        // Absolute paths must survive a round trip. For example, "/srv/share/card/41110/" becomes
        // "M:\41110\", then "/srv/share/card/41110/". cleanPath evens out trailing slashes, so
        // "/srv/share" also matches "N:\" read back as "/srv/share/".
        if (k.in.startsWith('/')) {
            EXPECT_EQ(QDir::cleanPath(rz::NativePath(rz::WindowsPath(k.in))), QDir::cleanPath(k.in));
        }
    }
}

TEST_F(PathsTest, NameParts)
{
    EXPECT_EQ(rz::ExtractFileName("H:\\a\\b\\c.jpg"), "c.jpg");
    EXPECT_EQ(rz::ExtractFilePath("H:\\a\\b\\c.jpg"), "H:\\a\\b\\");
    EXPECT_EQ(rz::ExtractFileName("/a/b.tif"), "b.tif");
    // The dot lies in a folder name, not in the last part, so there is no extension.
    EXPECT_EQ(rz::ExtractFileExt("H:\\a.b\\c"), "");
    EXPECT_EQ(rz::ExtractFileExt("c.JPG"), ".JPG");
    // A separator at the join point is not doubled, and an empty base leaves the name as it is.
    EXPECT_EQ(rz::JoinPath("H:\\card\\", "\\a.jpg"), "H:\\card\\a.jpg");
    EXPECT_EQ(rz::JoinPath("/srv/store", "a.jpg"), "/srv/store/a.jpg");
    EXPECT_EQ(rz::JoinPath("", "a.jpg"), "a.jpg");
    EXPECT_TRUE(rz::HasDrivePrefix("H:\\ck\\"));
    EXPECT_TRUE(rz::HasDrivePrefix("n:"));
    EXPECT_FALSE(rz::HasDrivePrefix("/srv/ck/"));
    // Only an ASCII letter before the colon counts as a drive; "?" and a Hangul letter do not.
    EXPECT_FALSE(rz::HasDrivePrefix("?:"));
    EXPECT_FALSE(rz::HasDrivePrefix(QStringLiteral("가:\\ck")));
}

TEST_F(PathsTest, ForceDirectoriesCreatesEveryLevel)
{
    // H: is mapped onto the temporary directory, so the levels created can be checked with
    // QFileInfo.
    rz::DriveTable::instance().Map("H:", dir.path());
    EXPECT_TRUE(rz::ForceDirectories("H:\\card\\41110\\01\\"));
    EXPECT_TRUE(QFileInfo(dir.filePath("card/41110/01")).isDir());
    EXPECT_TRUE(rz::DirExists("H:\\card\\41110"));
    EXPECT_TRUE(rz::ForceDirectories("H:\\card")); // already there
    EXPECT_FALSE(rz::ForceDirectories(""));
    make("file", "x");
    // A level that is an existing regular file blocks creation below it.
    EXPECT_FALSE(rz::ForceDirectories(dir.filePath("file/sub")));
}

TEST_F(PathsTest, MoveNeverReplaces)
{
    const QString a = make("a.jpg", "AAA");
    const QString b = make("b.jpg", "BBB");
    // The destination already exists, so the move fails and both files keep their bytes.
    EXPECT_FALSE(rz::MoveFileNoReplace(a, b));
    EXPECT_EQ(read(a), "AAA");
    EXPECT_EQ(read(b), "BBB");

    EXPECT_TRUE(rz::MoveFileNoReplace(a, dir.filePath("c.jpg")));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(read(dir.filePath("c.jpg")), "AAA");
    EXPECT_FALSE(rz::MoveFileNoReplace(a, dir.filePath("d.jpg"))); // source gone
    // A destination folder that does not exist fails the move and leaves the source in place.
    EXPECT_FALSE(rz::MoveFileNoReplace(b, dir.filePath("no/such/folder/b.jpg")));
    EXPECT_EQ(read(b), "BBB");
}

TEST_F(PathsTest, MoveAcrossFileSystems)
{
    struct stat tmp, shm;
    // A move across file systems (copy, then delete) needs /dev/shm on a different device from the
    // temporary directory. Otherwise the test is skipped.
    if (::stat(QFile::encodeName(dir.path()).constData(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0
        || tmp.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system";
    QTemporaryDir other("/dev/shm/rz-move-XXXXXX");
    ASSERT_TRUE(other.isValid());
    // 3 << 20 is 3,145,728 bytes of 'x'.
    const QByteArray big(3 << 20, 'x');
    const QString a = make("big.jpg", big);
    const QString taken = other.filePath("taken.jpg");
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("T");
    }
    // The taken destination on the other file system is not overwritten, and the source stays
    // whole.
    EXPECT_FALSE(rz::MoveFileNoReplace(a, taken));
    EXPECT_EQ(read(taken), "T");
    EXPECT_EQ(read(a), big);

    EXPECT_TRUE(rz::MoveFileNoReplace(a, other.filePath("big.jpg")));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(read(other.filePath("big.jpg")), big);

    // The source cannot be deleted (its folder is read-only): the copy is taken back.
    QDir().mkdir(dir.filePath("ro"));
    const QString locked = make("ro/x.jpg", "X");
    ::chmod(QFile::encodeName(dir.filePath("ro")).constData(), 0555);
    // The check runs only if the chmod really removed write access. A process running as root may
    // still write to a 0555 folder, and then the source could be deleted.
    if (::access(QFile::encodeName(dir.filePath("ro")).constData(), W_OK) != 0) {
        EXPECT_FALSE(rz::MoveFileNoReplace(locked, other.filePath("x.jpg")));
        EXPECT_FALSE(QFile::exists(other.filePath("x.jpg")));
        EXPECT_EQ(read(locked), "X");
    }
    ::chmod(QFile::encodeName(dir.filePath("ro")).constData(), 0755);
}

// The place a path names with every link followed: the levels that exist resolved, the rest
// appended; a link leading nowhere or into a loop cannot be resolved.
TEST_F(PathsTest, ResolvedPathFollowsEveryLink)
{
    // The temporary directory may itself be reached through a link, and ResolvedPath returns fully
    // resolved paths, so the expected values start from the canonical form.
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    QDir().mkpath(dir.filePath("real/a"));
    // "l" is an absolute link and "rel" a relative one, resolved from its own folder. "d" leads to
    // nothing, and "loop" points at itself.
    ASSERT_TRUE(QFile::link(dir.filePath("real"), dir.filePath("l")));
    ASSERT_TRUE(QFile::link("real/a", dir.filePath("rel")));
    ASSERT_TRUE(QFile::link(dir.filePath("none"), dir.filePath("d")));
    ASSERT_TRUE(QFile::link("loop", dir.filePath("loop")));
    // S: is mapped through the link "l", so a Windows-form path must resolve through that link
    // too.
    rz::DriveTable::instance().Map("S:", dir.filePath("l"));
    struct Case { QString path, resolved; };
    const Case cases[] = {
        {dir.filePath("l/a/x.jpg"), base + "/real/a/x.jpg"},
        {dir.filePath("l/a/missing/x.jpg"), base + "/real/a/missing/x.jpg"},
        {dir.filePath("rel/./x.jpg"), base + "/real/a/x.jpg"},
        {dir.filePath("l/a/../a/x.jpg"), base + "/real/a/x.jpg"},
        {"S:\\a\\x.jpg", base + "/real/a/x.jpg"},
        {dir.filePath("real"), base + "/real"},
        {dir.filePath("d"), ""},
        {dir.filePath("d/x.jpg"), ""},
        {dir.filePath("loop/x.jpg"), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rz::ResolvedPath(c.path), c.resolved) << c.path.toStdString();
    // AnythingAt sees the dangling link itself, whereas FileExists follows it to nothing.
    EXPECT_TRUE(rz::AnythingAt(dir.filePath("d")));
    EXPECT_FALSE(rz::FileExists(dir.filePath("d")));
    EXPECT_FALSE(rz::AnythingAt(dir.filePath("none")));
}

// A move below a root reaches each side's folder as it resolves and only below its root: a
// link that stays inside is followed, one out of the root is not, on the same file system and
// across file systems (where the source's file is read through a name that is a link).
TEST_F(PathsTest, MoveBelowARootFollowsOnlyLinksThatStayInside)
{
    const QString store = dir.filePath("store");
    const QString re = dir.filePath("re");
    QDir().mkpath(re);
    // "alias" stays inside store, "lnk" leaves it through "..", and 2006/o.jpg is a link to a file
    // outside.
    make("store/2006/x.jpg", "X");
    make("outside/v.jpg", "V");
    ASSERT_TRUE(QFile::link("2006", store + "/alias"));
    ASSERT_TRUE(QFile::link("../outside", store + "/lnk"));
    ASSERT_TRUE(QFile::link(dir.filePath("outside/v.jpg"), store + "/2006/o.jpg"));
    const QString scan = make("scan/s.jpg", "S");

    // The source path leaves its root through "lnk", so the move is refused.
    EXPECT_FALSE(rz::MoveFileNoReplaceBelow(store + "/lnk/v.jpg", store, re + "/v.jpg", re));
    // With an empty root, the source side is not bound, as the later successful move of scan
    // shows. The destination still leaves store through "lnk".
    EXPECT_FALSE(rz::MoveFileNoReplaceBelow(scan, QString(), store + "/lnk/s.jpg", store));
    EXPECT_FALSE(rz::MoveFileNoReplaceBelow(store + "/2006/x.jpg", store, dir.filePath("outside/x.jpg"), store));
    EXPECT_EQ(QDir(dir.filePath("outside")).entryList(QDir::Files), QStringList{"v.jpg"});
    EXPECT_EQ(read(dir.filePath("outside/v.jpg")), "V");
    EXPECT_TRUE(QDir(re).isEmpty());

    // A folder swapped for a link out of the root between its resolution and its opening.
    bool swapped = false;
    // The hook receives each folder after it has been resolved. std::exchange sets swapped and
    // returns its old value, so only the first call on the 2006 folder swaps it for a link to
    // "outside". It also plants x.jpg there, so a move that followed the swap would find a file.
    rz::SetMoveResolvedHook([&](const QString& folder) {
        if (!folder.endsWith("/2006") || std::exchange(swapped, true))
            return;
        ASSERT_TRUE(QDir().rename(folder, folder + ".real"));
        ASSERT_TRUE(QFile::link(dir.filePath("outside"), folder));
        make("outside/x.jpg", "OUT");
    });
    EXPECT_FALSE(rz::MoveFileNoReplaceBelow(store + "/alias/x.jpg", store, re + "/x.jpg", re));
    // The hook is cleared before anything can fail, so later moves run without it.
    rz::SetMoveResolvedHook({});
    // The planted file is still in place, so the move did not follow the swapped link.
    EXPECT_EQ(read(dir.filePath("outside/x.jpg")), "OUT");
    EXPECT_TRUE(QDir(re).isEmpty());
    // This removes the link and the planted file, then puts the real 2006 folder back for the
    // moves that must succeed.
    ASSERT_TRUE(QFile::remove(store + "/2006") && QFile::remove(dir.filePath("outside/x.jpg")));
    ASSERT_TRUE(QDir().rename(store + "/2006.real", store + "/2006"));

    // "alias" resolves inside store, so it is followed on both the source side and the destination
    // side.
    EXPECT_TRUE(rz::MoveFileNoReplaceBelow(store + "/alias/x.jpg", store, re + "/x.jpg", re));
    EXPECT_EQ(read(re + "/x.jpg"), "X");
    EXPECT_TRUE(rz::MoveFileNoReplaceBelow(scan, QString(), store + "/alias/s.jpg", store));
    EXPECT_EQ(read(store + "/2006/s.jpg"), "S");

    struct stat tmp, shm;
    // Everything after this needs a second file system. A skip here keeps the results already
    // checked above.
    if (::stat(QFile::encodeName(dir.path()).constData(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0
        || tmp.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system";
    QTemporaryDir other("/dev/shm/rz-move-XXXXXX");
    ASSERT_TRUE(other.isValid());
    // o.jpg's content lies outside store, so the copy across file systems is refused and nothing
    // reaches the other side.
    EXPECT_FALSE(rz::MoveFileNoReplaceBelow(store + "/2006/o.jpg", store, other.filePath("o.jpg"), other.path()));
    EXPECT_TRUE(QDir(other.path()).isEmpty());
    // n.jpg is a link to s.jpg in the same folder. The move copies s.jpg's bytes through it, then
    // removes the name n.jpg.
    ASSERT_TRUE(QFile::link("s.jpg", store + "/2006/n.jpg"));
    EXPECT_TRUE(rz::MoveFileNoReplaceBelow(store + "/alias/n.jpg", store, other.filePath("n.jpg"), other.path()));
    EXPECT_EQ(read(other.filePath("n.jpg")), "S");
    EXPECT_FALSE(rz::AnythingAt(store + "/2006/n.jpg"));
    EXPECT_EQ(read(dir.filePath("outside/v.jpg")), "V");
}

// A FIFO, or a link to one, where a file is read - its size, an open for reading, a copy, the
// copy of a move across file systems - is no regular file: nothing blocks and nothing moves.
TEST_F(PathsTest, AFifoIsNeverReadAsAFile)
{
    const QString fifo = dir.filePath("scan/f.jpg");
    const QString link = dir.filePath("scan/l.jpg");
    QDir().mkpath(dir.filePath("scan"));
    ASSERT_TRUE(rz::test::MakeFifo(fifo));
    ASSERT_TRUE(QFile::link(fifo, link));
    struct stat tmp, shm;
    // The move checks need the other file system, because only a move across devices reads the
    // file to copy it.
    const bool otherFs = ::stat(QFile::encodeName(dir.path()).constData(), &tmp) == 0 && ::stat("/dev/shm", &shm) == 0
        && tmp.st_dev != shm.st_dev;
    QTemporaryDir other(otherFs ? "/dev/shm/rz-move-XXXXXX" : dir.filePath("other-XXXXXX"));
    // Opening a FIFO for reading waits for a writer, so these checks run inside
    // ReturnsWithoutBlocking, which is given the FIFO's path.
    rz::test::ReturnsWithoutBlocking("reads of a FIFO", {fifo}, [&] {
        for (const QString& p : {fifo, link}) {
            SCOPED_TRACE(p.toStdString());
            // Each reader reports failure instead of reading: -1 for the size, and -1 instead of a
            // descriptor from the open.
            EXPECT_EQ(rz::FileSizeOf(p), -1);
            EXPECT_EQ(rz::OpenRegularFile(p, true), -1);
            EXPECT_FALSE(rz::RegularFileAt(p));
            EXPECT_FALSE(rz::CopyFileTo(p, dir.filePath("copy.jpg"), true));
            if (otherFs) {
                EXPECT_FALSE(rz::MoveFileNoReplace(p, other.filePath("f.jpg")));
                EXPECT_FALSE(rz::MoveFileNoReplaceBelow(p, dir.path(), other.filePath("f.jpg"), other.path()));
            }
        }
    });
    // Afterwards nothing has been copied or moved, and the FIFO and its link are still in place.
    EXPECT_TRUE(QDir(other.path()).isEmpty());
    EXPECT_FALSE(rz::AnythingAt(dir.filePath("copy.jpg")));
    EXPECT_TRUE(::lstat(QFile::encodeName(fifo).constData(), &tmp) == 0 && S_ISFIFO(tmp.st_mode));
    EXPECT_EQ(QFile::symLinkTarget(link), fifo);
}

TEST_F(PathsTest, CopyDeleteAndSize)
{
    const QString a = make("a.bmp", "12345");
    const QString b = make("b.bmp", "xy");
    // A true last argument refuses an existing destination, while false replaces it, as b's
    // content shows.
    EXPECT_FALSE(rz::CopyFileTo(a, b, true));
    EXPECT_EQ(read(b), "xy");
    EXPECT_TRUE(rz::CopyFileTo(a, b, false));
    EXPECT_EQ(read(b), "12345");
    EXPECT_TRUE(rz::CopyFileTo(a, dir.filePath("c.bmp"), true));
    EXPECT_EQ(rz::FileSizeOf(dir.filePath("c.bmp")), 5);
    EXPECT_EQ(rz::FileSizeOf(dir.filePath("none")), -1);
    EXPECT_FALSE(rz::CopyFileTo(dir.filePath("none"), dir.filePath("d.bmp"), false));
    EXPECT_FALSE(QFile::exists(dir.filePath("d.bmp")));

    ::chmod(QFile::encodeName(b).constData(), 0444);
    // Even when replacing is allowed, a 0444 destination keeps its bytes.
    EXPECT_FALSE(rz::CopyFileTo(a, b, false)); // a read-only file is not replaced
    EXPECT_FALSE(rz::DeleteFileAt(b));         // nor deleted
    ::chmod(QFile::encodeName(b).constData(), 0644);
    EXPECT_TRUE(rz::DeleteFileAt(b));
    // A second delete fails because the file is gone, and a folder is never deleted as a file.
    EXPECT_FALSE(rz::DeleteFileAt(b));
    EXPECT_FALSE(rz::DeleteFileAt(dir.path()));
}

TEST_F(PathsTest, SplitCommandLine)
{
    // P: is mapped and acad.exe created, so the unquoted path with a space names an existing file
    // and is kept as one part.
    rz::DriveTable::instance().Map("P:", dir.path());
    make("Program Files/acad/acad.exe", "");
    struct Case { QString line; QStringList parts; };
    const Case cases[] = {
        {"\"C:\\Program Files\\x.exe\" -a b", {"C:\\Program Files\\x.exe", "-a", "b"}},
        {"  acad.exe   /b  \"my script.scr\" ", {"acad.exe", "/b", "my script.scr"}},
        {"P:\\Program Files\\acad\\acad.exe /b s.scr", {"P:\\Program Files\\acad\\acad.exe", "/b", "s.scr"}},
        {"P:\\Program Files\\acad\\acad.exe", {"P:\\Program Files\\acad\\acad.exe"}},
        {"x \"\" y", {"x", "", "y"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(rz::SplitCommandLine(c.line), c.parts);
    }
}

TEST_F(PathsTest, LauncherSpyAndMissingDocument)
{
    rz::SpyLauncher spy;
    rz::setLauncher(&spy);
    EXPECT_TRUE(rz::launcher().StartProgram("C:\\acad.exe", {"/b", "a.scr"}));
    // The launcher is reset before any ASSERT can end the test, so the local spy is never left
    // installed after it goes out of scope.
    rz::setLauncher(nullptr);
    ASSERT_EQ(spy.calls.size(), 1);
    EXPECT_EQ(spy.calls[0].kind, "StartProgram");
    EXPECT_EQ(spy.calls[0].args, QStringList({"/b", "a.scr"}));
    // With the spy removed, launcher() still answers: a missing document and an empty program both
    // fail.
    EXPECT_FALSE(rz::launcher().OpenDocument(dir.filePath("missing.docx")));
    EXPECT_FALSE(rz::launcher().StartProgram("", {}));
}

TEST(Password, HashVerifyAndRecognise)
{
    const QString hash = rz::HashPassword("비밀번호1");
    EXPECT_TRUE(rz::IsPasswordHash(hash));
    // Each hash is salted, so hashing the same password twice gives different strings.
    EXPECT_NE(hash, rz::HashPassword("비밀번호1")); // salted
    EXPECT_TRUE(rz::VerifyPassword(hash, "비밀번호1"));
    EXPECT_FALSE(rz::VerifyPassword(hash, "비밀번호2"));
    EXPECT_FALSE(rz::VerifyPassword("비밀번호1", "비밀번호1")); // a plain password is no hash
    EXPECT_FALSE(rz::IsPasswordHash("1234"));
    // A string in argon2id form that cannot be parsed does not verify.
    EXPECT_FALSE(rz::VerifyPassword("$argon2id$garbage", "x"));

    // Plain passwords of old rows: whole texts, equal or not.
    const struct { const char* stored; const char* typed; bool equal; } plain[] = {
        {"old1", "old1", true}, {"old1", "old2", false}, {"old1", "old", false},
        {"old", "old1", false}, {"", "", true}, {"비밀", "비밀", true}, {"비밀", "비밇", false},
    };
    // Plain passwords are compared as whole strings: a prefix does not match, and "비밀" differs
    // from "비밇" in its last character only.
    for (const auto& c : plain)
        EXPECT_EQ(rz::PlainPasswordEquals(QString::fromUtf8(c.stored), QString::fromUtf8(c.typed)), c.equal)
            << c.stored << " / " << c.typed;
}

} // namespace
