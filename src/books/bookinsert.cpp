/*
 * Registers one book of scanned pages. The clerk browses a folder tree whose file list shows only
 * the kind's register extensions, then adds every image scan of one folder as numbered rows of the
 * page grid. After filling the kind's book fields, RegisterBook takes the scans in grid order and
 * returns the book's code. The tree, the file list and the pathname field share folder_. FBusy
 * blocks viewing from the list while pages are added, and FPageRow follows the grid selection.
 * FormCreate reads the open and save folders and resets; FormShow opens the tree at the saved
 * folder; FormCloseQuery writes the folder back.
 */
#include "books/bookinsert.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "books/bookcommon.h"
#include "common/c8lib.h"
#include "common/lotentry.h"
#include "core/imagestore.h"
#include "core/mainstate.h"
#include "core/scansource.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/cp949.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "viewer/documentviewer.h"

namespace rz {

// One slot per kind. The constructor stores the window it creates in the slot it is given.
QWidget* idn_insert = nullptr;
QWidget* hz_insert = nullptr;
QWidget* tjb_insert = nullptr;
QWidget* bb_insert = nullptr;

namespace {

// When main is null, the ini is opened with an empty path.
IniFile Settings()
{
    return IniFile(main ? main->FIniPath : QString());
}

// The final return covers any value outside the four cases.
TViewerKind InsertViewerKind(TBookKind kind)
{
    switch (kind) {
    case TBookKind::Idn: return TViewerKind::IdnInsert;
    case TBookKind::Hz: return TViewerKind::HzInsert;
    case TBookKind::Tjb: return TViewerKind::TjbInsert;
    case TBookKind::Bb: return TViewerKind::BbInsert;
    }
    return TViewerKind::IdnInsert;
}

// Plain concatenation, so the relative part carries its own separator, as in "Lib\\msg02.jpg".
QString AppFile(const QString& relative)
{
    return (main ? main->FAppDir : QString()) + relative;
}

// The scale is 5 when main is null.
int CardScale()
{
    return main ? main->FCardScale : 5;
}

// A maxBytes of 0 or less sets no CP949 byte limit, and an empty hint sets no tooltip.
QLineEdit* NewEdit(QWidget* parent, const char* name, int maxBytes, const QString& hint)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxBytes > 0)
        LimitCp949Bytes(e, maxBytes);
    if (!hint.isEmpty())
        e->setToolTip(hint);
    return e;
}

// A file of the folder that the list shows: one of the kind's extensions, in any case.
bool ListsScan(const TBookKindInfo& info, const QString& name)
{
    const QString ext = ExtractFileExt(name).toLower();
    for (const QString& e : info.registerExtensions)
        if (e.toLower() == ext)
            return true;
    return false;
}

} // namespace

