// A scan is never a file of any kind's store: a registration whose scanning folder lies in the
// store of a card, a map sheet or a book of any kind, at the name the clerk picked or through a
// link put at it before the first scan or in the pause of a retry, takes no file a row names.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <map>

#include <unistd.h>

#include "books/bookfile.h"
#include "core/imagestore.h"
#include "core/module.h"
#include "core/settings.h"
#include "core/storeintent.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "sheets/cardfile.h"
#include "sheets/mapedit.h"
#include "sheets/mapfile.h"
#include "support/testdb.h"

namespace rz {
namespace {

const TMapKindInfo& MapKind() { return MapKindInfo(TMapKind::Ck); }

QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void Write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every file under folder (hidden ones too, no link followed): path -> bytes.
std::map<QString, QByteArray> FilesUnder(const QString& folder);

// Files as a text that a failure shows: one line of path and bytes each.
std::string Listing(const std::map<QString, QByteArray>& files)
{
    std::string text;
    for (const auto& [file, bytes] : files)
        text += file.toStdString() + ": " + bytes.toStdString() + "\n";
    return text;
}

std::map<QString, QByteArray> FilesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        files[f] = Read(f);
    }
    return files;
}

// The regular files of one folder, by name.
QStringList NamesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

QString Stored(const QString& text) { return "이미 등록된 서류입니다! 확인하십시오.\n" + text; }

// An archive whose kinds each have a store of their own (card, the ck maps, the idn and hz
// books; every kind's rows registered), holding a card, a map sheet with an attachment and a
// book of each kind, registered from the clerk's scanning folder.
class StoredScans : public test::EngineTest {
protected:
    test::TestDb db{GetParam()};
    QTemporaryDir dir;
    QString scans, intents;
    std::map<QString, QString> stores, restores; // section -> native folder, ending with "/"
    int sheet = 0, book = 0; // the map sheet's number, the last book's

    QString Section(TBookKind kind) const { return BookKindInfo(kind).code; }

    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        scans = dir.path() + "/scan";
        intents = dir.path() + "/intent";
        for (const QString& section : {QString(kKindCard), MapKind().section, Section(TBookKind::Idn), Section(TBookKind::Hz)}) {
            stores[section] = dir.path() + "/" + section + "/store/";
            restores[section] = dir.path() + "/" + section + "/restore/";
            QDir().mkpath(stores[section]);
            QDir().mkpath(restores[section]);
        }
        QDir().mkpath(scans);
        RegisterCardStoreRows();
        RegisterMapStoreRows();
        RegisterBookStoreRows();
        SetStoreIntentPlace({intents,
                             [this](const QString& section) {
                                 return stores.count(section) ? TStoreFolders{stores.at(section), restores.at(section), {scans}}
                                                              : TStoreFolders{};
                             },
                             RegisteredStoreRows});
        SetStoreSleep([](int) {});

