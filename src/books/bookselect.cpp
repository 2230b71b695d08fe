/*
 * Searches waiting books of one kind and maintains them: the search panel (attributes, register
 * code and, for idn and tjb, a lot) fills xgrid with books. Clicking a book loads its fields and
 * its pages into FPages and fgrid, and clicking a page shows its picture in ImgView and hands the
 * page to the kind's input page. The handlers share FBook, the rows FBookRow, FPageRow and
 * FMatchRow, which follow the grid selections, and the F*Listed flags that make clicks do nothing
 * while a list is rebuilt. ClearBookView resets all of this, and ReloadBook runs xgridClick again
 * for the open book and reselects a page. All database work goes through module->TempQuery, closed
 * before each new statement.
 */
#include "books/bookselect.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include "books/bookclassify.h"
#include "books/bookcommon.h"
#include "common/lotentry.h"
#include "core/mainstate.h"
#include "core/module.h"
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

// A constructor given one of these as slotPtr stores itself there.
QWidget* idn_select = nullptr;
QWidget* tjb_select = nullptr;
QWidget* bb_select = nullptr;
QWidget* hz_select = nullptr;

namespace {

// These are the tab indexes of f_sel in the order buildSearch adds them; the tabLot tab exists
// only for idn and tjb.
enum SearchTab { tabAttributes = 0, tabCode = 1, tabLot = 2 };

const QString kNoData = QStringLiteral("자료없음");

// The return after the switch covers values outside the four kinds.
TViewerKind SelectViewerKind(TBookKind kind)
{
    switch (kind) {
    case TBookKind::Idn: return TViewerKind::IdnSelect;
    case TBookKind::Hz: return TViewerKind::HzSelect;
    case TBookKind::Tjb: return TViewerKind::TjbSelect;
    case TBookKind::Bb: return TViewerKind::BbSelect;
    }
    return TViewerKind::IdnSelect;
}

int IdnScale()
{
    // With main null the scale is 5.
    return main ? main->FIdnScale : 5;
}

// maxBytes limits the CP949 byte count, not characters, so 50 bytes hold 25 Hangul letters of two
// bytes each; 0 leaves the edit unlimited.
QLineEdit* NewEdit(QWidget* parent, const char* name, int maxBytes = 0, const QString& hint = {})
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxBytes > 0)
        LimitCp949Bytes(e, maxBytes);
    if (!hint.isEmpty())
        e->setToolTip(hint);
    return e;
}

StringGrid* NewGrid(QWidget* parent, const char* name, const QStringList& headers, const QList<int>& widths)
{
    // A width of 0 hides a column, as with the "book" columns holding codes; rows are fixed at 21
    // pixels.
    auto* g = new StringGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->SetColCount(int(headers.size()));
    g->SetHeaders(headers);
    for (int c = 0; c < widths.size(); ++c)
        g->SetColWidth(c, widths[c]);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->setDefaultSectionSize(21);
    g->SetFitToValues(true);
    g->ClearRows();
    return g;
}

// Page list of a kind: headers, widths and the cells of a page.
struct TPageColumns {
    // right lists the right-aligned columns and center names the one centred column, the 입력 mark;
    // -1 means none.
    QStringList headers;
    QList<int> widths;
    QList<int> right;
    int center = -1;
};

TPageColumns PageColumnsOf(TBookKind kind)
{
    switch (kind) {
    case TBookKind::Tjb:
        // For tjb, for example, 순번 and 접수번호 are right-aligned, 입력 (column 3) is centred, and fpath
        // and fname are hidden.
        return {{"순번", "접수번호", "문서종류", "입력", "fpath", "fname"}, {42, 62, 112, 32, 0, 0}, {0, 1}, 3};
    case TBookKind::Bb:
        return {{"순번", "문서종류", "입력", "file", "name"}, {43, 152, 36, 0, 0}, {0}, 2};
    case TBookKind::Hz:
        return {{"순번", "지구", "연번", "문서종류", "입력", "file", "name"}, {32, 32, 32, 120, 32, 0, 0}, {0, 1, 2}, 4};
    default:
        return {{"순번", "문서종류", "이동종목", "입력", "file", "name"}, {32, 117, 67, 32, 0, 0}, {0}, 3};
    }
}

QStringList PageCells(TBookKind kind, const TBookPage& p)
{
    // The cell order must match the headers of PageColumnsOf for the same kind.
    const QString number = QString::number(p.fcode);
    const QString kindName = BookKindName(kind, p.kind);
    // The 입력 mark is "v" when the page has a kind other than KindWaiting.
    const QString mark = p.kind != KindWaiting ? QStringLiteral("v") : QString();
    switch (kind) {
    case TBookKind::Tjb:
        return {number, QString::number(p.jcode), kindName, mark, p.path, p.name};
    case TBookKind::Bb:
        return {number, kindName, mark, p.path, p.name};
    case TBookKind::Hz: {
        // "1-2", "1" when the second part is 0, "" when the first is 0.
        auto pair = [](int a, int b) {
            // For example, (3, 4) gives "3-4", (3, 0) gives "3" and (0, 5) gives "".
            return a == 0 ? QString() : b == 0 ? QString::number(a) : QString::number(a) + QLatin1Char('-') + QString::number(b);
        };
        return {number, pair(p.zcode1, p.zcode2), pair(p.ct1, p.ct2), kindName, mark, p.path, p.name};
    }
    default:
        // A gkind of 0 leaves 이동종목 empty.
        return {number, kindName, p.gkind ? GetIdnGubunName(p.gkind) : QString(), mark, p.path, p.name};
    }
}

int KindColumn(TBookKind kind)
{
    // This is the 문서종류 column of each kind's page list as PageCells lays it out: 2 for tjb, 3 for
    // hz, 1 otherwise.
    return kind == TBookKind::Tjb ? 2 : kind == TBookKind::Hz ? 3 : 1;
}

} // namespace

// ---- kind lists ---------------------------------------------------------------------------

TBookPageInput::TBookPageInput(TBookSelect& frame) : QWidget(nullptr), frame_(frame) {}

std::vector<TCodeName> LoadKindTable(const QString& table, const QString& orderBy)
{
    // Uses the shared TempQuery, so it closes it before and after; the table and order names are
    // pasted into the statement, not bound.
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from %1 order by %2").arg(table, orderBy));
    q.Open();
    std::vector<TCodeName> kinds;
    for (; !q.Eof(); q.Next())
        kinds.push_back({q.AsInteger(QStringLiteral("xcode")), q.AsString(QStringLiteral("xname"))});
    q.Close();
    return kinds;
}

