// 토지대장 조회's 출력 over several faces printed to a PDF file, with a face that cannot be
// read: the faces that can be read are printed, the user is told which face was not before the
// box naming the files (which says the print is incomplete), and the view then shows the face
// the selection ended on, or none, so that the captures never take another face for it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "cardfixture.h"
#include "core/imagestore.h"
#include "platform/grid.h"
#include "platform/paths.h"
#include "sheets/card_view.h"
#include "support/colourshare.h"
#include "support/printtofile.h"
#include "viewer/documentviewer.h"

namespace rz {
namespace {

using test::CardArchive;

const QColor kRed(220, 30, 30), kBlue(30, 30, 220);

class CardViewPrint : public test::EngineTest {
protected:
    CardArchive a{GetParam()};

    // A face of lot `lot` in 31101\<gubun>\<name>: a picture of the colour, or with an invalid
    // colour a file that is no picture.
    void AddFace(const QString& lot, int gubun, int frck, const QString& name, QColor colour)
    {
        const QString folder = QStringLiteral("31101/%1").arg(gubun);
        QDir().mkpath(a.storeDir + "/" + folder);
        const QString file = a.storeDir + "/" + folder + "/" + name;
        if (colour.isValid()) {
            QImage img(900, 700, QImage::Format_RGB32);
            img.fill(colour);
            ASSERT_TRUE(img.save(file, "JPG"));
        } else {
            QFile junk(file);
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly) && junk.write(QByteArray("no picture, only words ").repeated(10)) > 0);
        }
        a.AddRow({0, "31101", gubun, lot, "", "", frck, QStringLiteral("31101\\%1\\").arg(gubun), name});
    }
    // The reader's text for a stored file that is no picture.
    static QString NoPicture(const QString& relative)
    {
        return QStringLiteral("\"%1\": 그림 파일 형식이 아닙니다.")
            .arg(NativePath(StoredFilePath(CardArchive::saveDirSetting(), relative)));
    }
};

