// Settings window: each "적용" writes its own group only; the drive change rewrites the
// share and the ck storage folder and releases only this program's mapping.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/configu.h"
#include "shellfixture.h"

namespace rz::test {
namespace {

// Each test starts the main window into m with StartAs and then reaches the settings window
// through Open. TearDown closes any settings window that is still open before it destroys the main
// window.
class ConfigTest : public ShellTest {
protected:
    // The main window of the test. TearDown resets it only after the settings window's deferred
    // deletion has run.
    std::unique_ptr<Tmain> m;

    // The settings window is opened through its tool button, not built directly. The main window
    // must be disabled while the settings window is open.
    Tconfig* Open()
    {
        m->ToolButtonClick("ToolButton14");
        auto* w = qobject_cast<Tconfig*>(config);
        EXPECT_NE(w, nullptr);
        EXPECT_FALSE(m->isEnabled());
        return w;
    }
    void Click(Tconfig* w, const QString& button)
    {
        auto* b = w->findChild<QPushButton*>(button);
        // ASSERT_NE in a void helper leaves only the helper. The streamed name tells which button
        // could not be found.
        ASSERT_NE(b, nullptr) << button.toStdString();
        b->click();
    }
    void TearDown() override
    {
        if (config)
            config->close();
        // Closing schedules the window's deletion. Flushing DeferredDelete here makes that
        // deletion run while the main window in m still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m.reset();
        ShellTest::TearDown();
    }
};

TEST_P(ConfigTest, EmptySettingsShowTheWindowsOwnDefaults)
{
    // Only the database setting is written, so the login succeeds while every field below falls
    // back to the window's own value.
    SetIni("public", "db_dir", QStringLiteral("sqlite:") + db.path);
    AddMember("kim", "pw", ulUser);
    m = StartAs("kim", "pw");
    Tconfig* w = Open();
    EXPECT_EQ(w->ScaleCombo->currentText(), "20%");
    EXPECT_EQ(w->ScaleCombo1->currentText(), "5%");
    EXPECT_EQ(w->idnscale->currentText(), "5%");
    EXPECT_EQ(w->filedrive->currentText(), "?:");
    EXPECT_EQ(w->filefolder->text(), "0.0.0.0");
    EXPECT_EQ(w->cardsave->text(), "C:\\");
    EXPECT_EQ(w->prnq->text(), "300");
    EXPECT_EQ(w->jusoset->text(), "00000");
    EXPECT_FALSE(w->memock->isChecked());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("환경설정"));
}

TEST_P(ConfigTest, EachApplyWritesItsGroupOnly)
{
    WriteStandardIni();
    AddMember("kim", "pw", ulUser);
    m = StartAs("kim", "pw");
    Tconfig* w = Open();
    // The combo index is what gets stored: index 3 is written as "3" and index 9 as "9", not as
    // their percentages.
    w->ScaleCombo->setCurrentIndex(3);
    w->ScaleCombo1->setCurrentIndex(9);
    w->memock->setChecked(true);
    w->prntxt->setText(QStringLiteral("새별군수"));
    w->labelck->setChecked(true);
    Click(w, "apply_ScaleCombo");
    EXPECT_EQ(Ini("viewer", "cardscale"), "3");
    EXPECT_EQ(Ini("viewer", "ckscale"), "9");
    // idnscale was never touched, yet it is written as "0", because one apply writes every value
    // of its group.
    EXPECT_EQ(Ini("viewer", "idnscale"), "0");
    EXPECT_EQ(Ini("public", "memock", "<none>"), "<none>") << "another group is not written";
    Click(w, "apply_memock");
    EXPECT_EQ(Ini("public", "memock"), "1");
    Click(w, "apply_prntxt");
    EXPECT_EQ(Ini("card", "prtlabel"), QStringLiteral("새별군수"));
    EXPECT_EQ(Ini("card", "labelck"), "1");
    // frame was left as it was and is still written with the prntxt group, as "0".
    EXPECT_EQ(Ini("card", "frame"), "0");

    // A folder picked at a drive root keeps its one backslash; another gets one added.
    dlg.fileAnswers.push_back("D:\\");
    // Each pick takes the answer queued for the next folder dialog.
    Click(w, "pick_cardsave");
    EXPECT_EQ(w->cardsave->text(), "D:\\");
    dlg.fileAnswers.push_back("E:\\scan\\redo");
    Click(w, "pick_cardre");
    EXPECT_EQ(w->cardre->text(), "E:\\scan\\redo\\");
    dlg.fileAnswers.push_back("/srv/archive/redo"); // a native path ends with a slash
    Click(w, "pick_cardre");
    EXPECT_EQ(w->cardre->text(), "/srv/archive/redo/");
    // The same folder is picked again first, so the cancelled pick that follows has a known text
    // to leave in place.
    dlg.fileAnswers.push_back("E:\\scan\\redo");
    Click(w, "pick_cardre");
    dlg.fileAnswers.push_back(""); // cancelled: unchanged
    Click(w, "pick_cardre");
    EXPECT_EQ(w->cardre->text(), "E:\\scan\\redo\\");
    EXPECT_EQ(Ini("card", "redir", "<none>"), "<none>") << "nothing is written before 적용";
    Click(w, "apply_cardre");
    EXPECT_EQ(Ini("card", "redir"), "E:\\scan\\redo\\");
    // The prompt of the folder dialog is recorded with the call.
    EXPECT_TRUE(dlg.calls.contains(QStringLiteral("PickFolder: 디렉토리를 선택하세요...")));

    // A program path gets no separator added; it is written exactly as picked.
    dlg.fileAnswers.push_back("/opt/cad/acad.exe");
    Click(w, "pick_cadpath");
    Click(w, "apply_cadpath");
    EXPECT_EQ(Ini("public", "cadurl"), "/opt/cad/acad.exe");
}

TEST_P(ConfigTest, DriveChangeRewritesShareAndCkFolderAndReleasesOwnMapping)
{
    WriteStandardIni();
    // The card folder sits on the stored drive N:, so the test can show that the drive change
    // leaves it alone.
    SetIni("card", "savedir", "N:\\card\\");
    AddMember("kim", "pw", ulUser);
    m = StartAs("kim", "pw");
    // The start has already mapped the stored drive. This is the mapping that the apply below must
    // release.
    ASSERT_TRUE(m->FDriveConnected);
    ASSERT_TRUE(DriveTable::instance().IsMapped("N:"));
    Tconfig* w = Open();

    // The stored drive: nothing is written, not even an edited share.
    w->filefolder->setText("/elsewhere");
    Click(w, "apply_filedrive");
    EXPECT_EQ(Ini("public", "server_dir"), share.path());

    w->filedrive->setCurrentIndex(w->filedrive->findText("Q:"));
    w->filefolder->setText(share.path());
    Click(w, "apply_filedrive");
    EXPECT_EQ(Ini("public", "net_drive"), "Q:");
    EXPECT_EQ(Ini("ck", "savedir"), "Q:\\ck\\");
    EXPECT_EQ(w->cksave->text(), "Q:\\ck\\");
    EXPECT_EQ(Ini("card", "savedir"), "N:\\card\\");
    // The old mapping is released at 적용, but no new drive is mapped yet.
    EXPECT_FALSE(m->FDriveConnected);
    EXPECT_FALSE(DriveTable::instance().IsMapped("N:"));

    // 닫기 maps the new drive and refreshes the flags.
    Click(w, "CloseButton");
    // Flushing the deferred deletion is what resets config to nullptr.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(config, nullptr);
    EXPECT_TRUE(m->isEnabled());
    EXPECT_TRUE(m->FDriveConnected);
    EXPECT_EQ(m->FNetDrive, "Q:");
    EXPECT_TRUE(m->FCkDirOk);
    EXPECT_FALSE(m->FCardDirOk) << "the card folder keeps its old drive";

    // A native ck folder names no drive: it is written unchanged with the new drive.
    SetIni("ck", "savedir", "/srv/archive/ck/");
    w = Open();
    w->filedrive->setCurrentIndex(w->filedrive->findText("R:"));
    Click(w, "apply_filedrive");
    EXPECT_EQ(Ini("public", "net_drive"), "R:");
    EXPECT_EQ(Ini("ck", "savedir"), "/srv/archive/ck/");
    // This window is left to TearDown, which closes it if config still points at it.
    w->close();
}

TEST_P(ConfigTest, DriveChangeLeavesAForeignMappingOfTheOldLetter)
{
    WriteStandardIni();
    QTemporaryDir other;
    // N: is mapped before the start, so the mapping belongs to someone other than this program.
    DriveTable::instance().Map("N:", other.path());
    AddMember("kim", "pw", ulUser);
    m = StartAs("kim", "pw");
    Tconfig* w = Open();
    w->filedrive->setCurrentIndex(w->filedrive->findText("R:"));
    Click(w, "apply_filedrive");
    EXPECT_TRUE(DriveTable::instance().IsMapped("N:"));
}

TEST_P(ConfigTest, TypingIntoTheDriveListIsDiscarded)
{
    WriteStandardIni();
    AddMember("kim", "pw", ulUser);
    m = StartAs("kim", "pw");
    Tconfig* w = Open();
    EXPECT_EQ(w->filedrive->currentIndex(), w->filedrive->findText("N:")) << "the stored letter is picked";
    // "q" names a drive of the list, which a plain list would jump to.
    ASSERT_GE(w->filedrive->findText("Q:"), 0);
    // Each event carries Key_Q with a different text: "q" and "Q" name a listed drive, and "a"
    // names none. None of them may change the selection.
    for (const char* text : {"q", "Q", "a"}) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QString::fromLatin1(text));
        QCoreApplication::sendEvent(w->filedrive, &key);
        EXPECT_EQ(w->filedrive->currentText(), "N:") << text;
    }
    // The first letter of the list can be picked as any other.
    w->filedrive->setCurrentIndex(0);
    w->findChild<QPushButton*>("apply_filedrive")->click();
    EXPECT_EQ(Ini("public", "net_drive"), "H:");
}

// Runs every TEST_P above once for each parameter the macro supplies.
RZ_INSTANTIATE_ENGINES(ConfigTest);

} // namespace
} // namespace rz::test
