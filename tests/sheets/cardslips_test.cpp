// A face whose file another client renamed within its folder since this client's search: 수정
// and 복구 tell it as changed by another client and change nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "cardfixture.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "sheets/cardfile.h"
#include "support/backslashscans.h"

namespace rz {
namespace {

using test::CardArchive;

class CardRenamed : public test::EngineTest {
protected:
    CardArchive a{GetParam()};

    QString Store(const QString& rel) const { return NativePath(a.saveDirSetting() + rel); }
    QString Row(int xbun)
    {
        Query q(a.mod->QuorDB);
        q.AddLine("select juso1, path, name from c_cardfile where xbun = :aa");
        q.Param("aa", xbun);
        q.Open();
        return q.Eof() ? QString() : q.AsString("juso1") + "|" + q.AsString("path") + q.AsString("name");
    }
};

// The other client kept the folder and gave the file a new name (its row with it); the folder
// alone would still match the place this client read. Whether 수정 would move the file or not,
// and for 복구, the answer is that another client changed the face, never that its file is
// missing, and the other client's row and file stay as they left them.
TEST_P(CardRenamed, AFaceRenamedInItsFolderIsToldAsChangedByAnother)
{
    enum class Action { ModifyInPlace, ModifyMoving, Restore };
    const struct {
        const char* what;
        QString folder; // where the face was registered (311\111\: 수정 keeps it there)
        Action action;
    } cases[] = {
        {"수정 that keeps the folder", "311\\111\\", Action::ModifyInPlace},
        {"수정 that moves the face", "31101\\111\\", Action::ModifyMoving},
        {"복구", "31101\\111\\", Action::Restore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCardFace read{0, "31101", 111, "12", "", "", 0, c.folder, "311010012000001.jpg"};
        QDir().mkpath(QFileInfo(Store(c.folder + "x")).path());
        {
            QFile f(Store(read.path + read.name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("face");
        }
        read.xbun = a.AddRow(read);

        // The other client's rename, after this client's search.
        ASSERT_TRUE(QFile::rename(Store(read.path + read.name), Store(read.path + "theirs.jpg")));
        a.mod->ExeQuery.Close();
        a.mod->ExeQuery.Clear();
        a.mod->ExeQuery.AddLine("update c_cardfile set name = 'theirs.jpg' where xbun = :aa");
        a.mod->ExeQuery.Param("aa", read.xbun);
        a.mod->ExeQuery.ExecSQL();

        QString told;
        try {
            if (c.action == Action::Restore) {
                RestoreCardFace(a.saveDirSetting(), a.reDirSetting(), read.path + read.name, read.xbun,
                                a.mod->ExeQuery);
            } else {
                TCardFace edited = read;
                edited.juso1 = "13";
                ModifyCardFace(a.saveDirSetting(), read, edited, a.mod->ExeQuery);
            }
            ADD_FAILURE() << "saved over the other client's change";
        } catch (const Error& e) {
            told = e.message();
        }
        EXPECT_EQ(told.toStdString(), RowChangedText(Store(read.path + read.name)).toStdString());
        EXPECT_EQ(Row(read.xbun), "12|" + c.folder + "theirs.jpg");
        QFile theirs(Store(c.folder + "theirs.jpg"));
        EXPECT_TRUE(theirs.open(QIODevice::ReadOnly) && theirs.readAll() == "face");
        EXPECT_EQ(test::FilesBelow(a.storeDir), QStringList{QString(c.folder).replace('\\', '/') + "theirs.jpg"});
        EXPECT_TRUE(QDir(a.restoreDir).entryList(QDir::Files).isEmpty());
        EXPECT_EQ(a.CountRows(), 1);

        for (const char* top : {"311", "31101"})
            QDir(Store(top)).removeRecursively();
        a.mod->ExeQuery.Close();
        a.mod->ExeQuery.Clear();
        a.mod->ExeQuery.AddLine("delete from c_cardfile");
        a.mod->ExeQuery.ExecSQL();
    }
}

RZ_INSTANTIATE_ENGINES(CardRenamed);

} // namespace
} // namespace rz