// A front with its back, and a 공유지연명부 bundle, each with a face that cannot be read
// (and a card whose faces all can): the messages in order, the pages in the files, and what the
// view holds after the print.
TEST_P(CardViewPrint, AFaceThatCannotBeReadIsNamedAndTheViewShowsTheSelectedFaceOrNone)
{
    a.WriteSettings();
    AddFace("7", 111, 0, "f7.jpg", kRed);        // front of a card whose back is no picture
    AddFace("7", 111, 1, "b7.jpg", QColor());
    AddFace("8", 111, 0, "f8.jpg", kRed);        // a card, and a share list whose front is
    AddFace("8", 113, 0, "l1.jpg", QColor());    // no picture and whose back is blue
    AddFace("8", 113, 1, "l2.jpg", kBlue);
    AddFace("9", 111, 0, "f9.jpg", kRed);        // a card whose faces can both be read
    AddFace("9", 111, 1, "b9.jpg", kBlue);

    const QString unread = QStringLiteral("다음 1건은 읽을 수 없어 인쇄하지 못했습니다. 인쇄가 완전하지 않습니다.\n");
    const QString incomplete = QStringLiteral("\n인쇄가 완전하지 않습니다: 1건은 읽을 수 없어 인쇄하지 못했습니다.");
    struct Case {
        const char* what;
        const char* lot;
        int selected;           // the row selected for 출력 (the card's front is shown)
        QString notRead;        // the unread line ("" when every face was read)
        int files;              // files written, one page each
        int endRow;             // the row the selection ends on
        QColor shown;           // what the view shows then (invalid: nothing)
    };
    const Case cases[] = {
        {"the front shown, its back no picture", "7", 1,
         QStringLiteral("토지 카드 토지대장 뒷면: ") + NoPicture("31101\\111\\b7.jpg"), 1, 2, QColor()},
        {"a card shown, a share list selected whose front is no picture", "8", 2,
         QStringLiteral("토지 카드 공유지연명부 앞면: ") + NoPicture("31101\\113\\l1.jpg"), 1, 3, kBlue},
        {"the front shown, front and back both read", "9", 1, QString(), 2, 2, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::PrintToFile pdf;
        Tcard_view w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        w.xjuso3->setText(c.lot);
        w.suiButton18Click();
        ASSERT_GE(w.ygrid->DataRowCount(), 2);
        w.ygrid->SetRow(1);
        w.ygridDblClick();
        ASSERT_FALSE(w.ImgView->IsEmpty());
        w.ygrid->SetRow(c.selected);

        a.dialogs.messages.clear();
        a.dialogs.calls.clear();
        w.suiButton13->click();   // 출력 (a share list's bundle question answered yes)

        QStringList expected;
        if (!c.notRead.isEmpty())
            expected << unread + c.notRead;
        QString saved = pdf.Shown(0) + QStringLiteral(" 파일이 이미 있으므로 덮어쓰지 않았습니다.\n");
        saved += c.files > 1 ? QStringLiteral("인쇄 작업 %1건은 다음 파일에 나누어 저장되었습니다.").arg(c.files)
                             : QStringLiteral("인쇄 작업은 다음 파일에 저장되었습니다.");
        for (int n = 1; n <= c.files; ++n)
            saved += "\n" + pdf.Shown(n);
        if (!c.notRead.isEmpty())
            saved += incomplete;
        expected << saved;
        EXPECT_EQ(a.dialogs.messages, expected) << a.dialogs.messages.join("\n----\n").toStdString() << "\n====\n"
                                                << expected.join("\n----\n").toStdString();
        for (int n = 1; n <= c.files; ++n)
            EXPECT_EQ(test::PdfPageCount(pdf.File(n)), 1) << n;
        EXPECT_FALSE(QFile::exists(pdf.File(c.files + 1)));

        // The view shows the selected face, or nothing.
        EXPECT_EQ(w.FGridRow, c.endRow);
        EXPECT_EQ(w.ygrid->Row(), c.endRow);
        if (!c.shown.isValid()) {
            EXPECT_TRUE(w.ImgView->IsEmpty());
            EXPECT_EQ(w.FShownRow, -1);
        } else {
            ASSERT_FALSE(w.ImgView->IsEmpty());
            EXPECT_EQ(w.FShownRow, c.endRow);
            EXPECT_GT(test::ColourShare(w.ImgView->Bitmap(), c.shown), 0.9);
        }

        // 캡쳐 저장 and 캡쳐 출력 take what the view shows: the selected face, or nothing.
        a.dialogs.messages.clear();
        a.dialogs.calls.clear();
        const QString capture = pdf.dir.filePath("capture.bmp");
        a.dialogs.fileAnswers.push_back(capture);
        w.suiButton12->click();   // 화면 캡쳐 저장
        w.suiButton7->click();    // 화면 캡쳐 출력
        if (!c.shown.isValid()) {
            EXPECT_TRUE(a.dialogs.calls.isEmpty()) << a.dialogs.calls.join(", ").toStdString();
            EXPECT_FALSE(QFile::exists(capture));
            a.dialogs.fileAnswers.clear();
        } else {
            EXPECT_EQ(a.dialogs.calls.filter(QRegularExpression("^(SaveFile|PrintPreview)")),
                      QStringList({"SaveFile: ", "PrintPreview: "}));
            const QImage saved = QImage(capture);
            EXPECT_GT(test::ColourShare(saved, c.shown), 0.2);
            EXPECT_LT(test::ColourShare(saved, kRed), 0.01);
        }
    }
}

// A printer fault on the back after the front printed ends the print in the standard error
// box; the selection it moved to the back leaves no face shown beside it.
TEST_P(CardViewPrint, APrinterFaultOnThePartnerLeavesNoOtherFaceShown)
{
    a.WriteSettings();
    AddFace("9", 111, 0, "f9.jpg", kRed);
    AddFace("9", 111, 1, "b9.jpg", kBlue);
    QTemporaryDir jobs;
    SpyPrinterService spy(jobs.path());
    spy.faultAtJob = 1;
    setPrinters(&spy);
    Tcard_view w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    w.xjuso3->setText("9");
    w.suiButton18Click();
    w.ygrid->SetRow(1);
    w.ygridDblClick();
    ASSERT_FALSE(w.ImgView->IsEmpty());
    a.dialogs.messages.clear();
    w.suiButton13->click();   // 출력
    setPrinters(nullptr);
    EXPECT_EQ(a.dialogs.messages, QStringList{QStringLiteral("출력할 프린터 상태가 올바르지 않습니다!")});
    EXPECT_EQ(spy.jobs.size(), 2);
    EXPECT_EQ(w.ygrid->Row(), 2);
    EXPECT_TRUE(w.ImgView->IsEmpty());
    EXPECT_EQ(w.FShownRow, -1);
}

RZ_INSTANTIATE_ENGINES(CardViewPrint);

} // namespace
} // namespace rz