        Write(scans + "/card.jpg", "the card's face");
        RegisterCardScan(stores[kKindCard], {scans + "/card.jpg", "31101", 111, "12", "", "", kFaceFront}, module->ExeQuery);
        Write(scans + "/front.jpg", "the sheet's front");
        Write(scans + "/back.jpg", "the sheet's back");
        TMapRegistration r;
        r.sheet.xdate = "2023";
        r.sheet.xkind = 2;
        r.frontSource = scans + "/front.jpg";
        TMapLot lot;
        lot.xcode = "31101";
        lot.juso1 = "12";
        r.lots = {lot};
        r.attachments = {{0, scans + "/back.jpg"}};
        r.nameMember = r.rowMember = 12;
        sheet = RegisterMapSheet(MapKind(), stores[MapKind().section], r, module->ExeQuery).xbun;
        for (const TBookKind kind : {TBookKind::Idn, TBookKind::Hz})
            Book(kind, "2006", "stored " + Section(kind));
        ASSERT_TRUE(NamesIn(scans).isEmpty());
    }
    void TearDown() override
    {
        RegisterCardStoreRows();
        SetStoreHooks(nullptr);
        SetStoreSleep({});
        SetStoreIntentPlace({});
    }

    // A book of three pages of kind registered from the scanning folder; returns its folder.
    QString Book(TBookKind kind, const QString& year, const QString& text)
    {
        std::vector<TBookScan> list;
        for (int i = 1; i <= 3; ++i) {
            const QString name = QString("p%1.jpg").arg(i);
            Write(scans + "/" + name, text.toUtf8() + " page " + QByteArray::number(i));
            list.push_back({scans + "/", name});
        }
        TBookRow book;
        book.sdate = year;
        book.kname = "K-1";
        book.bname = "서류";
        book.zname = "Z1";
        this->book = RegisterBook(kind, stores[Section(kind)], book, 12, list, "Z1");
        return stores[Section(kind)] + BookFolder(kind, year, this->book, "Z1").replace('\\', '/');
    }

    // A new idn book of every file named in folder (the clerk's list), as the window registers it.
    void RegisterListed(const QString& folder, const QStringList& names)
    {
        TBookRow book;
        book.sdate = "2010";
        book.kname = "K-9";
        book.bname = "새 서류";
        std::vector<TBookScan> pages;
        for (const QString& name : names)
            pages.push_back({folder + "/", name});
        RegisterBook(TBookKind::Idn, stores[Section(TBookKind::Idn)], book, 12, pages, QString());
    }

    // Every row that names a stored file, of every kind.
    QStringList AllRows()
    {
        QStringList rows;
        const auto add = [&](const QString& what, const QString& sql) {
            Query q(module->QuorDB);
            q.AddLine(sql);
            q.Open();
            for (; !q.Eof(); q.Next())
                rows << what + " " + q.AsString("f");
        };
        add("card", "select path || name as f from c_cardfile order by path, name");
        add("sheet", QString("select %1 || %2 as f from %3 order by 1").arg(MapKind().pathColumn, MapKind().nameColumn, MapKind().fileTable));
        add("attachment", QString("select name as f from %1 order by name").arg(MapKind().extTable));
        for (const TBookKind kind : {TBookKind::Idn, TBookKind::Hz}) {
            const TBookKindInfo& k = BookKindInfo(kind);
            add(k.code, QString("select CAST(fcode AS VARCHAR(10)) || ' ' || %1 || %2 as f from %3 order by 1")
                            .arg(k.pathColumn, k.nameColumn, k.fileTable));
            add(k.code + " book", QString("select CAST(xcode AS VARCHAR(10)) as f from %1 order by xcode").arg(k.bookTable));
        }
        return rows;
    }

    // The folder of the first file (by path) in a kind's store.
    QString FolderIn(const QString& section)
    {
        const std::map<QString, QByteArray> files = FilesUnder(stores[section]);
        EXPECT_FALSE(files.empty()) << section.toStdString();
        return files.empty() ? QString() : QFileInfo(files.begin()->first).path();
    }
};

