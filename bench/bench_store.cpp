// bench_store: what the image store's moves cost per stored file, on SQLite and (given a server)
// on PostgreSQL: a book of --pages pages registered (1,000 unless told), a page taken out, a card
// face registered, a map sheet of three files (front and two attachments) moved to a new year,
// and as the baseline the plain no-replace move of a scan into a store folder (no check of any
// root), the same number of files in the same run.
//
// Counted, each in a process of its own that runs the measured section --runs times (5 unless
// told; a sheet's move is measured for each of four sheets a run) and prints the median:
//   * system calls: every call of every thread of the process between two marks the measured
//     section makes (a write to descriptor -1), as `strace -f` logs them (a call interrupted by
//     another thread's one is counted once). Setup (scans made, rows written) lies outside the
//     marks. strace slows the process, not the count.
//   * instructions: user-space instructions of the measured section alone, from valgrind's
//     callgrind (collection switched on and off at the marks, one dump per run).
// The store root lies --depth levels below the temporary folder (0 unless told): a check that
// walks from "/" costs more the deeper the store.
// Usage: bench_store [--pg postgresql://user@host:port/maintenance-db] [--pages N] [--runs N]
//                    [--depth N] [--no-instructions] [--only book|takeout|cards|sheets] [--across DIR]
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define RZ_HAVE_CALLGRIND 1
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS
#define RZ_HAVE_CALLGRIND 0
#endif

#include "benchdb.h"
#include "books/bookfile.h"
#include "core/imagestore.h"
#include "core/module.h"
#include "core/settings.h"
#include "core/storeintent.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "sheets/cardfile.h"
#include "sheets/mapedit.h"
#include "sheets/mapfile.h"

namespace {

int pages = 1000;
int runs = 5;
int depth = 0;
// With --across DIR the scanning and restore folders lie under DIR (another file system than the
// store's, e.g. /dev/shm), as in the office's usual set-up: each move in or out is a copy.
QString across;
constexpr int kCards = 100;  // card faces registered per run
constexpr int kTakeOuts = 50; // pages taken out per run, one action each
constexpr int kSheets = 4;    // map sheets moved per run, each measured on its own

const char kBegin[] = "rz-bench-begin";
const char kEnd[] = "rz-bench-end";

// The marks of the measured section: a write to no descriptor, found in strace's log; and
// callgrind's collection switched on, then off and dumped (one dump per run).
void Begin()
{
    ::syscall(SYS_write, -1, kBegin, sizeof kBegin - 1);
    CALLGRIND_TOGGLE_COLLECT;
}

void End()
{
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS;
    ::syscall(SYS_write, -1, kEnd, sizeof kEnd - 1);
}

void MakeScan(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4096, 'x'));
}

// ---- the child: one scenario, --runs times ---------------------------------------------------

struct Place {
    QString store;  // native, ending with "/"
    QString scans;  // native, ending with "/"
    QString restore;
};

// The program's settings file: every kind's folders under a section of its own.
QString settingsFile;

// A fresh store, scanning and restore folder for one run, named in the settings as section's;
// every other kind has a store root of its own beside it, as in the program.
Place NewPlace(const QString& base, int run, const QString& section)
{
    QString root = base + QStringLiteral("/run%1").arg(run);
    for (int i = 0; i < depth; ++i)
        root += QStringLiteral("/d%1").arg(i);
    const QString away = across.isEmpty() ? root : across + QStringLiteral("/run%1").arg(run);
    Place p{root + QStringLiteral("/store/"), away + QStringLiteral("/scan/"), away + QStringLiteral("/restore/")};
    for (const QString& d : {p.store, p.scans, p.restore})
        QDir().mkpath(d);
    QByteArray ini = "[public]\nnet_drive=?:\n";
    for (const QString& kind : {rz::kKindCard, rz::kKindIdn, rz::kKindHz, rz::kKindCk, rz::kKindZi, rz::kKindWd,
                                rz::kKindBb, rz::kKindTjb}) {
        const bool own = kind == section;
        const QString store = own ? p.store : root + QLatin1Char('/') + kind + QStringLiteral("/store/");
        const QString restore = own ? p.restore : root + QLatin1Char('/') + kind + QStringLiteral("/restore/");
        QDir().mkpath(store);
        QDir().mkpath(restore);
        ini += QStringLiteral("[%1]\nsavedir=%2\nredir=%3\nopendir=%4\n").arg(kind, store, restore, p.scans).toUtf8();
    }
    QFile f(settingsFile);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(ini);
    return p;
}