void FillKindList(QComboBox* box, const std::vector<TCodeName>& kinds)
{
    // Signals are blocked while the list is refilled, so listeners see no passing indexes; the
    // first item ends selected, or none when empty.
    const QSignalBlocker block(box);
    box->clear();
    for (const TCodeName& k : kinds)
        box->addItem(k.xname, k.xcode);
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

bool SelectKindCode(QComboBox* box, int code)
{
    // A code not in the list gives index -1, which clears the selection, and the result is false.
    const int i = box->findData(code);
    box->setCurrentIndex(i);
    return i >= 0;
}

int SelectedKindCode(const QComboBox* box)
{
    // No selection reads as KindWaiting.
    return box->currentIndex() < 0 ? KindWaiting : box->currentData().toInt();
}

bool SelectKindPosition(QComboBox* box, int position)
{
    // An out-of-range position leaves the selection as it was.
    if (position < 0 || position >= box->count())
        return false;
    box->setCurrentIndex(position);
    return true;
}

QString BookKindName(TBookKind kind, int code)
{
    switch (kind) {
    case TBookKind::Idn: return GetIdnKindName(code);
    case TBookKind::Hz: return GetHzKindName(code);
    case TBookKind::Tjb: return GetTjbKindName(code);
    case TBookKind::Bb: return GetBbKindName(code);
    }
    // Reached only for values outside the four kinds.
    return kNoData;
}

// ---- construction -------------------------------------------------------------------------

TBookSelect::TBookSelect(TBookKind kind, QWidget** slotPtr, QWidget* parent)
    : TCardWindow(slotPtr, parent), kind_(kind)
{
    if (slotPtr)
        *slotPtr = this;
    const TBookKindInfo& k = Info();
    setObjectName(k.code + QStringLiteral("_select"));
    setWindowTitle(k.selectCaption);

    auto* left = new QVBoxLayout;
    buildSearch(left);

    suiPanel6 = new QGroupBox(QStringLiteral("검색된 대장"), this);
    auto* l6 = new QVBoxLayout(suiPanel6);
    // Every layout keeps the book code in the hidden column 3, which xgridClick and ReloadBook
    // read.
    if (kind == TBookKind::Tjb)
        xgrid = NewGrid(suiPanel6, "xgrid", {"시행일자", "문서번호", "문서순번", "book"}, {75, 112, 62, 0});
    else if (kind == TBookKind::Hz)
        xgrid = NewGrid(suiPanel6, "xgrid", {"연도", "준공일자", "지구명칭", "book"}, {45, 65, 134, 0});
    else
        xgrid = NewGrid(suiPanel6, "xgrid", {"연도", "분류번호", "서류명칭", "book"},
                        {33, 61, kind == TBookKind::Bb ? 158 : 152, 0});
    l6->addWidget(xgrid);
    left->addWidget(suiPanel6, 2);

    suiPanel7 = new QGroupBox(QStringLiteral("검색된 서류"), this);
    auto* l7 = new QVBoxLayout(suiPanel7);
    const TPageColumns cols = PageColumnsOf(kind);
    fgrid = NewGrid(suiPanel7, "fgrid", cols.headers, cols.widths);
    for (int c : cols.right)
        fgrid->SetColAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    fgrid->SetColAlignment(cols.center, Qt::AlignCenter);
    // The hz page list names the button 복구; all kinds share the tooltip.
    suiButton1 = MakeCardButton(suiPanel7, "suiButton1", kind == TBookKind::Hz ? QStringLiteral("복구") : QStringLiteral("서류삭제"),
                                QStringLiteral("복구 폴더로 서류 복구"));
    l7->addWidget(fgrid, 1);
    l7->addWidget(suiButton1, 0, Qt::AlignRight);
    left->addWidget(suiPanel7, 3);

    // ---- sel ----
    sel = new QTabWidget(this);
    sel->setObjectName(QStringLiteral("sel"));
    sel->setMinimumWidth(400);
    auto* page0 = new QWidget(sel);
    buildMaintenance(page0);
    sel->addTab(page0, QStringLiteral("대장속성수정 및 서류추가"));
    // The kind's input page becomes tab 1 of sel; FormShow, ShowInputPage and the currentChanged
    // handler below rely on that index.
    switch (kind) {
    case TBookKind::Tjb: input = NewTjbInput(*this); break;
    case TBookKind::Bb: input = NewBbInput(*this); break;
    case TBookKind::Hz: input = NewHzInput(*this); break;
    default: input = NewIdnInput(*this); break;
    }
    sel->addTab(input, QStringLiteral("서류속성입력 및 수정"));
    if (kind == TBookKind::Idn || kind == TBookKind::Bb) {
        // The page offers no action: rotation and page save stay disabled.
        auto* page2 = new QWidget(sel);
        auto* l2 = new QVBoxLayout(page2);
        auto* rot = new QGroupBox(QStringLiteral("이미지 회전"), page2);
        auto* rl = new QHBoxLayout(rot);
        for (const QString& c : {QStringLiteral("90도 회전"), QStringLiteral("180도 회전")}) {
            auto* b = MakeCardButton(rot, "", c, c);
            b->setEnabled(false);
            rl->addWidget(b);
        }
        auto* save = new QGroupBox(QStringLiteral("이미지 저장"), page2);
        auto* sl = new QHBoxLayout(save);
        auto* sb = MakeCardButton(save, "", QStringLiteral("저장"), QStringLiteral("변형된 이미지 변경/저장"));
        sb->setEnabled(false);
        sl->addWidget(sb);
        l2->addWidget(rot);
        l2->addWidget(save);
        l2->addStretch(1);
        sel->addTab(page2, QStringLiteral("이미지 수정"));
    }

    // ---- viewer ----
    auto* viewerPanel = new QGroupBox(QStringLiteral("이미지 뷰어"), this);
    viewerPanel->setObjectName(QStringLiteral("suiPanel1"));
    auto* vl = new QHBoxLayout(viewerPanel);
    // ownPanel lists the numbers of the open book's pages that carry the searched lot; fillMatches
    // and f_selTabActive decide when it shows.
    ownPanel = new QGroupBox(QStringLiteral("중복 지번"), viewerPanel);
    ownPanel->setObjectName(QStringLiteral("ownPanel"));
    auto* ol = new QVBoxLayout(ownPanel);
    ogrid = NewGrid(ownPanel, "ogrid", {"순번"}, {40});
    ogrid->SetColAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    ol->addWidget(ogrid);
    ownPanel->setFixedWidth(70);
    ownPanel->setVisible(false);
    ImgView = new TDocumentViewer(SelectViewerKind(kind), viewerPanel);
    KeyViewer = ImgView;
    auto* vv = new QVBoxLayout;
    vv->addWidget(ImgView, 1);
    auto* strip = new QHBoxLayout;
    strip->addWidget(new QLabel(QStringLiteral("화면비율"), viewerPanel));
    strip->addWidget(ImgView->ScaleCombo());
    strip->addStretch(1);
    vv->addLayout(strip);
    vl->addWidget(ownPanel);
    vl->addLayout(vv, 1);
    // The viewer starts at 50%.
    ImgView->ScaleCombo()->setCurrentText(QStringLiteral("50%"));
    if (kind == TBookKind::Hz) {
        // The full viewer block: smoothing, rotation, magnifier, and the key labels.
        auto* side = new QGroupBox(QStringLiteral("뷰어 기능"), viewerPanel);
        auto* sv = new QVBoxLayout(side);
        if (ImgView->ImageInterpolate())
            sv->addWidget(ImgView->ImageInterpolate());
        auto* r90 = MakeCardButton(side, "suiButton8", QStringLiteral("90도 회전"), QStringLiteral("90도 회전"));
        auto* r180 = MakeCardButton(side, "suiButton9", QStringLiteral("180도 회전"), QStringLiteral("180도 회전"));
        auto* magn = MakeCardButton(side, "suiButton6", QStringLiteral("돋보기"), QStringLiteral("돋보기 실행"));
        auto* cancel = MakeCardButton(side, "suiButton5", QStringLiteral("취소"), QStringLiteral("돋보기 취소"));
        OnClick(r90, [this] { ImgView->Rotate90Click(); });
        OnClick(r180, [this] { ImgView->Rotate180Click(); });
        OnClick(magn, [this] { ImgView->ShowMagnifier(); });
        OnClick(cancel, [this] { ImgView->CancelTool(); });
        for (QWidget* b : {static_cast<QWidget*>(r90), static_cast<QWidget*>(r180), static_cast<QWidget*>(magn),
                           static_cast<QWidget*>(cancel)})
            sv->addWidget(b);
        if (ImgView->PnlMagn())
            sv->addWidget(ImgView->PnlMagn());
        auto* other = new QGroupBox(QStringLiteral("기타"), side);
        auto* ov = new QVBoxLayout(other);
        // The labels only list the keys; FormKeyDown offers keys to the input page.
        ov->addWidget(new QLabel(QStringLiteral("F10:표지\nF11:계획서\nF1:종전/환지\nF2:연번증\nF3:부번증가\nF9:입력"), other));
        sv->addWidget(other);
        sv->addStretch(1);
        side->setFixedWidth(130);
        vl->addWidget(side);
    } else if (kind != TBookKind::Tjb) {
        auto* keys = new QGroupBox(QStringLiteral("바로실행키"), viewerPanel);
        keys->setCheckable(true);
        auto* kl = new QVBoxLayout(keys);
        suiMemo1 = new QPlainTextEdit(keys);
        suiMemo1->setObjectName(QStringLiteral("suiMemo1"));
        suiMemo1->setReadOnly(true);
        QStringList lines;
        int widest = 0;
        const QFontMetrics fm(suiMemo1->font());
        for (const char* l : {"F1:이동전후", "F2:신청서", "F3:토지이동지조서", "F5:결의서", "F6:기타증서",
                              "F7:기타공문", "F8:서류표지", "F9:측량성과도", "F10:첨부도면", "F11:기타도면", "F12:입력실행"}) {
            // An empty line goes before each key line, spacing the list.
            lines << QString() << QString::fromUtf8(l);
            widest = std::max(widest, fm.horizontalAdvance(lines.last()));
        }
        suiMemo1->setPlainText(lines.join(QLatin1Char('\n')));
        // Every key on one line: the memo is as wide as its widest line, a scroll bar beside it.
        suiMemo1->setLineWrapMode(QPlainTextEdit::NoWrap);
        suiMemo1->setMinimumWidth(widest + 2 * int(suiMemo1->document()->documentMargin())
                                  + 2 * suiMemo1->frameWidth() + suiMemo1->verticalScrollBar()->sizeHint().width() + 2);
        kl->addWidget(suiMemo1);
        // The group is at least 110 wide, wider when the memo needs it.
        keys->setFixedWidth(std::max(110, keys->minimumSizeHint().width()));
        // Unchecking the group hides the memo.
        connect(keys, &QGroupBox::toggled, suiMemo1, &QWidget::setVisible);
        vl->addWidget(keys);
    }

    auto* middle = new QVBoxLayout;
    middle->addWidget(sel, 1);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 3);
    top->addLayout(middle, 3);
    top->addWidget(viewerPanel, 6);
    resize(1360, 740);

    // ---- events ----
    xgrid->onSelectCell = [this](int, int row, bool&) { FBookRow = row; };
    // Each grid's selection only records its row; the click handlers act on FBookRow, FPageRow or
    // FMatchRow afterwards.
    xgrid->onClick = [this] { Guard([this] { xgridClick(); }); };
    fgrid->onSelectCell = [this](int, int row, bool&) { FPageRow = row; };
    fgrid->onClick = [this] { Guard([this] { fgridClick(); }); };
    ogrid->onSelectCell = [this](int, int row, bool&) { FMatchRow = row; };
    ogrid->onClick = [this] { Guard([this] { ogridClick(); }); };
    OnClick(suiButton18, [this] { suiButton18Click(); });
    OnClick(suiButton7, [this] { LoadWaitingBooks(); });
    OnClick(suiButton1, [this] { suiButton1Click(); });
    OnClick(suiButton13, [this] { suiButton13Click(); });
    OnClick(suiButton12, [this] { suiButton12Click(); });
    OnClick(suiButton14, [this] { suiButton14Click(); });
    OnClick(suiButton26, [this] { suiButton26Click(); });
    // Changing search tab decides again whether the match list shows.
    connect(f_sel, &QTabWidget::currentChanged, this, [this] { Guard([this] { f_selTabActive(); }); });
    // Entering tab 1 tells the input page it is shown.
    connect(sel, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1)
            Guard([this] { input->InputPageShown(); });
    });
    if (kind == TBookKind::Hz)
        helpTopic = QStringLiteral("3_6_h.htm");

    // FormCreate runs last, once every widget and the input page exist, because it fills fields
    // and loads the waiting books.
    Guard([this] { FormCreate(); });
}