// A registration or an add from a folder of another kind's store - a book from a card's folder, a
// map sheet's and another book kind's, a card and a map sheet from a book's, a book's page from a
// card's, a sheet's attachment from a book's - is refused at its first scan, the file named, before
// anything moves: every stored file and every row as it was, no record left. A book from the
// scanning folder, a kind's restore folder, or a folder inside a store that no row names, registers
// its scans; only a folder inside a kind's store has its rows asked.
TEST_P(StoredScans, ARegistrationFromAnyKindsStoreTakesNoStoredFile)
{
    enum class What { IdnBook, Card, Sheet, IdnPage, Attachment };
    struct Case {
        const char* what;
        What registers;
        QString folder; // the scanning folder the clerk picked
        bool refused;
        int cardRowsAsked; // the card rows' questions: only for a folder in the card store
        int named = 0;     // the scan the box names (of the folder's, by name), which a one-file action takes
    };
    const QString loose = stores[kKindCard] + "loose";
    const Case cases[] = {
        {"a book from a card's folder, a loose scan first", What::IdnBook, FolderIn(kKindCard), true, 2, 1},
        {"a book from a map sheet's folder", What::IdnBook, FolderIn(MapKind().section), true, 0},
        {"a book from another book kind's folder", What::IdnBook, FolderIn(Section(TBookKind::Hz)), true, 0},
        {"a card from a book's folder", What::Card, FolderIn(Section(TBookKind::Idn)), true, 0},
        {"a map sheet from a book's folder", What::Sheet, FolderIn(Section(TBookKind::Hz)), true, 0},
        {"a page added to a book from a card's folder", What::IdnPage, FolderIn(kKindCard), true, 1, 1},
        {"an attachment added to a map sheet from a book's folder", What::Attachment, FolderIn(Section(TBookKind::Idn)), true, 0},
        {"a book from the scanning folder", What::IdnBook, scans, false, 0},
        {"a book from a restore folder", What::IdnBook, restores[kKindCard].chopped(1), false, 0},
        {"a book from a folder of a store no row names", What::IdnBook, loose, false, 2},
    };
    Write(FolderIn(kKindCard) + "/0.jpg", "a loose scan among the cards");
    Write(scans + "/s1.jpg", "a scan in the scanning folder");
    Write(restores[kKindCard] + "r1.jpg", "a scan in the restore folder");
    Write(loose + "/l1.jpg", "a scan beside the cards");
    Write(loose + "/l2.jpg", "another scan beside the cards");
    // The card rows as registered, each question counted.
    int asked = 0;
    RegisterStoreRows(kKindCard, [&asked](Connection& conn) -> TRowHolds {
        const TRowHolds rows = RowHoldsIn(conn, TStoreTable{"c_cardfile", "path", "name"});
        return [&asked, rows](const QString& folder, const QString& name) {
            ++asked;
            return rows(folder, name);
        };
    });
    int moves = 0;
    TStoreHooks hooks;
    hooks.beforeMove = [&moves](const QString&, const QString&) { ++moves; };
    SetStoreHooks(&hooks);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString& folder = c.folder;
        const QStringList names = NamesIn(folder);
        ASSERT_GT(names.size(), c.named);
        const QString scan = folder + "/" + names[c.named];
        asked = moves = 0;
        const std::map<QString, QByteArray> before = FilesUnder(dir.path());
        const QStringList rows = AllRows();
        QString message;
        try {
            switch (c.registers) {
            case What::IdnBook:
                RegisterListed(folder, names);
                break;
            case What::Card:
                RegisterCardScan(stores[kKindCard], {scan, "31101", 111, "77", "", "", kFaceFront},
                                 module->ExeQuery);
                break;
            case What::IdnPage:
                AddBookPage(TBookKind::Idn, stores[Section(TBookKind::Idn)], book, 1, scan, 0);
                break;
            case What::Attachment: {
                Query q(module->QuorDB);
                ASSERT_TRUE(OpenMapSheet(q, MapKind(), sheet));
                AddMapAttachmentFile(MapKind(), stores[MapKind().section], ReadMapSheetRow(q, MapKind()), 0,
                                     scan, 12, module->ExeQuery);
                break;
            }
            case What::Sheet: {
                TMapRegistration r;
                r.sheet.xdate = "2024";
                r.sheet.xkind = 2;
                r.frontSource = scan;
                TMapLot lot;
                lot.xcode = "31101";
                lot.juso1 = "77";
                r.lots = {lot};
                r.nameMember = r.rowMember = 12;
                RegisterMapSheet(MapKind(), stores[MapKind().section], r, module->ExeQuery);
                break;
            }
            }
        } catch (const Error& e) {
            message = e.message();
        }
        EXPECT_EQ(asked, c.cardRowsAsked);
        EXPECT_EQ(QDir(intents).entryList({"*.intent", "*.set-aside"}, QDir::Files | QDir::Hidden).join(" ").toStdString(), "");
        if (c.refused) {
            EXPECT_EQ(message.toStdString(), Stored(NativePath(scan)).toStdString());
            EXPECT_EQ(moves, 0);
            EXPECT_EQ(Listing(FilesUnder(dir.path())), Listing(before));
            EXPECT_EQ(AllRows().join('\n').toStdString(), rows.join('\n').toStdString());
            continue;
        }
        // Registered: the scans left the folder for the book's pages, bytes and all.
        EXPECT_EQ(message.toStdString(), "");
        EXPECT_EQ(NamesIn(folder).join(' ').toStdString(), "");
        const QStringList now = AllRows();
        EXPECT_EQ(now.size(), rows.size() + names.size() + 1);
        std::map<QString, QByteArray> moved;
        for (const auto& [file, bytes] : FilesUnder(dir.path()))
            if (!before.count(file))
                moved[QFileInfo(file).path()] += bytes + "|";
        ASSERT_EQ(moved.size(), 1u);
        QByteArray scanned;
        for (const QString& name : names)
            scanned += before.at(folder + "/" + name) + "|";
        EXPECT_EQ(moved.begin()->second.toStdString(), scanned.toStdString());
        EXPECT_TRUE(moved.begin()->first.startsWith(stores[Section(TBookKind::Idn)] + "2010/"));
    }
}

