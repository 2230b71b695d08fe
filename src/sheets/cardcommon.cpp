#include "sheets/cardcommon.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>

#include "app/core/module.h"
#include "common/c8lib.h"
#include "platform/errors.h"
#include "platform/grid.h"
#include "sheets/cardfile.h"
#include "viewer/documentviewer.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace rz {

namespace {

const QString kMainNotNumber = QStringLiteral("본번이 숫자가 아닙니다! 확인하십시오.");
const QString kSubNotNumber = QStringLiteral("부번이 숫자가 아닙니다! 확인하십시오.");

// Building-name rules of a classification; the texts differ between 등록 and 수정.
TCardCheck CheckBuilding(const TCardEntry& e, const QString& notBuilding, const QString& needName)
{
    const TJuso3Rule rule = CardJuso3Rule(e.name3);
    if (rule == TJuso3Rule::MustBeEmpty && !e.juso3.isEmpty())
        return {notBuilding, TCardField::Building};
    if (rule == TJuso3Rule::Required && e.juso3.isEmpty())
        return {needName, TCardField::Building};
    return {};
}

TCardCheck CheckDigits(const QString& juso1, const QString& juso2)
{
    if (IsNotNumber(juso1))
        return {kMainNotNumber, TCardField::MainNumber};
    if (IsNotNumber(juso2))
        return {kSubNotNumber, TCardField::SubNumber};
    return {};
}

class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, QWidget* next, bool swallowOthers, std::function<void()> onEnter)
        : QObject(parent), next_(next), swallow_(swallowOthers), onEnter_(std::move(onEnter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            Guard([this] {
                if (next_)
                    FocusAndSelect(next_);
                if (onEnter_)
                    onEnter_();
            });
            return true;
        }
        if (swallow_) {
            // Function keys and Tab stay the window's; typing does not change the list.
            const int k = ke->key();
            if ((k >= Qt::Key_F1 && k <= Qt::Key_F35) || k == Qt::Key_Tab || k == Qt::Key_Backtab)
                return false;
            return true;
        }
        return false;
    }

private:
    QWidget* next_;
    bool swallow_;
    std::function<void()> onEnter_;
};

} // namespace

TCardCheck CheckCardAddition(bool scanPicked, const TCardEntry& e, const QString& source,
                             const QStringList& listedSources)
{
    if (!scanPicked)
        return {QStringLiteral("등록할 서류를 선택하십시오!"), TCardField::FileList};
    if (e.village.isEmpty() || e.juso1.isEmpty())
        return {QStringLiteral("등록할 주소를 입력하십시오!"), TCardField::Town};
    TCardCheck c = CheckBuilding(e, QStringLiteral("집합건물 등록이 아닙니다! 확인하십시오."),
                                 QStringLiteral("집합건물 등록입니다! 건물명을 입력하십시오."));
    if (!c.Ok())
        return c;
    if (listedSources.contains(source))
        return {QStringLiteral("이미 추가된 파일 중복입니다! 확인하십시오."), TCardField::MainNumber};
    return CheckDigits(e.juso1, e.juso2);
}

TCardCheck CheckCardEdit(const TCardEntry& e)
{
    if (e.village.isEmpty() || e.name3.isEmpty() || e.juso1.isEmpty())
        return {QStringLiteral("수정할 항목을 입력하십시오!"), TCardField::Town};
    TCardCheck c = CheckBuilding(e, QStringLiteral("집합건물 수정이 아닙니다! 확인하십시오."),
                                 QStringLiteral("집합건물 수정입니다! 건물명을 입력하십시오."));
    if (!c.Ok())
        return c;
    return CheckDigits(e.juso1, e.juso2);
}

TCardCheck CheckCardSearch(const QString& village, const QString& juso1, const QString& juso2,
                           bool needMainNumber)
{
    if (village.isEmpty() || (needMainNumber && juso1.isEmpty()))
        return {QStringLiteral("주소를 선택하십시오!"), TCardField::Town};
    return CheckDigits(juso1, juso2);
}

QStringList LoadGubun1Names()
{
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from c_gubun1 order by code1"));
    q.Open();
    QStringList names;
    for (; !q.Eof(); q.Next())
        names << q.AsString(QStringLiteral("name1"));
    return names;
}