// After registering itself in the slot, it builds the browser, the add row, the page grid, the
// book fields, the action panel and the viewer. The help topic depends on whether the kind is Hz.
// It then wires the events and runs FormCreate under Guard.
TBookInsert::TBookInsert(TBookKind kind, QWidget** slot, QWidget* parent)
    : TCardWindow(slot, parent), kind_(kind)
{
    if (slot)
        *slot = this;
    const TBookKindInfo& k = Info();
    setObjectName(k.code + QStringLiteral("_insert"));
    setWindowTitle(k.insertCaption);
    helpTopic = kind == TBookKind::Hz ? QStringLiteral("3_5_h.htm") : QStringLiteral("3_10_h.htm");

    // ---- 파일 탐색기 ----
    auto* browser = new QGroupBox(QStringLiteral("파일 탐색기"), this);
    auto* bl = new QVBoxLayout(browser);
    ShellTreeView1 = new QTreeWidget(browser);
    ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
    ShellTreeView1->setHeaderHidden(true);
    // Long folder names scroll instead of being cut.
    ShellTreeView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ShellTreeView1->header()->setStretchLastSection(false);
    {
        // Each tree item keeps its full path in UserRole. Children are loaded lazily on expansion,
        // so the expand indicator is shown before the children are known.
        auto* root = new QTreeWidgetItem(ShellTreeView1, {QDir::rootPath()});
        root->setData(0, Qt::UserRole, QDir::rootPath());
        root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    ShellListView1 = new QListWidget(browser);
    ShellListView1->setObjectName(QStringLiteral("ShellListView1"));
    pathname = NewEdit(browser, "pathname", 0, {});
    pathname->setReadOnly(true);
    imgname = NewEdit(browser, "imgname", 0, {});
    imgname->setReadOnly(true);
    auto* lists = new QHBoxLayout;
    lists->addWidget(ShellTreeView1, 1);
    lists->addWidget(ShellListView1, 1);
    bl->addLayout(lists, 1);
    bl->addWidget(pathname);
    bl->addWidget(imgname);

    suiProgressBar1 = new QProgressBar(this);
    suiProgressBar1->setObjectName(QStringLiteral("suiProgressBar1"));
    suiProgressBar1->setRange(0, 100);
    suiProgressBar1->setTextVisible(true);
    suiButton3 = MakeCardButton(this, "suiButton3", QStringLiteral("추가"));
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(suiProgressBar1, 1);
    addRow->addWidget(suiButton3);

    // ---- 추가된 서류 (한 권) ----
    auto* listPanel = new QGroupBox(QStringLiteral("추가된 서류 (한 권)"), this);
    auto* ll = new QVBoxLayout(listPanel);
    // Data rows are numbered from 1; every loop over pages runs from 1 to DataRowCount.
    fgrid = new StringGrid(listPanel);
    fgrid->setObjectName(QStringLiteral("fgrid"));
    fgrid->SetColCount(3);
    fgrid->SetHeaders({QStringLiteral("순번"), QStringLiteral("파일경로"), QStringLiteral("파일명")});
    fgrid->SetColWidth(0, 40);
    fgrid->SetColWidth(1, 214);
    fgrid->SetColWidth(2, 150);
    fgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    fgrid->ClearRows();
    suiButton2 = MakeCardButton(listPanel, "suiButton2", QStringLiteral("취소"));
    ll->addWidget(fgrid, 1);
    ll->addWidget(suiButton2, 0, Qt::AlignRight);

    // ---- 등록할 한 권의 정보 ----
    // The button first: the Enter chain of the fields ends on it.
    suiButton18 = MakeCardButton(this, "suiButton18", QStringLiteral("등록"), QStringLiteral("등록(대기) 실행"));
    auto* bookPanel = new QGroupBox(QStringLiteral("등록할 한 권의 정보"), this);
    auto* grid = new QGridLayout(bookPanel);
    buildFields(grid);

    // Only the Hz window gets 신규, and its wiring below is skipped when suiButton26 is unset.
    QList<QWidget*> actions{suiButton18};
    if (kind == TBookKind::Hz) {
        suiButton26 = MakeCardButton(this, "suiButton26", QStringLiteral("신규"), QStringLiteral("새로 시작"));
        actions << suiButton26;
    }
    QGroupBox* run = ButtonPanel(this, QStringLiteral("실행"), actions);

    // ---- 이미지 뷰어 ----
    ImgView = new TDocumentViewer(InsertViewerKind(kind), this);
    KeyViewer = ImgView;
    QGroupBox* viewer = BuildBookViewerPanel(ImgView, this, true);
    // The viewer starts at 50%.
    ImgView->ScaleCombo()->setCurrentText(QStringLiteral("50%"));

    auto* left = new QVBoxLayout;
    left->addWidget(browser, 3);
    left->addLayout(addRow);
    left->addWidget(listPanel, 3);
    auto* middle = new QVBoxLayout;
    middle->addWidget(bookPanel);
    middle->addWidget(run);
    middle->addStretch(1);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 4);
    top->addLayout(middle, 2);
    top->addWidget(viewer, 6);
    resize(1340, 720);

    // ---- events ----
    connect(ShellTreeView1, &QTreeWidget::itemClicked, this, [this] { Guard([this] { ShellTreeView1Click(); }); });
    connect(ShellTreeView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* it) { fillFolderItem(it); });
    connect(ShellListView1, &QListWidget::itemClicked, this, [this] { Guard([this] { ShellListView1Click(); }); });
    // Moving through the list shows a file only while the list has focus. Row changes made by
    // code, such as setCurrentRow(-1) in fgridClick, and the row -1 of an empty list, do not load
    // an image.
    connect(ShellListView1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && ShellListView1->hasFocus())
            Guard([this] { ShellListView1Click(); });
    });
    OnClick(suiButton3, [this] { suiButton3Click(); });
    OnClick(suiButton2, [this] { suiButton2Click(); });
    OnClick(suiButton18, [this] { suiButton18Click(); });
    if (suiButton26)
        OnClick(suiButton26, [this] { suiButton26Click(); });
    // Selecting a cell only records its row. The cancel flag is left alone.
    fgrid->onSelectCell = [this](int, int row, bool&) { FPageRow = row; };
    fgrid->onClick = [this] { Guard([this] { fgridClick(); }); };

    Guard([this] { FormCreate(); });
}

