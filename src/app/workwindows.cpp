/*
 * Maps a working window's class name to a new window: a factory registered in the window registry
 * is used first, and otherwise a catalogue entry yields a placeholder that shows the entry's
 * caption with a close button. The catalogue is a fixed static list of class name, global name and
 * caption triples, and lookups walk it in order. Each placeholder is created under its own slot in
 * a map of globals keyed by class name, and PlaceholderInstance reads that slot back.
 * RegisterShellWindows must run before CreateWorkWindow for Tconfig or Tmember to get their real
 * windows instead of placeholders.
 */
#include "app/workwindows.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

#include "app/configu.h"
#include "core/windowregistry.h"
#include "app/memberu.h"

namespace rz {

const QList<WorkWindowInfo>& WorkWindowCatalogue()
{
    // Built once on the first call; the returned reference, and pointers into the list, stay valid
    // for the program's life, which FindWorkWindow relies on when it hands out addresses of
    // entries.
    static const QList<WorkWindowInfo> list = {
        {"Ttotal_view2", "total_view2", QStringLiteral("지적 통합 검색")},
        {"Tcard_view", "card_view", QStringLiteral("토지대장 조회")},
        {"Tidn_view", "idn_view", QStringLiteral("이동결의서 조회")},
        {"Thz_view", "hz_view", QStringLiteral("환지계획서 조회")},
        {"Tbb_view", "bb_view", QStringLiteral("비법인등록대장 조회")},
        {"Ttjb_view", "tjb_view", QStringLiteral("특별조치법보증서류 조회")},
        {"Tck_view", "ck_view", QStringLiteral("측량결과도 조회")},
        {"Tzi_view", "zi_view", QStringLiteral("지적(임야)도 조회")},
        {"Twd_view", "wd_view", QStringLiteral("세부측량원도 조회")},
        {"TCADView", "CADView", QStringLiteral("Revuvez®")},
        {"Tcard_insert", "card_insert", QStringLiteral("토지대장 등록")},
        {"Tidn_insert", "idn_insert", QStringLiteral("이동결의서 등록 및 대기")},
        {"Thz_insert", "hz_insert", QStringLiteral("환지계획서 등록 및 대기")},
        {"Tbb_insert", "bb_insert", QStringLiteral("비법인등록대장 등록 및 대기")},
        {"Ttjb_insert", "tjb_insert", QStringLiteral("특별조치법보증서류 등록 및 대기")},
        {"Tck_insert", "ck_insert", QStringLiteral("측량결과도 등록")},
        {"Tzi_insert", "zi_insert", QStringLiteral("지적(임야)도 등록")},
        {"Twd_insert", "wd_insert", QStringLiteral("세부측량원도 등록")},
        {"Tcard_select", "card_select", QStringLiteral("토지대장 수정")},
        {"Tidn_select", "idn_select", QStringLiteral("이동결의서 입력 및 수정")},
        {"Thz_select", "hz_select", QStringLiteral("환지계획서 입력 및 수정")},
        {"Tbb_select", "bb_select", QStringLiteral("비법인등록대장 입력 및 수정")},
        {"Ttjb_select", "tjb_select", QStringLiteral("특별조치법보증서류 입력 및 수정")},
        {"Tck_select", "ck_select", QStringLiteral("측량결과도 수정")},
        {"Tzi_select", "zi_select", QStringLiteral("지적(임야)도 수정")},
        {"Twd_select", "wd_select", QStringLiteral("세부측량원도 수정")},
        {"Tfcheck", "fcheck", QStringLiteral("파일 분석")},
        {"Ttjb_kind", "tjb_kind", QStringLiteral("전산화문서 종류 관리")},
        {"Tmember", "member", QStringLiteral("사용자 관리")},
        {"Tinslist", "inslist", QStringLiteral("작업자 등록 현황 조회")},
        {"Tconfig", "config", QStringLiteral("환경설정")},
    };
    return list;
}

const WorkWindowInfo* FindWorkWindow(const QString& className)
{
    // Linear walk in catalogue order; the first matching class name wins, and a name that is not
    // listed yields nullptr.
    for (const WorkWindowInfo& w : WorkWindowCatalogue())
        if (w.className == className)
            return &w;
    return nullptr;
}

namespace {
// Globals of the placeholders; std::map keeps each slot's address for the window's life.
std::map<QString, QWidget*>& placeholderGlobals()
{
    static std::map<QString, QWidget*> globals;
    return globals;
}
} // namespace

QWidget* PlaceholderInstance(const QString& className)
{
    // Uses find rather than operator[], so asking about a class that was never opened adds no
    // entry and simply returns nullptr.
    const auto it = placeholderGlobals().find(className);
    return it == placeholderGlobals().end() ? nullptr : it->second;
}

TPlaceholderWindow::TPlaceholderWindow(const WorkWindowInfo& info, QWidget** slot)
    : TWorkWindow(slot)
{
    // The object name is the catalogue class name, e.g. "Tcard_view", so the placeholder answers
    // to the same name as the window it stands for.
    setObjectName(info.className);
    setWindowTitle(info.caption);
    auto* lay = new QVBoxLayout(this);
    auto* label = new QLabel(info.caption, this);
    label->setAlignment(Qt::AlignCenter);
    lay->addWidget(label);
    // A close button of its own, so the window can be closed where no window manager gives one.
    auto* close = new QPushButton(QStringLiteral("닫기"), this);
    close->setObjectName(QStringLiteral("suiButton1"));
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    lay->addWidget(close, 0, Qt::AlignRight);
    resize(480, 320);
}

QWidget* CreateWorkWindow(const QString& className)
{
    // A registered factory wins over the placeholder, so Tconfig and Tmember get their real
    // windows once RegisterShellWindows has run.
    if (WindowFactory factory = FindWindowFactory(className))
        return factory();
    const WorkWindowInfo* info = FindWorkWindow(className);
    // A name that is neither registered nor catalogued creates nothing.
    if (!info)
        return nullptr;
    // operator[] inserts a null slot the first time a class is opened; CreateUnderGlobal hands
    // that slot's address to the new window and then stores the window in it.
    return CreateUnderGlobal<TPlaceholderWindow>(placeholderGlobals()[className], *info);
}

void RegisterShellWindows()
{
    // Each factory stores its window in the shell global of the matching name, config and member.
    RegisterWindow(QStringLiteral("Tconfig"), [] { return CreateUnderGlobal<Tconfig>(config); });
    RegisterWindow(QStringLiteral("Tmember"), [] { return CreateUnderGlobal<Tmember>(member); });
}

} // namespace rz
