/*
 * Builds the worker registration window: a query panel (document kind, worker, a date range with a
 * pop-up calendar), read-only rate fields, a result grid with three sum labels, an export button
 * and a close button. FormCreate fills the dates and the worker list once the widgets exist. The
 * run button checks the range, reads the registrations through ReadRegistrations, turns them into
 * day rows with BuildWorkReport using the window's rates member, and writes the grid and labels.
 * Both date fields share one calendar, and calendarField_ records which field it writes back to.
 * Each signal handler is called through Guard.
 */
#include "stats/inslist.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/c8lib.h"
#include "common/gridexport.h"
#include "common/maskedit.h"
#include "core/mainstate.h"
#include "core/module.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/grid.h"

namespace rz {

// The constructor passes this global's address to the TWorkWindow base and then points it at the
// new window.
QWidget* inslist = nullptr;

namespace {

// A combo box whose typed keys are discarded (the list is picked, never typed).
QComboBox* PickList(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(false);
    return box;
}

// A read-only, right-aligned, fixed-width field that shows one rate; hint becomes the tooltip and
// is empty when not given.
QLineEdit* Rate(QWidget* parent, const char* name, const QString& value, const QString& hint = QString())
{
    auto* e = new QLineEdit(value, parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(56);
    e->setToolTip(hint);
    return e;
}

QLineEdit* DateField(QWidget* parent, const char* name, const QString& hint)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // The mask admits digits only in the YYYY-MM-DD slots, and the ten-character limit matches
    // that form, which DateToYmd later parses.
    SetEditMask(e, QStringLiteral("9999-99-99;_"));
    e->setMaxLength(10);
    e->setToolTip(hint);
    e->setFixedWidth(96);
    return e;
}

} // namespace

// The base receives the address of the global inslist; the first line of the body stores this
// window in it.
Tinslist::Tinslist(QWidget* parent) : TWorkWindow(&inslist, parent)
{
    inslist = this;
    setObjectName(QStringLiteral("inslist"));
    setWindowTitle(QStringLiteral("작업자 등록 현황 조회"));
    helpTopic = QStringLiteral("4_3_h.htm");

    auto* query = new QGroupBox(QStringLiteral("등록 현황 조회"), this);
    auto* ql = new QGridLayout(query);
    xlist = PickList(query, "xlist");
    xlist->addItems(WorkKindItems());
    gubun = PickList(query, "gubun");
    m1_dt = DateField(query, "m1_dt", QStringLiteral("시작 접수일자"));
    m2_dt = DateField(query, "m2_dt", QStringLiteral("끝 접수일자"));
    suiButton15 = new QPushButton(QStringLiteral("…"), query);
    suiButton15->setObjectName(QStringLiteral("suiButton15"));
    suiButton16 = new QPushButton(QStringLiteral("…"), query);
    suiButton16->setObjectName(QStringLiteral("suiButton16"));
    // Both '…' buttons open the same Calendar1, each for its own date field (see showCalendar).
    for (QPushButton* b : {suiButton15, suiButton16})
        b->setFixedWidth(28);
    suiButton18 = new QPushButton(QStringLiteral("산출"), query);
    suiButton18->setObjectName(QStringLiteral("suiButton18"));
    ql->addWidget(new QLabel(QStringLiteral("조회 대상 :"), query), 0, 0);
    ql->addWidget(xlist, 0, 1, 1, 3);
    ql->addWidget(new QLabel(QStringLiteral("등록자 :"), query), 1, 0);
    ql->addWidget(gubun, 1, 1, 1, 3);
    ql->addWidget(new QLabel(QStringLiteral("시작 등록일자 :"), query), 2, 0);
    ql->addWidget(m1_dt, 2, 1);
    ql->addWidget(suiButton15, 2, 2);
    ql->addWidget(new QLabel(QStringLiteral("끝 등록일자 :"), query), 3, 0);
    ql->addWidget(m2_dt, 3, 1);
    ql->addWidget(suiButton16, 3, 2);
    ql->addWidget(suiButton18, 4, 0, 1, 4);
    Calendar1 = new QCalendarWidget(this);
    Calendar1->setObjectName(QStringLiteral("Calendar1"));
    // As a popup window the calendar closes on any click outside it. The custom context menu
    // policy turns a right click into customContextMenuRequested, which Calendar1ContextPopup uses
    // to copy the picked date.
    Calendar1->setWindowFlags(Qt::Popup);
    Calendar1->setContextMenuPolicy(Qt::CustomContextMenu);
    Calendar1->hide();

    // The rates: fixed, shown for reading.
    auto* cond = new QGroupBox(QStringLiteral("산출 조건 (2014년 적용 기준)"), this);
    auto* cl = new QGridLayout(cond);
    f_pri = Rate(cond, "f_pri", QString::number(rates.pri), QStringLiteral("시간당 최저임금"));
    f_si = Rate(cond, "f_si", QString::number(rates.si));
    // mun() is pri * si, so with the default rates this field shows 5210 * 8 = 41680.
    f_mun = Rate(cond, "f_mun", QString::number(rates.mun()));
    // Puts label, field and unit text in columns 0 to 2 of row r; the new labels get their parent
    // when the layout's group box takes them.
    const auto row = [](QGridLayout* l, int r, const QString& label, QLineEdit* e, const QString& unit) {
        l->addWidget(new QLabel(label), r, 0);
        l->addWidget(e, r, 1);
        l->addWidget(new QLabel(unit), r, 2);
    };
    row(cl, 0, QStringLiteral("최저시급 :"), f_pri, QStringLiteral("원"));
    row(cl, 1, QStringLiteral("기준시간 :"), f_si, QStringLiteral("시"));
    row(cl, 2, QStringLiteral("최저임금 :"), f_mun, QStringLiteral("원"));
    // One group box per document kind: its page rate on row 0 and its lot or entry rate on row 1,
    // neither with a unit.
    const auto kindPanel = [&](const QString& title, QLineEdit* a, QLineEdit* b, const QString& second) {
        auto* g = new QGroupBox(title, this);
        auto* l = new QGridLayout(g);
        row(l, 0, QStringLiteral("면당금액 :"), a, QString());
        row(l, 1, second, b, QString());
        return g;
    };
    // Created with the window as parent; kindPanel's layouts then move each pair into its group
    // box.
    f_idnmsu = Rate(this, "f_idnmsu", QString::number(rates.idnMsu), QStringLiteral("1파일 등록당 금액"));
    f_idnpsu = Rate(this, "f_idnpsu", QString::number(rates.idnPsu), QStringLiteral("하루 평균 필지 입력량"));
    f_ckmsu = Rate(this, "f_ckmsu", QString::number(rates.ckMsu));
    f_ckpsu = Rate(this, "f_ckpsu", QString::number(rates.ckPsu));
    f_zimsu = Rate(this, "f_zimsu", QString::number(rates.ziMsu));
    // ziPsu and bbPsu are doubles and are shown with two decimals, e.g. 25 as "25.00".
    f_zipsu = Rate(this, "f_zipsu", QString::number(rates.ziPsu, 'f', 2));
    f_bbmsu = Rate(this, "f_bbmsu", QString::number(rates.bbMsu));
    f_bbpsu = Rate(this, "f_bbpsu", QString::number(rates.bbPsu, 'f', 2));
    QGroupBox* pIdn = kindPanel(QStringLiteral("이동결의서,환지계획서"), f_idnmsu, f_idnpsu, QStringLiteral("필지금액 :"));
    QGroupBox* pCk = kindPanel(QStringLiteral("측량결과도"), f_ckmsu, f_ckpsu, QStringLiteral("필지금액 :"));
    QGroupBox* pZi = kindPanel(QStringLiteral("지적(임야)도"), f_zimsu, f_zipsu, QStringLiteral("필지금액 :"));
    QGroupBox* pBb = kindPanel(QStringLiteral("비법인등록대장"), f_bbmsu, f_bbpsu, QStringLiteral("결의금액 :"));

    ingbar = new QProgressBar(this);
    ingbar->setObjectName(QStringLiteral("ingbar"));
    // The run sets only 0 before building the report and 100 after filling the grid.
    ingbar->setRange(0, 100);
    ingbar->setValue(0);

    auto* gridPanel = new QGroupBox(QStringLiteral("분석된 등록 현황"), this);
    auto* gl = new QVBoxLayout(gridPanel);
    ygrid = new StringGrid(gridPanel);
    ygrid->setObjectName(QStringLiteral("ygrid"));
    // Eight columns in the order TWorkRow::Cells returns them: worker, day, time span, pages,
    // lots, page amount, lot amount, total.
    ygrid->SetColCount(8);
    ygrid->ClearRows();
    ygrid->SetHeaders({QStringLiteral("등록자"), QStringLiteral("등록일자"), QStringLiteral("등록시간"),
                       QStringLiteral("면(합계)"), QStringLiteral("필지(합계)"), QStringLiteral("면금액"),
                       QStringLiteral("필지금액"), QStringLiteral("합계금액")});
    // Minimum widths per column; each one grows when the header text plus 16 pixels of margin
    // needs more.
    const int widths[8] = {93, 85, 155, 60, 60, 80, 80, 86};
    for (int c = 0; c < 8; ++c) {
        // At least as wide as the header in this font.
        ygrid->SetColWidth(c, std::max(widths[c], ygrid->fontMetrics().horizontalAdvance(ygrid->Cell(c, 0)) + 16));
        // Worker, day and time are centred; the five numbers are right-aligned.
        ygrid->SetColAlignment(c, c < 3 ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter));
    }
    ygrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    gl->addWidget(ygrid, 1);
    auto* sums = new QGridLayout;
    // These start at zero; a run rewrites totdt and totval, and deval only for the kinds with a
    // minimum wage.
    totdt = new QLabel(QStringLiteral("0 일"), gridPanel);
    deval = new QLabel(QStringLiteral("0 원"), gridPanel);
    totval = new QLabel(QStringLiteral("0 원"), gridPanel);
    totdt->setObjectName(QStringLiteral("totdt"));
    deval->setObjectName(QStringLiteral("deval"));
    totval->setObjectName(QStringLiteral("totval"));
    const QString labels[3] = {QStringLiteral("조회일자별 근무 일자 :"), QStringLiteral("조회일자별 최저 임금 :"),
                               QStringLiteral("조회일자별 예상 임금 :")};
    QLabel* values[3] = {totdt, deval, totval};
    for (int i = 0; i < 3; ++i) {
        sums->addWidget(new QLabel(labels[i], gridPanel), i, 0);
        values[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values[i]->setMinimumWidth(140);
        sums->addWidget(values[i], i, 1);
    }
    // The empty stretching third column keeps labels and values packed to the left.
    sums->setColumnStretch(2, 1);
    gl->addLayout(sums);

    auto* exportPanel = new QGroupBox(QStringLiteral("내보내기"), this);
    auto* el = new QHBoxLayout(exportPanel);
    suiButton1 = new QPushButton(QStringLiteral("엑셀"), exportPanel);
    suiButton1->setObjectName(QStringLiteral("suiButton1"));
    el->addWidget(suiButton1);
    suiButton4 = new QPushButton(QStringLiteral("닫기"), this);
    suiButton4->setObjectName(QStringLiteral("suiButton4"));
    suiButton4->setToolTip(QStringLiteral("종료"));

    // Two columns of rate panels keep the window within a 768-pixel screen.
    auto* rates = new QGridLayout;
    rates->addWidget(pIdn, 0, 0);
    rates->addWidget(pCk, 0, 1);
    rates->addWidget(pZi, 1, 0);
    rates->addWidget(pBb, 1, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(query);
    left->addWidget(cond);
    left->addLayout(rates);
    left->addWidget(exportPanel);
    left->addStretch(1);
    left->addWidget(suiButton4);
    auto* right = new QVBoxLayout;
    right->addWidget(gridPanel, 1);
    right->addWidget(ingbar);
    auto* lay = new QHBoxLayout(this);
    lay->addLayout(left);
    // The left column keeps its natural width; the right column, with the grid, takes all extra
    // width.
    lay->addLayout(right, 1);

    // Each handler runs through Guard, so each click goes through the same handling for what the
    // handler raises.
    connect(suiButton18, &QPushButton::clicked, this, [this] { Guard([this] { suiButton18Click(); }); });
    connect(suiButton15, &QPushButton::clicked, this, [this] { Guard([this] { suiButton15Click(); }); });
    connect(suiButton16, &QPushButton::clicked, this, [this] { Guard([this] { suiButton16Click(); }); });
    connect(Calendar1, &QWidget::customContextMenuRequested, this,
            [this] { Guard([this] { Calendar1ContextPopup(); }); });
    connect(suiButton1, &QPushButton::clicked, this, [this] { Guard([this] { suiButton1Click(); }); });
    connect(suiButton4, &QPushButton::clicked, this, [this] { Guard([this] { suiButton4Click(); }); });
    resize(1120, 700);
    // Runs last because it writes into m1_dt, m2_dt and gubun, which must already exist.
    Guard([this] { FormCreate(); });
}

void Tinslist::FormCreate()
{
    const QDate today = Now().date();
    // The range starts on the first day of today's month and ends today, both as yyyy-MM-dd.
    m1_dt->setText(today.toString(QStringLiteral("yyyy-MM-")) + QStringLiteral("01"));
    m2_dt->setText(today.toString(QStringLiteral("yyyy-MM-dd")));
    // The workers: each name keeps its member code, which the run counts by.
    gubun->clear();
    // Other levels see only their own name, stored with FMemberCode as its item data; the chief
    // administrator gets every c_member row in xcode order with xcode as data.
    if (main->FUserLevel != ulChiefAdmin) {
        gubun->addItem(GetMemberName(main->FUserId), main->FMemberCode);
    } else {
        Query& q = module->TempQuery;
        // TempQuery is shared with ReadRegistrations, so it is closed and emptied before the new
        // statement is added.
        q.Close();
        q.Clear();
        q.AddLine(QStringLiteral("select * from c_member order by xcode"));
        q.Open();
        for (; !q.Eof(); q.Next())
            gubun->addItem(q.AsString(QStringLiteral("xname")), q.AsInteger(QStringLiteral("xcode")));
        q.Close();
    }
    // Picks the first worker when there is one; with an empty list nothing is selected, and a
    // chief's run then reads currentData() as 0.
    gubun->setCurrentIndex(gubun->count() > 0 ? 0 : -1);
}

void Tinslist::showCalendar(QLineEdit* field)
{
    // Remembers the field that Calendar1ContextPopup writes the picked date into.
    calendarField_ = field;
    // The calendar allows dates up to 1825 days after today.
    Calendar1->setMaximumDate(Now().date().addDays(1825));
    const QDate d = QDate::fromString(field->text(), QStringLiteral("yyyy-MM-dd"));
    // An unset field ("0000-00-00") or text that does not parse as yyyy-MM-dd opens the calendar
    // on today.
    Calendar1->setSelectedDate(field->text() == QLatin1String("0000-00-00") || !d.isValid() ? Now().date() : d);
    // Places the popup just below the field's bottom-left corner, in screen coordinates.
    Calendar1->move(field->mapToGlobal(QPoint(0, field->height())));
    Calendar1->show();
}

void Tinslist::suiButton15Click()
{
    showCalendar(m1_dt);
}

void Tinslist::suiButton16Click()
{
    showCalendar(m2_dt);
}

void Tinslist::Calendar1ContextPopup()
{
    // With no field remembered the right click only hides the calendar.
    if (calendarField_)
        calendarField_->setText(Calendar1->selectedDate().toString(QStringLiteral("yyyy-MM-dd")));
    Calendar1->hide();
}

void Tinslist::suiButton18Click()
{
    // With both dates unset the run does nothing and shows no message.
    if (m1_dt->text() == QLatin1String("0000-00-00") && m2_dt->text() == QLatin1String("0000-00-00"))
        return;
    // DateToYmd raises Error for text that is no date, such as one field still at 0000-00-00,
    // which ends the run here. The YYYYMMDD integers compare in calendar order.
    const int from = DateToYmd(m1_dt->text());
    const int to = DateToYmd(m2_dt->text());
    // An end before the start shows the order message and selects the start date for correction.
    if (to < from) {
        dialogs().Message(kInslistOrderMessage);
        m1_dt->setFocus();
        m1_dt->selectAll();
        return;
    }
    const TWorkKind kind = WorkKindOf(xlist->currentText());
    // Hz (also the kind of any unknown item text) counts nothing, so the run ends without a
    // message.
    if (kind == TWorkKind::Hz)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Its destructor restores the cursor on every way out of this method, returns and exceptions
    // alike.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Level 0 picks any member; every other level counts only the login's own registrations.
    const bool chief = main->FUserLevel == ulChiefAdmin;
    const int member = chief ? gubun->currentData().toInt() : main->FMemberCode;
    // Comes back in day and time order, which BuildWorkReport needs to group rows by day.
    const std::vector<TRegistration> regs = ReadRegistrations(kind, member, from, to);
    // With no registrations the grid and labels keep the previous run's contents.
    if (regs.empty()) {
        dialogs().Message(kInslistNoDataMessage);
        return;
    }
    ingbar->setValue(0);
    // The name written into each day row: the picked worker for the chief, the login's own name
    // otherwise.
    const QString name = chief ? gubun->currentText() : GetMemberName(main->FUserId);
    const TWorkReport report = BuildWorkReport(kind, regs, name, rates);
    fillGrid(report);
    ingbar->setValue(100);
    totdt->setText(QString::number(report.dayCount) + QStringLiteral(" 일"));
    totval->setText(FormatWon(report.wage));
    // Only Idn and Bb have a minimum wage; for other kinds deval keeps whatever it showed before.
    if (report.hasMinimumWage)
        deval->setText(FormatWon(report.minimumWage));
}

void Tinslist::fillGrid(const TWorkReport& report)
{
    // Day rows first, then the total row, so the total always sits last.
    ygrid->ClearRows();
    for (const TWorkRow& row : report.days)
        ygrid->AddRow(row.Cells());
    QStringList total = report.total.Cells();
    // The total row leaves its day and time cells (columns 1 and 2) empty.
    total[1].clear();
    total[2].clear();
    // AddRow returns the new row's index, used to colour every cell of the total row red.
    const int r = ygrid->AddRow(total);
    for (int c = 0; c < ygrid->ColCount(); ++c)
        if (QTableWidgetItem* it = ygrid->item(r, c))
            it->setForeground(Qt::red);
}

void Tinslist::suiButton1Click()
{
    // Writes the grid as shown, total row included, to a spreadsheet.
    ExportGridToExcel(*ygrid);
}

void Tinslist::suiButton4Click()
{
    close();
}

} // namespace rz