// f_sdate exists for every kind. The other fields exist only for the kinds that create them, and
// bookValues and suiButton18Click test them for null before reading.
void TBookInsert::buildFields(QGridLayout* grid)
{
    QWidget* box = grid->parentWidget();
    int row = 0;
    // Each call puts a label and its field on the next grid row.
    auto add = [&](const QString& label, QWidget* field) {
        grid->addWidget(new QLabel(label, box), row, 0);
        grid->addWidget(field, row, 1);
        ++row;
    };
    f_sdate = NewEdit(box, "f_sdate", 0, QStringLiteral("시행 연도 4자리"));
    switch (kind_) {
    case TBookKind::Tjb:
        MakeZeroFilledField(f_sdate, QStringLiteral("00000000"));
        f_sdate->setToolTip(QStringLiteral("시행 일자 8자리"));
        add(QStringLiteral("시행일자 :"), f_sdate);
        f_kname = NewEdit(box, "f_kname", 50, QStringLiteral("최대 한글 25자리"));
        add(QStringLiteral("문서번호 :"), f_kname);
        f_scode = NewEdit(box, "f_scode", 0, {});
        MakeNumberField(f_scode);
        f_scode->setText(QStringLiteral("0"));
        add(QStringLiteral("문서순번 :"), f_scode);
        f_bname = NewEdit(box, "f_bname", 200, QStringLiteral("최대 한글 100자리"));
        add(QStringLiteral("문서명칭 :"), f_bname);
        MakeEnterMovesOn(f_sdate, f_kname);
        MakeEnterMovesOn(f_kname, f_scode);
        MakeEnterMovesOn(f_scode, f_bname);
        MakeEnterMovesOn(f_bname, suiButton18);
        break;
    case TBookKind::Hz: {
        MakeZeroFilledField(f_sdate, QStringLiteral("0000"));
        add(QStringLiteral("시행연도 :"), f_sdate);
        f_edate = NewEdit(box, "f_edate", 0, QStringLiteral("준공 일자 8자리"));
        MakeZeroFilledField(f_edate, QStringLiteral("0000-00-00"));
        add(QStringLiteral("준공일자 :"), f_edate);
        f_zname = NewEdit(box, "f_zname", 50, QStringLiteral("최대 한글 25자리"));
        add(QStringLiteral("지구명칭 :"), f_zname);
        f_xarea = NewEdit(box, "f_xarea", 0, {});
        MakeDecimalField(f_xarea);
        add(QStringLiteral("면적 :"), f_xarea);
        f_jbct = NewEdit(box, "f_jbct", 0, {});
        add(QStringLiteral("종전필지 :"), f_jbct);
        f_jact = NewEdit(box, "f_jact", 0, {});
        add(QStringLiteral("환지필지 :"), f_jact);
        f_obct = NewEdit(box, "f_obct", 0, {});
        add(QStringLiteral("종전소유자 :"), f_obct);
        f_oact = NewEdit(box, "f_oact", 0, {});
        add(QStringLiteral("환지소유자 :"), f_oact);
        for (QLineEdit* e : {f_jbct, f_jact, f_obct, f_oact})
            MakeNumberField(e);
        // Nine widgets chained in pairs give eight Enter steps, ending on 등록.
        const QList<QWidget*> chain = {f_sdate, f_edate, f_zname, f_xarea, f_jbct, f_jact, f_obct, f_oact, suiButton18};
        for (int i = 0; i + 1 < chain.size(); ++i)
            MakeEnterMovesOn(chain[i], chain[i + 1]);
        // The year is checked when focus leaves the field. The Tjb date has no such check.
        OnFieldExit(f_sdate, [this] { CheckYearField(f_sdate); });
        break;
    }
    default:
        MakeZeroFilledField(f_sdate, QStringLiteral("0000"));
        add(QStringLiteral("시행연도 :"), f_sdate);
        f_kname = NewEdit(box, "f_kname", 50, QStringLiteral("최대 한글 25자리"));
        add(QStringLiteral("분류번호 :"), f_kname);
        f_bname = NewEdit(box, "f_bname", 200, QStringLiteral("최대 한글 100자리"));
        add(kind_ == TBookKind::Bb ? QStringLiteral("대장제목 :") : QStringLiteral("서류명칭 :"), f_bname);
        MakeEnterMovesOn(f_sdate, f_kname);
        MakeEnterMovesOn(f_kname, f_bname);
        MakeEnterMovesOn(f_bname, suiButton18);
        OnFieldExit(f_sdate, [this] { CheckYearField(f_sdate); });
        break;
    }
}