QStringList LoadGubun2Names(const QString& name1)
{
    const int code1 = GetGubun1Code(name1);
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from c_gubun2 "));
    q.AddLine(QStringLiteral(" where code1 = :aa order by code2"));
    q.Param(QStringLiteral("aa"), code1);
    q.Open();
    QStringList names;
    for (; !q.Eof(); q.Next())
        names << q.AsString(QStringLiteral("name2"));
    return names;
}

QStringList LoadGubun3Names(const QString& name1, const QString& name2)
{
    const int code2 = GetGubun2Code(name1, name2);
    Query& q = module->TempQuery;
    q.Close();
    q.Clear();
    q.AddLine(QStringLiteral("select * from c_gubun3 "));
    q.AddLine(QStringLiteral(" where code2 = :aa order by code3"));
    q.Param(QStringLiteral("aa"), code2);
    q.Open();
    QStringList names;
    for (; !q.Eof(); q.Next())
        names << q.AsString(QStringLiteral("name3"));
    return names;
}

void SetListItems(QComboBox* box, const QStringList& items)
{
    const bool old = box->blockSignals(true);
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(items.isEmpty() ? -1 : 0);
    box->blockSignals(old);
}

bool SelectListText(QComboBox* box, const QString& text)
{
    const int i = box->findText(text, Qt::MatchExactly);
    const bool old = box->blockSignals(true);
    if (i >= 0)
        box->setCurrentIndex(i);
    box->blockSignals(old);
    return i >= 0;
}

void MakeEnterOnlyList(QComboBox* box, QWidget* next)
{
    box->installEventFilter(new EnterFilter(box, next, true, {}));
}

void MakeEnterMovesOn(QWidget* field, QWidget* next, std::function<void()> onEnter)
{
    field->installEventFilter(new EnterFilter(field, next, false, std::move(onEnter)));
}

void ColourRow(StringGrid* grid, int row, const QColor& color)
{
    grid->SetRowColor(row, color);
}

void InstallFunctionKeys(QWidget* window, const std::function<bool(int key)>& handler)
{
    for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key) {
        auto* sc = new QShortcut(QKeySequence(key), window);
        sc->setContext(Qt::WindowShortcut);
        QObject::connect(sc, &QShortcut::activated, window, [handler, key] {
            Guard([&] { handler(key); });
        });
    }
}

void FocusAndSelect(QWidget* w)
{
    if (!w)
        return;
    w->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->selectAll();
    else if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit())
        c->lineEdit()->selectAll();
}

QWidget* BuildRegisterViewerPanel(TDocumentViewer* view, QWidget* parent)
{
    auto* panel = new QGroupBox(QStringLiteral("이미지 뷰어"), parent);
    panel->setObjectName(QStringLiteral("suiPanel1"));
    auto* v = new QVBoxLayout(panel);
    v->addWidget(view, 1);
    auto* strip = new QWidget(panel);
    strip->setObjectName(QStringLiteral("Panel4"));
    auto* h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(view->ScaleCombo());
    if (view->ImageInterpolate()) {
        view->ImageInterpolate()->setText(QStringLiteral("화면보정"));
        h->addWidget(view->ImageInterpolate());
    }
    auto button = [&](const char* name, const QString& caption, const QString& hint,
                      std::function<void()> fn) {
        auto* b = new QPushButton(caption, strip);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        QObject::connect(b, &QPushButton::clicked, b, [fn] { Guard(fn); });
        h->addWidget(b);
        return b;
    };
    button("suiButton8", QStringLiteral("90˚"), QStringLiteral("90도 회전"), [view] { view->Rotate90Click(); });
    button("suiButton9", QStringLiteral("180˚"), QStringLiteral("180도 회전"), [view] { view->Rotate180Click(); });
    button("suiButton6", QStringLiteral("돋보기"), QStringLiteral("돋보기 활성화"), [view] { view->ShowMagnifier(); });
    button("suiButton5", QStringLiteral("취소"), QStringLiteral("활성화 된 기능 취소"), [view] { view->CancelTool(); });
    if (view->MagnMagnification())
        h->addWidget(view->MagnMagnification());
    h->addStretch(1);
    v->addWidget(strip);
    return panel;
}

} // namespace rz
