// Scans picked for registration: a name holding a backslash is one name, which the store's
// calls would read as a path, and a name whose bytes are not UTF-8 reads as text that names
// another file or none; such a scan is refused with a message that says why.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/scansource.h"
#include "platform/errors.h"
#include "support/backslashscans.h"

namespace rz {
namespace {

const QString kName = QStringLiteral("등록할 파일의 이름에 '\\' 문자가 있어 등록할 수 없습니다! 파일 이름을 바꾸십시오.\n");
const QString kFolder = QStringLiteral("등록할 파일의 폴더 이름에 '\\' 문자가 있어 등록할 수 없습니다! 폴더 이름을 바꾸십시오.\n");

TEST(ScanSources, ANameOrFolderWithABackslashIsRefusedWithWhatAndWhere)
{
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("/scan/p\\%1.jpg").arg(i);
    const struct {
        const char* what;
        QStringList sources;
        QString expected;
    } cases[] = {
        {"plain names", {"/scan/a.jpg", "/scan/sub/b c.JPG"}, ""},
        {"no scan", {}, ""},
        {"a name climbing out", {"/scan/a\\..\\..\\outside\\x.jpg"}, kName + "/scan/a\\..\\..\\outside\\x.jpg"},
        {"each such name of a list", {"/scan/a.jpg", "/scan/back\\slash.jpg", "/scan/c.jpg", "/scan/d\\.jpg"},
         kName + "/scan/back\\slash.jpg\n/scan/d\\.jpg"},
        {"a folder, before any name", {"/scan/x.jpg\\", "/scan/x\\y/a.jpg", "/scan/x\\y/b.jpg"}, kFolder + "/scan/x\\y/"},
        {"ten names and a count", twelve,
         kName + twelve.mid(0, 10).join('\n') + QStringLiteral("\n외 2개")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanSourcesRefusedText(c.sources), c.expected);
        if (c.expected.isEmpty()) {
            EXPECT_NO_THROW(CheckScanSources(c.sources));
            continue;
        }
        try {
            CheckScanSources(c.sources);
            ADD_FAILURE() << "not refused";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.expected);
        }
    }
}

// Names are written and read as bytes, so the test holds whatever the locale (LANG unset too).
// Qt's removal of a folder does not see names that are not UTF-8: each test removes its own.
struct RawFolder {
    QTemporaryDir tmp;
    ~RawFolder() { test::RemoveTree(tmp.path()); }
};

bool MakeAt(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// A name whose bytes are not UTF-8 reads as text with U+FFFD, which is another name: the text
// is refused where no file of its own bytes stands (not "not found"), the file of its own bytes
// is itself, and a file dialog's pick is refused whenever such a name reads as it, since the
// dialog cannot say which of the two it gave. A folder of such a name is the folder's message.
TEST(ScanSources, ANameThatIsNotUtf8IsRefusedNotTakenForAnother)
{
    RawFolder raw;
    const QString d = raw.tmp.path() + "/";
    const QByteArray b = QFile::encodeName(d);
    ASSERT_TRUE(MakeAt(b + "bad\xff.jpg"));
    ASSERT_TRUE(MakeAt(b + "bad\xef\xbf\xbd.jpg"));
    ASSERT_TRUE(MakeAt(b + "old\xb0\xa1.jpg"));
    ASSERT_TRUE(MakeAt(b + "fine\xef\xbf\xbd.jpg"));
    ASSERT_TRUE(MakeAt(b + "a.jpg"));
    ASSERT_EQ(::mkdir((b + "sub\xff").constData(), 0755), 0);
    ASSERT_TRUE(MakeAt(b + "sub\xff/p.jpg"));
    ASSERT_EQ(::mkdir((b + "tw\xff").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((b + "tw\xef\xbf\xbd").constData(), 0755), 0);
    ASSERT_TRUE(MakeAt(b + "tw\xef\xbf\xbd/p.jpg"));
    const QString bad = d + "bad\uFFFD.jpg", old = d + "old\uFFFD\uFFFD.jpg", fine = d + "fine\uFFFD.jpg";
    const QString sub = d + "sub\uFFFD/", tw = d + "tw\uFFFD/";
    const struct {
        const char* what;
        QStringList sources;
        QString listed; // ScanSourcesRefusedText
        QString picked; // PickedScanRefusedText of the first source
    } cases[] = {
        {"plain names", {d + "a.jpg"}, "", ""},
        {"a name that truly holds U+FFFD, alone", {fine}, "", ""},
        {"a name that is not UTF-8, alone", {old}, test::UndecodableNameText({old}), test::UndecodableNameText({old})},
        {"the twin of one that is not UTF-8", {bad}, "", test::UndecodableNameText({bad})},
        {"a text that names nothing", {d + "none\uFFFD.jpg"}, "", ""},
        {"each such name of a list", {old, d + "a.jpg", bad, d + "x\\y.jpg"}, kName + d + "x\\y.jpg",
         test::UndecodableNameText({old})},
        {"a folder that is not UTF-8", {sub + "p.jpg", old}, test::UndecodableFolderText(sub),
         test::UndecodableFolderText(sub)},
        {"the twin of such a folder", {tw + "p.jpg"}, "", test::UndecodableFolderText(tw)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanSourcesRefusedText(c.sources), c.listed);
        EXPECT_EQ(test::RefusalOf([&] { CheckScanSources(c.sources); }), c.listed);
        EXPECT_EQ(PickedScanRefusedText(c.sources[0]), c.picked);
        EXPECT_EQ(test::RefusalOf([&] { CheckPickedScan(c.sources[0]); }), c.picked);
    }
}

// A window's listing leaves out what Qt leaves out, the names that are not UTF-8: the box names
// the scans among them and, where asked, the folders, as they read. Other files, a FIFO (never
// waited on) and names that are UTF-8 are not named.
TEST(ScanSources, AFolderListingNamesWhatItLeavesOut)
{
    RawFolder raw;
    const QString d = raw.tmp.path();
    const QByteArray b = QFile::encodeName(d) + "/";
    for (const char* name : {"a.jpg", "old\xb0\xa1.jpg", "bad\xff.JPG", "bad\xef\xbf\xbd.jpg", "notes\xff.txt"})
        ASSERT_TRUE(MakeAt(b + name));
    ASSERT_EQ(::symlink("a.jpg", (b + "link\xff.jpg").constData()), 0);
    ASSERT_EQ(::mkfifo((b + "fifo\xff.jpg").constData(), 0644), 0);
    ASSERT_EQ(::mkdir((b + "sub\xff").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((b + "d\xff.jpg").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((b + "ok").constData(), 0755), 0);
    const auto isJpg = [](const QString& n) { return n.endsWith(".jpg", Qt::CaseInsensitive); };
    const QString scans = test::UndecodableNameText(
        {d + "/bad\uFFFD.JPG", d + "/link\uFFFD.jpg", d + "/old\uFFFD\uFFFD.jpg"});
    const QString folders = test::UndecodableFolderText(d + "/d\uFFFD.jpg/\n" + d + "/sub\uFFFD/");
    EXPECT_EQ(UndecodableNamesText(d, isJpg, true), scans + "\n\n" + folders);
    EXPECT_EQ(UndecodableNamesText(d + "/", isJpg, false), scans);
    EXPECT_EQ(UndecodableNamesText(d, [](const QString&) { return false; }, true), folders);
    EXPECT_EQ(UndecodableNamesText(d + "/ok", isJpg, true), "");
    EXPECT_EQ(UndecodableNamesText(d + "/missing", isJpg, true), "");
}

} // namespace
} // namespace rz
