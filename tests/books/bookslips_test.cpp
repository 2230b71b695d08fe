// A whole book taken out while one of its later pages changed under it: the message names that
// page's file, and nothing of the book changes.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "bookfixture.h"
#include "books/bookfile.h"
#include "core/imagestore.h"
#include "core/module.h"
#include "platform/errors.h"

using namespace rz;
using namespace rz::test;

class BookOutChanged : public EngineTest {};
RZ_INSTANTIATE_ENGINES(BookOutChanged);

// Page 3's row names another file by the time its row is to go (another client, between the
// book's read and the deletes): the take-out ends with the message of a changed page naming the
// third page's file, not the first's, and every page, row and file stays where it was.
TEST_P(BookOutChanged, TheMessageNamesTheChangedPage)
{
    BookArchive a(GetParam());
    const int x = a.Register(TBookKind::Idn, {"1.jpg", "2.jpg", "3.jpg", "4.jpg"});
    const std::vector<TBookPage> pages = LoadBookPages(TBookKind::Idn, module->TempQuery, x);
    ASSERT_EQ(pages.size(), 4u);
    const QStringList rows = a.Rows("select * from c_idnfile order by fcode");

    bool changed = false;
    TStoreHooks hooks;
    hooks.beforeExec = [&] {
        if (changed)
            return;
        changed = true;
        Query q(module->QuorDB);
        q.AddLine("update c_idnfile set name = 'theirs.jpg' where xcode = :aa and fcode = 3");
        q.Param("aa", x);
        q.ExecSQL();
    };
    SetStoreHooks(&hooks);
    QString told;
    try {
        TakeOutBook(TBookKind::Idn, a.saveDir(), a.reDir(), x);
        ADD_FAILURE() << "the book was taken out";
    } catch (const Error& e) {
        told = e.message();
    }
    SetStoreHooks(nullptr);
    ASSERT_TRUE(changed);
    EXPECT_EQ(told.section('\n', 0, 1).toStdString(),
              PageChangedText(a.Stored(pages[2].path + pages[2].name)).toStdString());
    EXPECT_EQ(a.Rows("select * from c_idnfile order by fcode"), rows);
    EXPECT_EQ(a.Count(QString("select count(*) from c_idnbook where xcode = %1").arg(x)), 1);
    for (const TBookPage& p : pages)
        EXPECT_TRUE(QFile::exists(a.Stored(p.path + p.name))) << p.fcode;
    EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files).isEmpty());
}