void TBookSelect::buildSearch(QVBoxLayout* into)
{
    auto* panel = new QGroupBox(QStringLiteral("대기중인 대장 검색"), this);
    panel->setObjectName(QStringLiteral("suiPanel2"));
    auto* pl = new QVBoxLayout(panel);
    f_sel = new QTabWidget(panel);
    f_sel->setObjectName(QStringLiteral("f_sel"));

    // 속성검색
    auto* t0 = new QWidget(f_sel);
    auto* g0 = new QGridLayout(t0);
    djck0 = new QRadioButton(kind_ == TBookKind::Tjb ? QStringLiteral("시행연도 :") : QStringLiteral("시행연도 :"), t0);
    djck1 = new QRadioButton(kind_ == TBookKind::Hz ? QStringLiteral("지구명칭 :") : QStringLiteral("분류번호 :"), t0);
    djck0->setChecked(true);
    auto* djck = new QButtonGroup(t0);
    djck->addButton(djck0, 0);
    djck->addButton(djck1, 1);
    f_sdate = NewEdit(t0, "f_sdate", 0, QStringLiteral("시행 연도 4자리"));
    MakeZeroFilledField(f_sdate, QStringLiteral("0000"));
    // For hz the field is named f_zname but is the same member f_kname; it stays disabled until
    // djckClick enables it.
    f_kname = NewEdit(t0, kind_ == TBookKind::Hz ? "f_zname" : "f_kname", 50, QStringLiteral("최대 한글 25자리"));
    f_kname->setEnabled(false);
    g0->addWidget(djck0, 0, 0);
    g0->addWidget(f_sdate, 0, 1);
    g0->addWidget(djck1, 1, 0);
    g0->addWidget(f_kname, 1, 1);
    f_sel->addTab(t0, kind_ == TBookKind::Hz ? QStringLiteral("속성으로 검색") : QStringLiteral("속성검색"));
    connect(djck, &QButtonGroup::idClicked, this, [this] { Guard([this] { djckClick(); }); });
    // The year is checked when the field is left.
    OnFieldExit(f_sdate, [this] { CheckYearField(f_sdate); });

    // 코드검색
    auto* t1 = new QWidget(f_sel);
    auto* h1 = new QHBoxLayout(t1);
    f_regcode = new QComboBox(t1);
    f_regcode->setObjectName(QStringLiteral("f_regcode"));
    f_regcode->setEditable(true);
    f_regcode->lineEdit()->setMaxLength(50);
    suiButton7 = new QToolButton(t1);
    suiButton7->setObjectName(QStringLiteral("suiButton7"));
    suiButton7->setText(QStringLiteral("↻"));
    h1->addWidget(new QLabel(QStringLiteral("등록코드 :"), t1));
    h1->addWidget(f_regcode, 1);
    h1->addWidget(suiButton7);
    f_sel->addTab(t1, kind_ == TBookKind::Hz ? QStringLiteral("등록코드로 검색") : QStringLiteral("코드검색"));
    // Clearing the code text writes "0" back.
    connect(f_regcode->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.isEmpty())
            f_regcode->setEditText(QStringLiteral("0"));
    });

    suiButton18 = MakeCardButton(panel, "suiButton18", QStringLiteral("검색"));
    // Enter in the code box runs f_regcodeEnter, while Enter in the year or name field moves to
    // 검색.
    MakeEnterMovesOn(f_regcode, suiButton18, [this] { Guard([this] { f_regcodeEnter(); }); });
    MakeEnterMovesOn(f_sdate, suiButton18);
    MakeEnterMovesOn(f_kname, suiButton18);

    // 지번검색 (idn and tjb)
    if (kind_ == TBookKind::Idn || kind_ == TBookKind::Tjb) {
        // Only idn and tjb get the lot tab; for the other kinds slot stays unset, which lotTab,
        // FormCreate and FormShow check.
        auto* t2 = new QWidget(f_sel);
        auto* g2 = new QGridLayout(t2);
        sjusock0 = new QRadioButton(QStringLiteral("이동전"), t2);
        sjusock1 = new QRadioButton(QStringLiteral("이동후"), t2);
        sjusock0->setChecked(true);
        TLotEntryConfig cfg;
        cfg.storage = LotStorage::Integer;
        cfg.lists = LotLists::ByNameInput;
        cfg.keys = LotKeys::None;
        cfg.digitsOnly = true;
        cfg.addressMessage = QStringLiteral("검색할 주소를 입력하십시오!");
        slot = new TLotEntry(cfg, t2);
        slot->xjuso1->setObjectName(QStringLiteral("sjuso1"));
        slot->xjuso2->setObjectName(QStringLiteral("sjuso2"));
        slot->xjuso3->setObjectName(QStringLiteral("sjuso3"));
        slot->xjuso4->setObjectName(QStringLiteral("sjuso4"));
        slot->san->setObjectName(QStringLiteral("ssan"));
        slot->xjuso3->setText(QStringLiteral("0"));
        slot->xjuso4->setText(QStringLiteral("0"));
        slot->nextField = suiButton18;
        SuiArrowButton1 = new QToolButton(t2);
        // The up arrow steps to the previous sub-number and the down arrow to the next, through
        // SuiArrowButton1Click and SuiArrowButton2Click.
        SuiArrowButton1->setArrowType(Qt::UpArrow);
        SuiArrowButton1->setToolTip(QStringLiteral("전 부번"));
        SuiArrowButton2 = new QToolButton(t2);
        SuiArrowButton2->setArrowType(Qt::DownArrow);
        SuiArrowButton2->setToolTip(QStringLiteral("후 부번"));
        auto* sides = new QHBoxLayout;
        sides->addWidget(sjusock0);
        sides->addWidget(sjusock1);
        g2->addLayout(sides, 0, 0, 1, 2);
        g2->addWidget(slot, 1, 0);
        auto* arrows = new QVBoxLayout;
        arrows->addWidget(SuiArrowButton1);
        arrows->addWidget(SuiArrowButton2);
        g2->addLayout(arrows, 1, 1);
        f_sel->addTab(t2, QStringLiteral("지번검색"));
        connect(SuiArrowButton1, &QToolButton::clicked, this, [this] { Guard([this] { SuiArrowButton1Click(); }); });
        connect(SuiArrowButton2, &QToolButton::clicked, this, [this] { Guard([this] { SuiArrowButton2Click(); }); });
    }

    SelBar = new QProgressBar(panel);
    SelBar->setObjectName(QStringLiteral("SelBar"));
    SelBar->setRange(0, 100);
    SelBar->setTextVisible(true);
    auto* row = new QHBoxLayout;
    row->addWidget(SelBar, 1);
    row->addWidget(suiButton18);
    pl->addWidget(f_sel);
    pl->addLayout(row);
    into->addWidget(panel);
}