std::vector<rz::TBookScan> MakeScans(const Place& p, int n)
{
    std::vector<rz::TBookScan> scans;
    for (int i = 1; i <= n; ++i) {
        const QString name = QStringLiteral("s%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        MakeScan(p.scans + name);
        scans.push_back({p.scans, name});
    }
    return scans;
}

rz::TBookRow NewBook()
{
    rz::TBookRow book;
    book.sdate = QStringLiteral("2006");
    book.bname = QStringLiteral("bench");
    return book;
}

void Plain(const QString& base, int run)
{
    const Place p = NewPlace(base, run, rz::kKindIdn);
    const std::vector<rz::TBookScan> scans = MakeScans(p, pages);
    QDir().mkpath(p.store + QStringLiteral("2006/1"));
    Begin();
    for (const rz::TBookScan& s : scans)
        if (!rz::MoveFileNoReplace(s.folder + s.name, p.store + QStringLiteral("2006/1/") + s.name))
            throw rz::Error(QStringLiteral("plain move failed"));
    End();
}

void Book(const QString& base, int run)
{
    const Place p = NewPlace(base, run, rz::kKindIdn);
    const std::vector<rz::TBookScan> scans = MakeScans(p, pages);
    Begin();
    rz::RegisterBook(rz::TBookKind::Idn, p.store, NewBook(), 1, scans);
    End();
}

void TakeOut(const QString& base, int run)
{
    const Place p = NewPlace(base, run, rz::kKindIdn);
    const int xcode = rz::RegisterBook(rz::TBookKind::Idn, p.store, NewBook(), 1, MakeScans(p, kTakeOuts + 1));
    std::vector<rz::TBookPage> list = rz::LoadBookPages(rz::TBookKind::Idn, rz::module->TempQuery, xcode);
    Begin();
    // The last page first: no page after it is renumbered, as in every run.
    for (int i = kTakeOuts; i >= 1; --i)
        rz::TakeOutPage(rz::TBookKind::Idn, p.store, p.restore, xcode, list[size_t(i)]);
    End();
}

void Cards(const QString& base, int run)
{
    const Place p = NewPlace(base, run, rz::kKindCard);
    std::vector<rz::TCardScan> scans;
    for (int i = 1; i <= kCards; ++i) {
        const QString source = p.scans + QStringLiteral("c%1.jpg").arg(i);
        MakeScan(source);
        scans.push_back({source, QStringLiteral("31101"), 111, QString::number(run * 1000 + i), QString(), QString(),
                         QStringLiteral("앞면")});
    }
    Begin();
    for (const rz::TCardScan& s : scans)
        rz::RegisterCardScan(p.store, s, rz::module->ExeQuery);
    End();
}

void Sheets(const QString& base, int run)
{
    const rz::TMapKindInfo& k = rz::MapKindInfo(rz::TMapKind::Ck);
    const Place p = NewPlace(base, run, k.section);
    std::vector<rz::TSheetInfo> loaded;
    for (int i = 1; i <= kSheets; ++i) {
        rz::TMapRegistration r;
        r.sheet.xdate = QStringLiteral("2022");
        r.sheet.xkind = 1;
        r.frontSource = p.scans + QStringLiteral("f%1.jpg").arg(i);
        MakeScan(r.frontSource);
        rz::TMapLot lot;
        lot.xcode = QStringLiteral("31101");
        lot.juso1 = QString::number(run * 1000 + i);
        lot.zimok = QStringLiteral("08");
        r.lots = {lot};
        for (int a = 1; a <= 2; ++a) {
            const QString source = p.scans + QStringLiteral("a%1_%2.jpg").arg(i).arg(a);
            MakeScan(source);
            r.attachments.push_back({0, source});
        }
        r.nameMember = r.rowMember = 12;
        const rz::TMapRegistered done = rz::RegisterMapSheet(k, p.store, r, rz::module->ExeQuery);
        rz::OpenMapSheet(rz::module->TempQuery, k, done.xbun);
        loaded.push_back(rz::ReadMapSheetRow(rz::module->TempQuery, k));
        rz::module->TempQuery.Close();
    }
    // Each sheet is measured on its own, at the start of a second of the clock: the new front's
    // name holds the second, and a second sheet within the same one would wait for the next.
    for (const rz::TSheetInfo& s : loaded) {
        rz::TSheetInfo edited = s;
        edited.xdate = QStringLiteral("2023");
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        while (QDateTime::currentSecsSinceEpoch() == second)
            QThread::msleep(5);
        Begin();
        rz::SaveMapSheet(k, p.store, s, edited, 12, rz::module->ExeQuery);
        End();
    }
}

using Scenario = void (*)(const QString& base, int run);
const std::map<QString, Scenario>& Scenarios()
{
    static const std::map<QString, Scenario> all{
        {QStringLiteral("plain"), Plain},  {QStringLiteral("book"), Book},     {QStringLiteral("takeout"), TakeOut},
        {QStringLiteral("cards"), Cards},  {QStringLiteral("sheets"), Sheets},
    };
    return all;
}

int Child(const QString& scenario, const QString& engine, const QString& pg)
{
    QTemporaryDir dir;
    std::optional<QTemporaryDir> away;
    if (!across.isEmpty()) {
        away.emplace(across + QStringLiteral("/rz-bench-XXXXXX"));
        across = away->path();
    }
    // The program's place: every kind registered, its folders read from the settings file as the
    // program reads them.
    settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    rz::RegisterCardStoreRows();
    rz::RegisterMapStoreRows();
    rz::RegisterBookStoreRows();
    const auto folders = [](const rz::IniFile& ini, const QString& section) {
        rz::ReadNetDrive(ini);
        return rz::TStoreFolders{rz::NativePath(rz::ReadSaveDir(ini, section)), rz::NativePath(rz::ReadReDir(ini, section)),
                                 {rz::NativePath(rz::ReadOpenDir(ini, section))}};
    };
    rz::SetStoreIntentPlace({dir.filePath(QStringLiteral("intent")),
                             [folders](const QString& section) { return folders(rz::IniFile::Once(settingsFile), section); },
                             rz::RegisteredStoreRows, [folders](const QStringList& sections) {
                                 const rz::IniFile ini = rz::IniFile::Once(settingsFile);
                                 QHash<QString, QString> roots;
                                 for (const QString& section : sections)
                                     roots.insert(section, folders(ini, section).store);
                                 return roots;
                             }});
    const Scenario measure = Scenarios().at(scenario);
    const auto run = [&](const char*, bool) {
        for (int r = 0; r < runs; ++r)
            measure(dir.path(), r);
    };
    const bool postgres = engine == QLatin1String("PostgreSQL");
    return rzbench::OnBothEngines("rz_bench_store", postgres ? pg : QString(), [&](const char* e, bool onPg) {
        if (onPg == postgres)
            run(e, onPg);
    });
}

// ---- the parent: each scenario in a child under strace, then under callgrind -----------------

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QStringList ChildArgs(const QString& scenario, const QString& engine, const QString& pg)
{
    return {QCoreApplication::applicationFilePath(), QStringLiteral("--child"), scenario, QStringLiteral("--engine"),
            engine, QStringLiteral("--pg"), pg.isEmpty() ? QStringLiteral("-") : pg, QStringLiteral("--pages"),
            QString::number(pages), QStringLiteral("--runs"), QString::number(runs), QStringLiteral("--depth"),
            QString::number(depth), QStringLiteral("--across"), across.isEmpty() ? QStringLiteral("-") : across};
}

bool RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_store: %s failed (%s)\n", qPrintable(program), qPrintable(p.errorString()));
        return false;
    }
    return true;
}