// The clerk's scanning folder moved away and a link put at its name to another book's stored
// pages (the clerk's scans named as those pages) after the window listed it: before the
// registration's first scan, or in the pause after a run whose COMMIT the engine refused as a
// conflict (the retry holds the folder anew); the same for a card, the link leading to another
// card's folder. The action is refused at that scan and names it; the other book's (card's) files
// and rows are as they were, nothing is registered, and the clerk's scans are in the clerk's
// folder where it went, with their bytes.
TEST_P(StoredScans, ALinkAtTheScanningFolderToAnotherStoreTakesNothing)
{
    struct Case {
        const char* what;
        bool card;
        bool retry; // the link is put in the pause after a refused COMMIT (else before the first scan)
    };
    const Case cases[] = {{"a book, before its first scan", false, false},
                          {"a book, in the pause of a retry", false, true},
                          {"a card, in the pause of a retry", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(scans);
        QDir(scans + ".old").removeRecursively();
        QDir().mkpath(scans);
        // The other book (card) and the clerk's scans named as its stored files.
        const QString other = c.card ? FolderIn(kKindCard)
                                     : Book(TBookKind::Idn, c.retry ? "2008" : "2007", QString("other book ") + c.what);
        QStringList names = NamesIn(other);
        ASSERT_FALSE(names.isEmpty());
        if (c.card)
            names = names.mid(0, 1);
        std::map<QString, QByteArray> mine;
        for (const QString& name : names) {
            mine[name] = "the clerk's scan " + name.toUtf8();
            Write(scans + "/" + name, mine[name]);
        }
        const std::map<QString, QByteArray> otherFiles = FilesUnder(other);
        const QStringList rows = AllRows();
        bool swapped = false;
        const auto swap = [&] {
            if (swapped)
                return;
            swapped = true;
            const QByteArray s = QFile::encodeName(scans);
            EXPECT_EQ(::rename(s.constData(), (s + ".old").constData()), 0);
            EXPECT_EQ(::symlink(QFile::encodeName(other).constData(), s.constData()), 0);
        };
        int commits = 0;
        TStoreHooks hooks;
        hooks.beforeExec = [&] {
            if (!c.retry)
                swap();
        };
        hooks.beforeCommit = [&] {
            if (c.retry && ++commits == 1)
                throw Error("ERROR:  could not serialize access due to concurrent update (40001)");
        };
        SetStoreHooks(&hooks);
        SetStoreSleep([&](int) {
            if (commits > 0)
                swap();
        });
        QString message;
        try {
            if (c.card) {
                RegisterCardScan(stores[kKindCard], {scans + "/" + names[0], "31101", 111, "77", "", "", kFaceFront},
                                 module->ExeQuery);
            } else {
                RegisterListed(scans, names);
            }
        } catch (const Error& e) {
            message = e.message();
        }
        SetStoreHooks(nullptr);
        SetStoreSleep([](int) {});
        ASSERT_TRUE(swapped);
        EXPECT_EQ(commits, c.retry ? 1 : 0);
        EXPECT_EQ(message.toStdString(), Stored(NativePath(scans + "/" + names[0])).toStdString());
        EXPECT_EQ(Listing(FilesUnder(other)), Listing(otherFiles));
        EXPECT_EQ(AllRows().join('\n').toStdString(), rows.join('\n').toStdString());
        for (const auto& [name, bytes] : mine)
            EXPECT_EQ(Read(scans + ".old/" + name), bytes) << name.toStdString();
        EXPECT_EQ(NamesIn(scans + ".old").size(), mine.size());
        for (const auto& [section, restore] : restores)
            EXPECT_EQ(NamesIn(restore).join(" ").toStdString(), "") << section.toStdString();
        EXPECT_EQ(QDir(intents).entryList({"*.intent", "*.set-aside"}, QDir::Files | QDir::Hidden).join(" ").toStdString(), "");
    }
}

RZ_INSTANTIATE_ENGINES(StoredScans);

} // namespace
} // namespace rz
