#pragma once
// Shared fixture of the output tests: a program folder with Tools\ and Lib\, a settings file,
// the "C:" folder, a temporary database, spies for the printer and the launcher, and a host
// window with a viewer, a list and the replotting-plan widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "core/mainstate.h"
#include "core/module.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/launcher.h"
#include "platform/paths.h"
#include "support/printtofile.h"
#include "support/testdb.h"
#include "viewer/documentviewer.h"
#include "viewer/printer.h"
#include "viewer/viewerout.h"

namespace rz::test {

// A picture of w x h: left half red, right half blue, written as JPEG or BMP.
inline QImage TwoColourPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, x < w / 2 ? qRgb(220, 0, 0) : qRgb(0, 0, 220));
    return img;
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Text of a PDF file (pdftotext, layout kept).
inline QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// First page of a PDF as a picture at 96 dpi (pdftoppm).
inline QImage PdfPage(const QString& pdf, const QString& outPrefix)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdf, outPrefix});
    p.waitForFinished(30000);
    return QImage(outPrefix + QStringLiteral(".png"));
}

// The font names of a PDF (pdffonts), one per embedded or referenced font.
inline QStringList PdfFonts(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {pdf});
    p.waitForFinished(30000);
    QStringList names;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    for (int i = 2; i < lines.size(); ++i) // two header lines
        if (!lines[i].trimmed().isEmpty())
            names << lines[i].section(' ', 0, 0);
    return names;
}

// Runs on both engines: TEST_P(...) and RZ_INSTANTIATE_ENGINES(Fixture).
class OutputFixture : public EngineTest {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TestDb> db;
    TMainState state;
    TMainState* savedMain = nullptr;
    ScriptedDialogs dlg;
    SpyLauncher spyLauncher;
    std::unique_ptr<SpyPrinterService> spyPrinter;
    QString appDir, store, cdrive;

    // Host window.
    std::unique_ptr<QWidget> form;
    TDocumentViewer* viewer = nullptr;
    StringGrid* grid = nullptr;
    QCheckBox* checkBox1 = nullptr;
    QComboBox* coms = nullptr;
    QCheckBox* psel = nullptr;
    QLineEdit* pn1 = nullptr;
    QLineEdit* pn2 = nullptr;
    QProgressBar* bar = nullptr;

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(dir.isValid());
        appDir = dir.filePath("app") + "/";
        store = dir.filePath("store") + "/";
        cdrive = dir.filePath("C");
        QDir().mkpath(appDir + "Tools");
        QDir().mkpath(appDir + "Lib");
        QDir().mkpath(store);
        QDir().mkpath(cdrive);
        QDir().mkpath(dir.filePath("print"));
        DriveTable::instance().SetCDrive(cdrive);
        db = std::make_unique<TestDb>(GetParam(), true);
        savedMain = rz::main;
        state.FAppDir = appDir;
        state.FIniPath = appDir + "revozod.ini";
        state.FUserId = "clerk";
        rz::main = &state;
        setDialogs(&dlg);
        setLauncher(&spyLauncher);
        spyPrinter = std::make_unique<SpyPrinterService>(dir.filePath("print"));
        setPrinters(spyPrinter.get());
    }

    void TearDown() override
    {
        form.reset();
        setPrinters(nullptr);
        setLauncher(nullptr);
        setDialogs(nullptr);
        rz::main = savedMain;
        db.reset();
    }

    IniFile ini() { return IniFile(state.FIniPath); }

    // Saves a picture in the store under folder/name.
    QString StorePicture(const QString& folder, const QString& name, const QImage& img,
                         const char* format = "JPEG")
    {
        QDir().mkpath(NativePath(store + folder));
        const QString path = NativePath(store + folder + name);
        EXPECT_TRUE(img.save(path, format));
        return path;
    }

    // Host window of a kind: viewer 759 x 677, list, check box and the range widgets.
    TViewerOutputHost MakeHost(TOutputWindow kind, int columns, TViewerKind viewerKind = TViewerKind::Plain)
    {
        form = std::make_unique<QWidget>();
        form->resize(1100, 800);
        viewer = new TDocumentViewer(viewerKind, form.get());
        viewer->setGeometry(10, 10, 759, 677);
        grid = new StringGrid(form.get());
        grid->setGeometry(780, 10, 300, 300);
        grid->SetColCount(columns);
        grid->ClearRows();
        checkBox1 = new QCheckBox(QStringLiteral("수정출력"), form.get());
        checkBox1->setGeometry(780, 320, 100, 20);
        coms = new QComboBox(form.get());
        coms->setEditable(true);
        coms->addItems({"500", "300", "0"});
        coms->setEditText("500");
        psel = new QCheckBox(QStringLiteral("범위 :"), form.get());
        pn1 = new QLineEdit(form.get());
        pn2 = new QLineEdit(form.get());
        bar = new QProgressBar(form.get());
        form->show();

        TViewerOutputHost h = DefaultOutputHost(kind);
        h.Form = form.get();
        h.Viewer = viewer;
        h.CheckBox1 = checkBox1;
        h.SaveDir = store;
        h.List = grid;
        h.CurrentRow = [this] { return grid->Row(); };
        h.coms = coms;
        h.psel = psel;
        h.pn1 = pn1;
        h.pn2 = pn2;
        h.suiProgressBar1 = bar;
        return h;
    }

    // The print-log rows, opened on the read query.
    Query& PrnLog(const QString& columns = QStringLiteral("*"))
    {
        Query& q = module->TempQuery;
        q.Close();
        q.Clear();
        q.AddLine("select " + columns + " from c_prnlog");
        q.Open();
        return q;
    }

    int CountRows(const QString& table)
    {
        Query& q = module->TempQuery;
        q.Close();
        q.Clear();
        q.AddLine("select count(*) as n from " + table);
        q.Open();
        const int n = q.AsInteger("n");
        q.Close();
        return n;
    }
};

} // namespace rz::test