// ---- opening and closing ----------------------------------------------------------------

void TBookInsert::FormCreate()
{
    // The open and save folders are read per kind code. The date field defaults to today, as
    // yyyyMMdd for Tjb and yyyy for the others. The completion date exists only for Hz.
    const IniFile ini = Settings();
    FOpenDir = ReadOpenDir(ini, Info().code);
    FSaveDir = ReadSaveDir(ini, Info().code);
    const QDateTime now = Now();
    if (kind_ == TBookKind::Tjb) {
        f_sdate->setText(now.toString(QStringLiteral("yyyyMMdd")));
    } else {
        f_sdate->setText(now.toString(QStringLiteral("yyyy")));
    }
    if (f_edate)
        f_edate->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
    ResetBook();
}

void TBookInsert::FormShow()
{
    // The start picture shows while the folder tree opens.
    ImgView->TryLoadImage(NativePath(AppFile(QStringLiteral("Lib\\msg02.jpg"))), TWaitRule::Never,
                          ImgView->Config().Item100, nullptr);
    ImgView->viewport()->repaint();
    const QString open = NativePath(FOpenDir);
    SetFolder(DirExists(open) ? open : NativePath(QStringLiteral("C:\\")));
    ShellTreeView1Click();
    ImgView->ClearImage();
}

// The folder is written only when one is known. The result is always true, so closing is never
// blocked.
bool TBookInsert::FormCloseQuery()
{
    IniFile ini = Settings();
    const QString folder = SelectedFolder();
    if (folder.isEmpty())
        return true;
    WriteOpenDir(ini, Info().code, folder);
    return true;
}

// Saves the folder under Guard and ignores the result.
void TBookInsert::FormClose()
{
    Guard([this] { FormCloseQuery(); });
}

// ---- folder tree and file list ----------------------------------------------------------

QString TBookInsert::SelectedFolder() const
{
    return folder_;
}

// Normalises to an absolute path with '/' separators and no trailing slash, so "/a/b/" is stored
// as "/a/b".
void TBookInsert::SetFolder(const QString& folder)
{
    folder_ = QDir::cleanPath(QDir(folder).absolutePath());
    showFolderInTree();
}

// For "/a/b", the walk fills and expands "/" to find "/a", then "/a" to find "/a/b". A part with
// no matching child stops the walk, and the deepest level found is selected.
void TBookInsert::showFolderInTree()
{
    // Opens the levels from the root down to the folder.
    QTreeWidgetItem* item = ShellTreeView1->topLevelItem(0);
    const QStringList parts = folder_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = QDir::rootPath();
    for (const QString& part : parts) {
        fillFolderItem(item);
        item->setExpanded(true);
        path = QDir(path).filePath(part);
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount() && !next; ++i)
            if (item->child(i)->data(0, Qt::UserRole).toString() == path)
                next = item->child(i);
        if (!next)
            break;
        item = next;
    }
    ShellTreeView1->setCurrentItem(item);
    ShellTreeView1->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

