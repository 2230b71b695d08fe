// Scans picked for registration: a name holding a backslash is one name, which the store's
// calls would read as a path, so such a scan is refused with a message that says why.
#include <gtest/gtest.h>

#include <QStringList>

#include "core/scansource.h"
#include "platform/errors.h"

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

} // namespace
} // namespace rz