// System calls between each pair of marks, from strace's log.
std::vector<double> SystemCalls(const QString& scenario, const QString& engine, const QString& pg, const QString& tmp)
{
    const QString log = tmp + QStringLiteral("/strace.log");
    QFile::remove(log);
    if (!RunTool(QStringLiteral("strace"), QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log}
                                               + ChildArgs(scenario, engine, pg)))
        return {};
    QFile f(log);
    f.open(QIODevice::ReadOnly);
    std::vector<double> counts;
    qint64 n = -1; // -1: outside the marks
    while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        if (line.contains(kBegin)) {
            n = 0;
        } else if (line.contains(kEnd)) {
            counts.push_back(double(n));
            n = -1;
        } else if (n >= 0 && !line.contains("resumed>") && !line.contains("+++ ") && !line.contains("--- ")) {
            ++n;
        }
    }
    return counts;
}

// Instructions between each pair of marks, from callgrind's dumps.
std::vector<double> Instructions(const QString& scenario, const QString& engine, const QString& pg, const QString& tmp)
{
    QDir(tmp).removeRecursively();
    QDir().mkpath(tmp);
    if (!RunTool(QStringLiteral("valgrind"),
                 QStringList{QStringLiteral("-q"), QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
                             QStringLiteral("--callgrind-out-file=") + tmp + QStringLiteral("/cg.%p")}
                     + ChildArgs(scenario, engine, pg)))
        return {};
    std::vector<double> counts;
    static const QRegularExpression summary(QStringLiteral("^(summary|totals):\\s*(\\d+)"), QRegularExpression::MultilineOption);
    for (const QString& name : QDir(tmp).entryList({QStringLiteral("cg.*")}, QDir::Files, QDir::Name)) {
        QFile f(tmp + QLatin1Char('/') + name);
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromLatin1(f.readAll());
        if (!text.contains(QLatin1String("Dump Stats")) && !text.contains(QLatin1String("Client Request")))
            continue; // the dump at the end of the process
        const QRegularExpressionMatch m = summary.match(text);
        if (m.hasMatch() && m.captured(2).toDouble() > 0)
            counts.push_back(m.captured(2).toDouble());
    }
    return counts;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString child, engine = QStringLiteral("SQLite"), only;
    bool instructions = RZ_HAVE_CALLGRIND;
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--no-instructions"))
            instructions = false;
    QString pg = rzbench::ParseArgs(argc, argv, runs, [&](const char* name, const char* value) {
        if (!std::strcmp(name, "--pages"))
            pages = std::max(1, std::atoi(value));
        else if (!std::strcmp(name, "--depth"))
            depth = std::max(0, std::atoi(value));
        else if (!std::strcmp(name, "--child"))
            child = QString::fromLatin1(value);
        else if (!std::strcmp(name, "--engine"))
            engine = QString::fromLatin1(value);
        else if (!std::strcmp(name, "--only"))
            only = QString::fromLatin1(value);
        else if (!std::strcmp(name, "--across"))
            across = std::strcmp(value, "-") ? QString::fromLocal8Bit(value) : QString();
    });
    if (pg == QLatin1String("-"))
        pg.clear();
    if (!child.isEmpty())
        return Child(child, engine, pg);

    std::printf("bench_store: per stored file, medians of %d runs; store %d levels below the temporary folder\n"
                "system calls: every thread, between the section's marks (strace -f); instructions: user space,\n"
                "the section alone (callgrind)%s\n",
                runs, depth, instructions ? "" : " - not measured (--no-instructions, or no valgrind headers)");
    if (!across.isEmpty())
        std::printf("scanning and restore folders under %s (moves across file systems where it is another)\n",
                    qPrintable(across));
    struct Row {
        const char* scenario;
        const char* label;
        double files; // stored files (sheets) between two marks
    };
    const Row rows[] = {
        {"plain", "plain no-replace move (baseline)", double(pages)},
        {"book", "book registration, per page", double(pages)},
        {"takeout", "page take-out, per page", double(kTakeOuts)},
        {"cards", "card registration, per card", double(kCards)},
        {"sheets", "map sheet to a new year, per sheet (3 files)", 1.0},
    };
    QTemporaryDir tmp;
    std::vector<const char*> engines{"SQLite"};
    if (!pg.isEmpty())
        engines.push_back("PostgreSQL");
    for (const char* e : engines) {
        std::printf("\n%s (book of %d pages; %d take-outs, %d cards, %d sheets per run)\n", e, pages, kTakeOuts, kCards,
                    kSheets);
        std::printf("  %-46s %14s %16s\n", "", "system calls", "instructions");
        double base = 0;
        for (const Row& r : rows) {
            if (!only.isEmpty() && only != QLatin1String(r.scenario) && std::strcmp(r.scenario, "plain"))
                continue;
            const double calls = Median(SystemCalls(QLatin1String(r.scenario), QLatin1String(e), pg, tmp.path())) / r.files;
            const double ir = instructions
                ? Median(Instructions(QLatin1String(r.scenario), QLatin1String(e), pg, tmp.filePath(QStringLiteral("cg")))) / r.files
                : -1;
            if (!std::strcmp(r.scenario, "plain"))
                base = calls;
            const QString ratio = !std::strcmp(r.scenario, "plain") || base <= 0
                ? QString()
                : QStringLiteral(" (%1 plain moves per file)")
                      .arg(calls / base / (!std::strcmp(r.scenario, "sheets") ? 3.0 : 1.0), 0, 'f', 1);
            std::printf("  %-46s %14.1f %16s%s\n", r.label, calls,
                        ir < 0 ? "-" : qPrintable(QString::number(ir, 'f', 0)), qPrintable(ratio));
            std::fflush(stdout);
        }
    }
    return 0;
}