// The UserRole+1 flag is set before listing, so a second expansion never duplicates children and
// an unreadable folder is not read again. A folder with no subfolders loses its expand indicator.
void TBookInsert::fillFolderItem(QTreeWidgetItem* item)
{
    if (!item || item->data(0, Qt::UserRole + 1).toBool())
        return;
    item->setData(0, Qt::UserRole + 1, true);
    const QDir dir(item->data(0, Qt::UserRole).toString());
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& sub : subs) {
        auto* child = new QTreeWidgetItem(item, {sub});
        child->setData(0, Qt::UserRole, dir.filePath(sub));
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    if (subs.isEmpty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

// Lists the current folder's files by name, ignoring case, keeping those with a register
// extension.
void TBookInsert::fillFileList()
{
    ShellListView1->clear();
    if (folder_.isEmpty())
        return;
    const QStringList files = QDir(folder_).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& f : files)
        if (ListsScan(Info(), f))
            ShellListView1->addItem(f);
    // The lists leave out a scan or folder whose name is not UTF-8 (named under another
    // encoding): the clerk is told which and why when the folder is opened, not at each
    // listing again.
    if (folder_ == toldFolder_)
        return;
    // Recording the folder shows the message once per change of folder. Leaving and coming back
    // shows it again.
    toldFolder_ = folder_;
    const QString unlisted = UndecodableNamesText(
        folder_, [this](const QString& name) { return ListsScan(Info(), name); }, true);
    if (!unlisted.isEmpty())
        dialogs().Message(unlisted);
}

// Returns only file names, in list order. pathname supplies the folder.
QStringList TBookInsert::ListedFiles() const
{
    QStringList files;
    for (int i = 0; i < ShellListView1->count(); ++i)
        files << ShellListView1->item(i)->text();
    return files;
}

// When no tree item is current, folder_ is kept. pathname gets a trailing '/', so "/a/b" becomes
// "/a/b/". It is the prefix that the list and the add step join to each name.
void TBookInsert::ShellTreeView1Click()
{
    if (QTreeWidgetItem* item = ShellTreeView1->currentItem())
        folder_ = item->data(0, Qt::UserRole).toString();
    pathname->setText(folder_.isEmpty() || folder_.endsWith(QLatin1Char('/')) ? folder_ : folder_ + QLatin1Char('/'));
    imgname->clear();
    ImgView->ClearImage();
    fillFileList();
}

// Large files use the Over1MiB wait rule at the card scale. ImgViewClick is then applied to the
// loaded image.
void TBookInsert::showFile(const QString& file)
{
    ImgView->LoadImage(file, TWaitRule::Over1MiB, CardScale());
    ImgView->ImgViewClick();
}

// Ignored while pages are being added.
void TBookInsert::ShellListView1Click()
{
    if (FBusy || !ShellListView1->currentItem())
        return;
    const QString name = ShellListView1->currentItem()->text();
    if (IsImageFileName(kind_, name)) {
        imgname->setText(name);
        // A scan that cannot be registered is not shown: the viewer would read another file.
        if (ScanSourcesRefusedText({pathname->text() + name}).isEmpty())
            showFile(pathname->text() + name);
        else
            ImgView->ClearImage();
    } else {
        imgname->clear();
        ImgView->ClearImage();
    }
}

// ---- page list ----------------------------------------------------------------------------

void TBookInsert::RenumberRows()
{
    for (int r = 1; r <= fgrid->DataRowCount(); ++r)
        fgrid->SetCell(0, r, QString::number(r));
}

// Only one book may be prepared at a time. Every check on the folder runs before any row is added,
// so a refused folder leaves the grid empty.
void TBookInsert::suiButton3Click()
{
    if (!ShellListView1->currentItem())
        return;
    if (fgrid->DataRowCount() > 0) {
        dialogs().Message(QStringLiteral("등록이 이미 준비중입니다! 신규로 시작하십시오."));
        return;
    }
    const QStringList files = ListedFiles();
    // A book is its folder's scans in order: a folder with a scan that cannot be registered is
    // not listed at all (the box names the files), rather than registered with a page missing.
    QStringList sources;
    for (const QString& f : files)
        if (IsImageFileName(kind_, f))
            sources << pathname->text() + f;
    CheckScanSources(sources);
    // Nor is a folder whose list left a scan out (a name that is not UTF-8).
    if (const QString unlisted = UndecodableNamesText(
            pathname->text(), [this](const QString& name) { return ListsScan(Info(), name); }, false);
        !unlisted.isEmpty())
        throw Error(unlisted);
    suiButton3->setEnabled(false);
    suiProgressBar1->setValue(0);
    FBusy = true;
    // Hz selects and colours each row as it is added. The other kinds colour all rows after
    // numbering and then select the first page.
    const bool selectEach = kind_ == TBookKind::Hz;
    for (int i = 0; i < files.size(); ++i) {
        if (IsImageFileName(kind_, files[i])) {
            const int row = fgrid->AddRow({QStringLiteral("0"), pathname->text(), files[i]});
            if (selectEach) {
                fgrid->SetRowColor(row, ListedRowColor());
                fgrid->SetRow(row);
            }
        }
        // Non-image files still count, so four listed files give 25, 50, 75 and 100. An empty list
        // never enters the loop, so there is no division by zero.
        suiProgressBar1->setValue((i + 1) * 100 / int(files.size()));
    }
    RenumberRows();
    for (int r = 1; r <= fgrid->DataRowCount(); ++r)
        fgrid->SetRowColor(r, ListedRowColor());
    FBusy = false;
    if (selectEach) {
        ShellTreeView1Click();
    } else {
        fgrid->SetRow(fgrid->RowCount() - 1);
        if (fgrid->DataRowCount() > 0)
            fgrid->SetRow(1);
    }
    FocusAndSelect(f_sdate);
}

// Deletes only a selected data row whose number cell is filled, then closes the gap in the
// numbering.
void TBookInsert::suiButton2Click()
{
    if (FPageRow >= 1 && FPageRow <= fgrid->DataRowCount() && !fgrid->Cell(0, FPageRow).isEmpty())
        fgrid->DeleteRow(FPageRow);
    RenumberRows();
}

// The file path is column 1 plus column 2. The folder click clears the viewer, so the page is
// loaded after it.
void TBookInsert::fgridClick()
{
    if (FBusy || FPageRow < 1 || FPageRow > fgrid->DataRowCount() || fgrid->Cell(0, FPageRow).isEmpty())
        return;
    const QString file = fgrid->Cell(1, FPageRow) + fgrid->Cell(2, FPageRow);
    ShellListView1->setCurrentRow(-1);
    ShellListView1->clearSelection();
    pathname->clear();
    imgname->clear();
    ShellTreeView1Click();
    ImgView->LoadImage(file, TWaitRule::Over1MiB, CardScale());
}

// ---- registration -------------------------------------------------------------------------

bool TBookInsert::required() const
{
    switch (kind_) {
    case TBookKind::Tjb:
        return MaskedText(f_sdate) != QLatin1String("00000000") && !f_bname->text().trimmed().isEmpty();
    case TBookKind::Hz:
        return MaskedText(f_sdate) != QLatin1String("0000") && !f_zname->text().trimmed().isEmpty();
    default:
        return MaskedText(f_sdate) != QLatin1String("0000") && !f_bname->text().trimmed().isEmpty();
    }
}

TBookRow TBookInsert::bookValues() const
{
    TBookRow b;
    b.sdate = MaskedText(f_sdate);
    if (f_kname)
        b.kname = f_kname->text().trimmed();
    if (f_bname)
        b.bname = f_bname->text().trimmed();
    if (f_scode)
        b.scode = StrToInt(f_scode->text().isEmpty() ? QStringLiteral("0") : f_scode->text());
    if (kind_ == TBookKind::Hz) {
        const QString edate = MaskedText(f_edate);
        b.edate = edate == QLatin1String("0000-00-00") ? QString() : UnformatDate(edate);
        b.zname = f_zname->text().trimmed();
        b.xarea = f_xarea->text().toDouble();
        b.jbct = f_jbct->text().toInt();
        b.jact = f_jact->text().toInt();
        b.obct = f_obct->text().toInt();
        b.oact = f_oact->text().toInt();
    }
    return b;
}

// The checks run in order: pages, required fields, zone name, confirmation. The first that fails
// ends the click.
void TBookInsert::suiButton18Click()
{
    if (fgrid->RowCount() <= 2) {
        dialogs().Message(QStringLiteral("서류를 추가한 후 등록하십시오!"));
        fgrid->setFocus();
        return;
    }
    if (!required()) {
        dialogs().Message(QStringLiteral("필수 정보를 입력한 후 등록하십시오!"));
        FocusAndSelect(f_sdate);
        return;
    }
    // The zone name becomes a folder level of the store as typed.
    if (f_zname && !IsFolderLevel(f_zname->text())) {
        dialogs().Message(ZoneNameRefusedText());
        FocusAndSelect(f_zname);
        return;
    }
    if (!dialogs().Question(QStringLiteral("추가된 한 권을 등록(대기)하겠습니까?")))
        return;
    // The scans go in grid order, so the page order is the grid after any deletions.
    std::vector<TBookScan> scans;
    for (int r = 1; r <= fgrid->DataRowCount(); ++r)
        scans.push_back({fgrid->Cell(1, r), fgrid->Cell(2, r)});
    suiProgressBar1->setValue(0);
    // The viewer may hold a scan of the list; the scans move now.
    ImgView->ClearImage();
    // The member code is 0 when main is null. The returned code appears in the completion message.
    int xcode = 0;
    try {
        xcode = RegisterBook(kind_, FSaveDir, bookValues(), main ? main->FMemberCode : 0, scans,
                             f_zname ? f_zname->text() : QString(),
                             [this](int p) { suiProgressBar1->setValue(p); });
    } catch (const TStoreSavedMoved& e) {
        // The book is registered, though its folder moved meanwhile: its pages leave the list
        // as after a registration, and the box says where each is instead of "done".
        ResetFiles();
        dialogs().Message(e.message());
        return;
    }
    // The bar is set to 100 on success, whatever value the progress callback last reported.
    suiProgressBar1->setValue(100);
    dialogs().Message(QStringLiteral("한권의 등록(대기)이 완료되었습니다.\r\n등록코드 : ") + QString::number(xcode));
    ResetFiles();
}

void TBookInsert::suiButton26Click()
{
    if (dialogs().Question(QStringLiteral("신규로 시작하겠습니까?")))
        ResetBook();
}

// Pan mode is turned on, the busy flag cleared and 추가 re-enabled. For Hz, the zone name is cleared
// and the area and counts go back to 0.0 and 0; for the other kinds, f_kname and f_bname are
// cleared. The date fields keep their values.
void TBookInsert::ResetBook()
{
    ImgView->FPanMode = true;
    FBusy = false;
    suiButton3->setEnabled(true);
    if (kind_ == TBookKind::Hz) {
        f_zname->clear();
        f_xarea->setText(QStringLiteral("0.0"));
        for (QLineEdit* e : {f_jbct, f_jact, f_obct, f_oact})
            e->setText(QStringLiteral("0"));
    } else {
        f_kname->clear();
        f_bname->clear();
    }
    ResetFiles();
}

// Empties the page grid and moves FPageRow back to 1. 추가 is re-enabled here only for Tjb;
// ResetBook re-enables it for every kind.
void TBookInsert::ResetFiles()
{
    pathname->clear();
    imgname->clear();
    suiProgressBar1->setValue(0);
    ImgView->ClearImage();
    ShellTreeView1Click();
    fgrid->ClearRows();
    FPageRow = 1;
    if (kind_ == TBookKind::Tjb)
        suiButton3->setEnabled(true);
}

} // namespace rz