// ---- opening and closing ----------------------------------------------------------------

void TBookSelect::FormCreate()
{
    // With main null the ini path is empty.
    const IniFile ini(main ? main->FIniPath : QString());
    FOpenDir = ReadOpenDir(ini, Info().code);
    FRedir = ReadReDir(ini, Info().code);
    FSavedir = ReadSaveDir(ini, Info().code);
    // A missing recovery folder is reported and replaced by C:\; a missing open folder is replaced
    // without a message.
    if (!DirExists(NativePath(FRedir))) {
        dialogs().Message(QStringLiteral("복구할 디렉토리가 존재하지 않습니다! 환경설정을 확인하십시오."));
        FRedir = QStringLiteral("C:\\");
    }
    if (!DirExists(NativePath(FOpenDir)))
        FOpenDir = QStringLiteral("C:\\");
    // The year search starts at the current year.
    f_sdate->setText(Now().toString(QStringLiteral("yyyy")));
    // s_xkind is filled only when the maintenance page built one.
    if (s_xkind)
        FillKindList(s_xkind, LoadKindTable(Info().kindTable));
    ClearBookView();
    if (kind_ == TBookKind::Hz) {
        s_sdate->setText(Now().toString(QStringLiteral("yyyy")));
        s_edate->setText(Now().toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (slot)
        slot->FillTowns();
    // The code list is loaded last, after ClearBookView has emptied the view.
    LoadWaitingBooks();
}

void TBookSelect::FormShow()
{
    // For idn and tjb the lot tab is selected briefly so SelectTown runs on it; the code below
    // then picks the tab to end on.
    if (slot) {
        f_sel->setCurrentIndex(tabLot);
        slot->SelectTown();
    }
    if (kind_ == TBookKind::Hz) {
        f_sel->setCurrentIndex(tabAttributes);
        FocusAndSelect(f_sdate);
        return;
    }
    // Non-hz windows show the input page once, so InputPageShown runs through the currentChanged
    // handler, then return to tab 0 with focus in the code box.
    f_sel->setCurrentIndex(tabCode);
    sel->setCurrentIndex(1);
    ShowInputPage();
    sel->setCurrentIndex(0);
    FocusAndSelect(f_regcode);
}

void TBookSelect::FormClose() {}

bool TBookSelect::FormKeyDown(int key)
{
    // The input page gets first refusal of every key.
    if (input->FunctionKey(key))
        return true;
    // What the panel leaves: zoom steps (hz) and help.
    return TCardWindow::FormKeyDown(key);
}

void TBookSelect::ShowInputPage()
{
    if (sel->currentIndex() != 1)
        sel->setCurrentIndex(1);
}

// ---- waiting books and search -------------------------------------------------------------

void TBookSelect::LoadWaitingBooks()
{
    // Waiting books for the user's level and member code, which default to ulUser and 0 with main
    // null; the first code is selected, or "0" shown when there is none.
    const std::vector<int> books = rz::LoadWaitingBooks(kind_, module->TempQuery, main ? main->FUserLevel : ulUser,
                                                        main ? main->FMemberCode : 0);
    f_regcode->clear();
    for (int b : books)
        f_regcode->addItem(QString::number(b));
    if (f_regcode->count() > 0)
        f_regcode->setCurrentIndex(0);
    else
        f_regcode->setEditText(QStringLiteral("0"));
}

void TBookSelect::f_regcodeEnter()
{
    const QString text = f_regcode->currentText();
    // Text that is not a number is refused, and only a positive code searches; "0", as after an
    // empty list, only refocuses the box.
    if (IsNotNumber(text)) {
        dialogs().Message(QStringLiteral("숫자가 아닙니다! 확인하십시오."));
        FocusAndSelect(f_regcode);
        return;
    }
    if (text.toLongLong() > 0)
        suiButton18Click();
    else
        FocusAndSelect(f_regcode);
}

void TBookSelect::djckClick()
{
    // The second radio enables the name field and disables the year, and the first does the
    // opposite.
    const bool byNumber = djck1->isChecked();
    f_sdate->setEnabled(!byNumber);
    f_kname->setEnabled(byNumber);
    FocusAndSelect(byNumber ? f_kname : f_sdate);
}

int TBookSelect::lotTab() const
{
    // Returns -1 without a lot tab, so comparing it with f_sel's index never matches for hz and
    // bb.
    return slot ? tabLot : -1;
}

QString TBookSelect::lotTable() const
{
    // The table is "c_" plus the kind code plus "after" or "befor", by the side radio.
    const bool after = sjusock1 && sjusock1->isChecked();
    return QStringLiteral("c_%1%2").arg(Info().code, after ? QStringLiteral("after") : QStringLiteral("befor"));
}

void TBookSelect::runSearchStatement(Query& q)
{
    const QString book = Info().bookTable;
    q.Close();
    q.Clear();
    const int tab = f_sel->currentIndex();
    // One statement per tab: table names are pasted in, while the searched values are bound as
    // parameters.
    if (tab == tabAttributes) {
        q.AddLine(QStringLiteral("select * from %1 ").arg(book));
        if (djck0->isChecked()) {
            if (kind_ == TBookKind::Tjb)
                q.AddLine(QStringLiteral(" where SUBSTRING(sdate, 1, 4) = :aa"));
            else
                q.AddLine(QStringLiteral(" where sdate = :aa"));
            q.Param(QStringLiteral("aa"), MaskedText(f_sdate));
        } else {
            if (kind_ == TBookKind::Hz) {
                // Zone names that begin with the text.
                q.AddLine(QStringLiteral(" where zname Like :aa"));
                q.Param(QStringLiteral("aa"), f_kname->text().trimmed() + QStringLiteral("%"));
            } else {
                // Other kinds match the text anywhere in kname.
                q.AddLine(QStringLiteral(" where kname Like :aa"));
                q.Param(QStringLiteral("aa"), QStringLiteral("%") + f_kname->text().trimmed() + QStringLiteral("%"));
            }
        }
    } else if (tab == tabCode) {
        q.AddLine(QStringLiteral("select * from %1 ").arg(book));
        q.AddLine(QStringLiteral(" where xcode = :aa"));
        q.Param(QStringLiteral("aa"), StrToInt(f_regcode->currentText()));
    } else {
        // The lot search joins the books with the side's lot table on xcode and groups by book, so
        // a book with several matching pages appears once.
        const QString lots = lotTable();
        q.AddLine(QStringLiteral("select %1.xcode, %1.sdate, %1.kname, %1.bname ").arg(book));
        q.AddLine(QStringLiteral(" from %1, %2 ").arg(book, lots));
        q.AddLine(QStringLiteral(" where %1.xcode = %2.xcode and ").arg(book, lots));
        q.AddLine(QStringLiteral(" %1.zipcode = :aa and %1.san = :bb and ").arg(lots));
        q.AddLine(QStringLiteral(" %1.juso1 = :cc and %1.juso2 = :dd ").arg(lots));
        q.AddLine(QStringLiteral(" group by %1.xcode, %1.sdate, %1.kname, %1.bname ").arg(book));
        q.Param(QStringLiteral("aa"), GetRidongCode(slot->TownText(), slot->VillageText()));
        q.Param(QStringLiteral("bb"), slot->san->isChecked() ? 1 : 0);
        q.Param(QStringLiteral("cc"), slot->xjuso3->text().toInt());
        q.Param(QStringLiteral("dd"), slot->xjuso4->text().toInt());
    }
    q.Open();
}

void TBookSelect::suiButton18Click()
{
    const int tab = f_sel->currentIndex();
    // Checks in tab order: an empty name is reported, empty code text is ignored silently,
    // non-numeric code is reported, and a lot search needs a village and a nonzero main number.
    if (tab == tabAttributes && djck1->isChecked() && f_kname->text().isEmpty()) {
        dialogs().Message(kind_ == TBookKind::Hz ? QStringLiteral("검색할 지구명칭을 입력하십시오!")
                                                 : QStringLiteral("검색할 분류번호를 입력하십시오!"));
        f_kname->setFocus();
        return;
    }
    if (tab == tabCode && f_regcode->currentText().trimmed().isEmpty())
        return;
    if (tab == tabCode && IsNotNumber(f_regcode->currentText())) {
        dialogs().Message(QStringLiteral("숫자가 아닙니다! 확인하십시오."));
        FocusAndSelect(f_regcode);
        return;
    }
    if (tab == lotTab()
        && (slot->VillageText().isEmpty() || slot->xjuso3->text().toInt() == 0)) {
        dialogs().Message(QStringLiteral("검색할 주소를 입력하십시오!"));
        slot->xjuso1->setFocus();
        return;
    }
    Query& q = module->TempQuery;
    runSearchStatement(q);
    // With no result the message shows and the focus returns to the tab's field; the lists on
    // screen stay as they were.
    if (q.Eof()) {
        q.Close();
        dialogs().Message(QStringLiteral("검색한 대장이 존재하지 않습니다."));
        if (tab == tabCode)
            FocusAndSelect(f_regcode);
        else if (tab == lotTab())
            slot->xjuso1->setFocus();
        else
            FocusAndSelect(djck1->isChecked() ? f_kname : f_sdate);
        return;
    }
    // The view is cleared only once the search has found something.
    ClearBookView();
    fillBookRows(q);
}

void TBookSelect::fillBookRows(Query& q)
{
    // Progress is rows read times 100 over RecordCount: with 3 rows it reads 33, 66, then 100.
    const int count = q.RecordCount();
    int i = 0;
    for (; !q.Eof(); q.Next()) {
        const QString xcode = QString::number(q.AsInteger(QStringLiteral("xcode")));
        const int row = kind_ == TBookKind::Hz
            ? xgrid->AddRow({q.AsString(QStringLiteral("sdate")), FormatDate(q.AsString(QStringLiteral("edate"))),
                             q.AsString(QStringLiteral("zname")), xcode})
            : xgrid->AddRow({q.AsString(QStringLiteral("sdate")), q.AsString(QStringLiteral("kname")),
                             q.AsString(QStringLiteral("bname")), xcode});
        xgrid->SetRowColor(row, ResultRowColor());
        SelBar->setValue(++i * 100 / count);
    }
    q.Close();
    FBooksListed = true;
    // Only a single result is selected here; with several, the clerk picks one.
    if (xgrid->DataRowCount() == 1) {
        xgrid->SetRow(xgrid->RowCount() - 1);
        xgrid->SetRow(1);
    }
    // The title shows the count, for example "검색된 대장 : 3건".
    suiPanel6->setTitle(QStringLiteral("검색된 대장 : %1건").arg(xgrid->DataRowCount()));
}

// ---- lot arrows ---------------------------------------------------------------------------

namespace {

bool ArrowChecks(TLotEntry* lot)
{
    // A village is required, empty numbers become "0", and then both must be numbers; for example,
    // an empty sub-number passes as "0".
    if (lot->VillageText().isEmpty()) {
        dialogs().Message(kMsgRegionSelect);
        lot->xjuso1->setFocus();
        return false;
    }
    if (lot->xjuso3->text().isEmpty())
        lot->xjuso3->setText(QStringLiteral("0"));
    if (lot->xjuso4->text().isEmpty())
        lot->xjuso4->setText(QStringLiteral("0"));
    if (IsNotNumber(lot->xjuso3->text())) {
        dialogs().Message(kMsgMainNotNumber);
        FocusAndSelect(lot->xjuso3);
        return false;
    }
    if (IsNotNumber(lot->xjuso4->text())) {
        dialogs().Message(kMsgSubNotNumber);
        FocusAndSelect(lot->xjuso4);
        return false;
    }
    return true;
}

} // namespace

void TBookSelect::SuiArrowButton1Click()
{
    if (!ArrowChecks(slot))
        return;
    int f1 = 0, f2 = 0;
    // true asks for the neighbour before the entered lot; when one is found, the fields take its
    // numbers and the search runs again, otherwise the fields stay unchanged.
    if (FindNeighbourBookLot(module->TempQuery, lotTable(), GetRidongCode(slot->TownText(), slot->VillageText()),
                             slot->san->isChecked() ? 1 : 0, slot->xjuso3->text().toInt(), slot->xjuso4->text().toInt(),
                             true, f1, f2)) {
        slot->xjuso3->setText(QString::number(f1));
        slot->xjuso4->setText(QString::number(f2));
        suiButton18Click();
    }
}

void TBookSelect::SuiArrowButton2Click()
{
    if (!ArrowChecks(slot))
        return;
    int f1 = 0, f2 = 0;
    // false asks for the neighbour after the entered lot, with the same handling as the up arrow.
    if (FindNeighbourBookLot(module->TempQuery, lotTable(), GetRidongCode(slot->TownText(), slot->VillageText()),
                             slot->san->isChecked() ? 1 : 0, slot->xjuso3->text().toInt(), slot->xjuso4->text().toInt(),
                             false, f1, f2)) {
        slot->xjuso3->setText(QString::number(f1));
        slot->xjuso4->setText(QString::number(f2));
        suiButton18Click();
    }
}

// ---- book and page lists ------------------------------------------------------------------

void TBookSelect::ClearBookView()
{
    // Every list flag is lowered and every row index reset to 1, so no click acts on a list that
    // is gone.
    ImgView->FPanMode = true;
    FBooksListed = false;
    FPagesListed = false;
    FBook = 0;
    FPageChosen = false;
    FMatchesListed = false;
    FPages.clear();
    ImgView->ClearImage();
    xgrid->ClearRows();
    fgrid->ClearRows();
    ogrid->ClearRows();
    ownPanel->setVisible(false);
    // Nothing of a book stays on screen once its lists are empty: not its counts, not its
    // fields (a book taken out must not seem to be there still).
    suiPanel6->setTitle(QStringLiteral("검색된 대장"));
    suiPanel7->setTitle(QStringLiteral("검색된 서류"));
    clearBookFields();
    FBookRow = FPageRow = FMatchRow = 1;
    SelBar->setValue(0);
    // suiPanel10 is unchecked only when it is checkable.
    if (suiPanel10->isCheckable())
        suiPanel10->setChecked(false);
    input->ClearInput();
}

void TBookSelect::clearBookFields()
{
    // Null checks are needed because each kind builds its own fields; text fields are emptied,
    // counts reset to "0" and the area to "0.0".
    for (QLineEdit* e : {s_sdate, s_kname, s_bname, s_zname, s_edate})
        if (e)
            e->clear();
    for (QLineEdit* e : {s_scode, s_jbct, s_jact, s_obct, s_oact})
        if (e)
            e->setText(QStringLiteral("0"));
    if (s_xarea)
        s_xarea->setText(QStringLiteral("0.0"));
}

void TBookSelect::xgridClick()
{
    // The book row must exist, hold a code in column 3, and come from a finished list.
    if (xgrid->DataRowCount() < 1 || FBookRow < 1 || FBookRow > xgrid->DataRowCount()
        || xgrid->Cell(3, FBookRow).isEmpty() || !FBooksListed)
        return;
    const int book = StrToInt(xgrid->Cell(3, FBookRow));
    const bool hourglass = kind_ == TBookKind::Tjb;
    if (hourglass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every exit, including an exception thrown by the
    // loading below.
    struct Restore {
        bool on;
        ~Restore() { if (on) QApplication::restoreOverrideCursor(); }
    } restore{hourglass};
    // Page state is cleared before loading, and FBook takes the new code even before LoadBook
    // reports success.
    FPagesListed = false;
    fgrid->ClearRows();
    FPages.clear();
    FPageRow = 1;
    FPageChosen = false;
    FBook = book;
    TBookRow row;
    if (LoadBook(kind_, module->TempQuery, book, row)) {
        f_regcode->setEditText(QString::number(book));
        s_sdate->setText(row.sdate);
        if (s_kname)
            s_kname->setText(row.kname);
        if (s_scode)
            s_scode->setText(QString::number(row.scode));
        if (s_bname)
            s_bname->setText(row.bname);
        if (kind_ == TBookKind::Hz) {
            const QString edate = FormatDate(row.edate);
            // An hz book with no finish date shows "0000-00-00".
            s_edate->setText(edate.isEmpty() ? QStringLiteral("0000-00-00") : edate);
            s_zname->setText(row.zname);
            s_xarea->setText(QString::number(row.xarea, 'f', 1));
            s_jbct->setText(QString::number(row.jbct));
            s_jact->setText(QString::number(row.jact));
            s_obct->setText(QString::number(row.obct));
            s_oact->setText(QString::number(row.oact));
        }
    }
    FPages = LoadBookPages(kind_, module->TempQuery, book);
    const int count = int(FPages.size());
    int firstWaiting = 0;
    // The first waiting page is remembered so it can be selected, but not after a lot search,
    // where fillMatches does the selecting.
    const bool remember = kind_ == TBookKind::Bb || f_sel->currentIndex() != lotTab();
    for (int i = 0; i < count; ++i) {
        const TBookPage& p = FPages[size_t(i)];
        const int r = fgrid->AddRow(PageCells(kind_, p));
        fgrid->SetRowColor(r, ResultRowColor());
        if (remember && !firstWaiting && p.kind == KindWaiting)
            firstWaiting = r;
        // For tjb the progress bar is not moved while pages are listed.
        if (!hourglass)
            SelBar->setValue((i + 1) * 100 / count);
    }
    FPagesListed = true;
    // An hz book with no waiting page selects its first page.
    if (kind_ == TBookKind::Hz && !firstWaiting && count > 0)
        firstWaiting = 1;
    if (f_sel->currentIndex() == lotTab()) {
        fillMatches();
    } else if (firstWaiting) {
        // If the target row is already current, another row is selected first so that selecting
        // the target is a change.
        if (firstWaiting == fgrid->Row())
            fgrid->SetRow(fgrid->RowCount() - 1);
        fgrid->SetRow(firstWaiting);
    }
    suiPanel7->setTitle(QStringLiteral("검색된 서류 : %1건").arg(fgrid->DataRowCount()));
    ImgView->ImgViewClick();
}

const TBookPage* TBookSelect::CurrentPage() const
{
    // FPages index FPageRow-1 matches grid row FPageRow; null is returned while the list is being
    // built or the row is out of range.
    if (!FPagesListed || FPageRow < 1 || FPageRow > int(FPages.size()))
        return nullptr;
    return &FPages[size_t(FPageRow - 1)];
}

QString TBookSelect::CurrentKindName() const
{
    // The kind name comes from the grid cell of the kind column, empty outside the data rows.
    return FPageRow >= 1 && FPageRow <= fgrid->DataRowCount() ? fgrid->Cell(KindColumn(kind_), FPageRow) : QString();
}

void TBookSelect::showPagePicture(const TBookPage& page, const QString& kindName)
{
    // Drawing kinds chosen by name are converted for display: 지적측량성과도 and 기타도면 for idn, 기타도면 for
    // bb.
    const bool convert = (kind_ == TBookKind::Idn && (kindName == QStringLiteral("지적측량성과도") || kindName == QStringLiteral("기타도면")))
        || (kind_ == TBookKind::Bb && kindName == QStringLiteral("기타도면"));
    try {
        const QString file = page.StoredFile(FSavedir);
        if (convert) {
            // The wait picture, when there is one, is loaded and painted first so it is on screen
            // while the conversion runs.
            ImgView->TryLoadImage(ImgView->WaitPictureFile().isEmpty() ? QString() : NativePath(ImgView->WaitPictureFile()),
                                  TWaitRule::Never, ImgView->Config().Item100, nullptr);
            ImgView->viewport()->repaint();
            QImage shown;
            ConvertDrawingForDisplay(file, main ? main->FAppDir : QString(), &shown);
            const int zoom = kind_ == TBookKind::Bb ? ImgView->Config().Item100 : IdnScale();
            // The display copy as decoded for it (the same picture "Lib\TifTem.jpg" holds).
            ImgView->SetBitmap(std::move(shown));
            ImgView->SetZoomItem(zoom);
        } else {
            // tjb pages never wait, while the other kinds wait when the file is over 1 MiB; hz
            // zooms by the card scale (5 with main null) and the rest by IdnScale.
            const TWaitRule wait = kind_ == TBookKind::Tjb ? TWaitRule::Never : TWaitRule::Over1MiB;
            const int zoom = kind_ == TBookKind::Hz ? (main ? main->FCardScale : 5) : IdnScale();
            ImgView->LoadImage(file, wait, zoom);
        }
    } catch (...) {
        // Never the previous page's picture as this page, whether this page's place was refused
        // or its file could not be read.
        ImgView->ClearImage();
        // The error is passed on to the caller after the image is cleared.
        throw;
    }
    // idn and tjb pages open centred on the top middle of the image.
    if (kind_ == TBookKind::Idn || kind_ == TBookKind::Tjb)
        ImgView->CenterOnImagePoint(ImgView->ImageSize().width() / 2, 1);
}

void TBookSelect::fgridClick()
{
    const TBookPage* page = CurrentPage();
    if (!page || page->path.isEmpty() || page->name.isEmpty())
        return;
    // A copy, so the page handed to PageShown stays valid even if FPages changes during the calls
    // before it.
    const TBookPage shown = *page;
    FPageChosen = true;
    input->ClearInput();
    showPagePicture(shown, CurrentKindName());
    // hz stays on whichever tab is open.
    if (kind_ != TBookKind::Hz)
        ShowInputPage();
    input->PageShown(shown);
}

// After xgridClick rebuilds the page list, pageNumber, when positive, is selected again by its 순번;
// if FBook is no longer listed, FBookRow keeps its last value.
void TBookSelect::ReloadBook(int pageNumber)
{
    // The book row of the opened book, wherever the book list's selection went meanwhile.
    for (int r = 1; r <= xgrid->DataRowCount(); ++r)
        if (xgrid->Cell(3, r).toInt() == FBook)
            FBookRow = r;
    xgridClick();
    if (pageNumber > 0)
        SelectPageNumber(pageNumber);
}

void TBookSelect::SelectPageNumber(int pageNumber)
{
    // Pages are matched by column 0, the 순번; when no page has the number nothing changes.
    for (int r = 1; r <= fgrid->DataRowCount(); ++r) {
        if (fgrid->Cell(0, r).toInt() == pageNumber) {
            // Another row is selected first when r is already current, so selecting r is a change.
            if (fgrid->Row() == r)
                fgrid->SetRow(fgrid->RowCount() - 1);
            fgrid->SetRow(r);
            return;
        }
    }
}

// ---- side list of matching pages ------------------------------------------------------------

void TBookSelect::fillMatches()
{
    // Reads the numbers of this book's pages that carry the searched lot, ordered by fcode.
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from %1 ").arg(lotTable()));
    q.AddLine(QStringLiteral(" where xcode = :aa and zipcode = :bb and "));
    q.AddLine(QStringLiteral(" san = :cc and juso1 = :dd and juso2 = :ee "));
    q.AddLine(QStringLiteral(" order by fcode"));
    q.Param(QStringLiteral("aa"), FBook);
    q.Param(QStringLiteral("bb"), GetRidongCode(slot->TownText(), slot->VillageText()));
    q.Param(QStringLiteral("cc"), slot->san->isChecked() ? 1 : 0);
    q.Param(QStringLiteral("dd"), slot->xjuso3->text().toInt());
    q.Param(QStringLiteral("ee"), slot->xjuso4->text().toInt());
    q.Open();
    // The list is this book's alone: with no match it is empty, never the last book's pages.
    FMatchesListed = false;
    ogrid->ClearRows();
    FMatchRow = 1;
    for (; !q.Eof(); q.Next()) {
        const int r = ogrid->AddRow({QString::number(q.AsInteger(QStringLiteral("fcode")))});
        ogrid->SetRowColor(r, ResultRowColor());
    }
    q.Close();
    // With several matches the last is selected.
    if (ogrid->DataRowCount() > 1)
        ogrid->SetRow(ogrid->DataRowCount());
    FMatchesListed = true;
    ownPanel->setVisible(ogrid->RowCount() >= 4);
    if (ogrid->DataRowCount() == 1) {
        // Row 2 first, so selecting the only match, row 1, is a change.
        ogrid->SetRow(2);
        ogrid->SetRow(1);
    }
}

void TBookSelect::ogridClick()
{
    if (!FMatchesListed || FMatchRow < 1 || FMatchRow > ogrid->DataRowCount() || ogrid->Cell(0, FMatchRow).isEmpty())
        return;
    // A match selects the page with that number in the page list.
    SelectPageNumber(ogrid->Cell(0, FMatchRow).toInt());
}

void TBookSelect::f_selTabActive()
{
    // The match list shows only on the lot tab with at least two matches.
    ownPanel->setVisible(f_sel->currentIndex() == lotTab() && ogrid->DataRowCount() >= 2);
}

} // namespace rz
