#pragma once
// Fixture of the shell tests: a temporary program folder with a settings file, a temporary
// database (SQLite or PostgreSQL: ShellTest runs each test on both), a folder that stands for
// the share, the C: drive in a temporary folder, scripted dialogs and a spy launcher.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <memory>

#include "core/module.h"
#include "core/windowregistry.h"
#include "app/mainu.h"
#include "app/sharedrive.h"
#include "app/workwindows.h"
#include "books/bookfile.h"
#include "sheets/cardfile.h"
#include "sheets/mapfile.h"
#include "platform/dialogs.h"
#include "platform/ini.h"
#include "platform/launcher.h"
#include "platform/password.h"
#include "platform/paths.h"
#include "support/testdb.h"

namespace rz::test {

// Counts the emissions of a signal without arguments.
struct SignalCount {
    int n = 0;
    template <typename Obj, typename Sig>
    SignalCount(Obj* o, Sig sig)
    {
        QObject::connect(o, sig, [this] { ++n; });
    }
    int count() const { return n; }
};

class ShellFixture : public ::testing::Test {
protected:
    explicit ShellFixture(Engine engine) : db(engine) {}

    TestDb db;
    QTemporaryDir home;
    QTemporaryDir cdrive;
    QTemporaryDir share;
    ScriptedDialogs dlg;
    SpyLauncher spy;
    Dialogs* previousDialogs = nullptr;
    // The window factories as the test found them: a test that registers a folder's windows
    // leaves the placeholders of the shell for the next one.
    QHash<QString, WindowFactory> previousWindows;

    void SetUp() override
    {
        previousDialogs = &dialogs();
        setDialogs(&dlg);
        setLauncher(&spy);
        DriveTable::instance().Clear();
        DriveTable::instance().SetCDrive(cdrive.path());
        ShareDrives::instance().Reset();
        static bool registered = false;
        if (!registered) {
            RegisterShellWindows();
            // The start's recovery asks each kind's rows, as the program registers them.
            RegisterCardStoreRows();
            RegisterMapStoreRows();
            RegisterBookStoreRows();
            registered = true;
        }
        previousWindows = RegisteredWindows();
        if (!db.available())
            GTEST_SKIP() << SkipMessage(db.engine).toStdString();
    }

    void TearDown() override
    {
        setDialogs(previousDialogs);
        setLauncher(nullptr);
        RestoreRegisteredWindows(previousWindows);
        DriveTable::instance().Clear();
        ShareDrives::instance().Reset();
    }

    QString AppDir() const { return home.path() + QStringLiteral("/"); }
    QString IniPath() const { return AppDir() + QStringLiteral("revozod.ini"); }
    QString Ini(const QString& section, const QString& key, const QString& def = QString()) const
    {
        return IniFile(IniPath()).ReadString(section, key, def);
    }
    void SetIni(const QString& section, const QString& key, const QString& value)
    {
        IniFile ini(IniPath());
        ini.WriteString(section, key, value);
    }

    // Settings of a working office: the database, the share on N: and every storage folder.
    void WriteStandardIni()
    {
        SetIni("public", "db_dir", db.dbDir);
        SetIni("public", "net_drive", "N:");
        SetIni("public", "server_dir", share.path());
        for (const char* kind : {"card", "idn", "hz", "ck", "zi", "wd", "bb", "tjb"}) {
            QDir(share.path()).mkpath(kind);
            SetIni(kind, "savedir", QStringLiteral("N:\\") + kind + QStringLiteral("\\"));
        }
    }

    void AddMember(const QString& id, const QString& password, int level,
                   const QString& name = QStringLiteral("홍길동"), bool hashed = true)
    {
        Query& e = module->ExeQuery;
        e.Close();
        e.Clear();
        e.AddLine("insert into c_member(xname, xid, xpass, xmark, xtel, xpower) values (:aa, :bb, :cc, :dd, :ee, :ff)");
        e.Param("aa", name);
        e.Param("bb", id);
        e.Param("cc", hashed ? HashPassword(password) : password);
        e.Param("dd", QStringLiteral("지적과"));
        e.Param("ee", QStringLiteral("031-000-0000"));
        e.Param("ff", level);
        e.ExecSQL();
    }

    QString StoredPassword(const QString& id)
    {
        Query& q = module->TempQuery;
        q.Close();
        q.Clear();
        q.AddLine("select xpass from c_member where xid = :aa");
        q.Param("aa", id);
        q.Open();
        return q.Eof() ? QString() : q.AsString("xpass");
    }

    // Starts the main window with one login answer (nullptr: the dialog is cancelled).
    std::unique_ptr<Tmain> StartAs(const QString& id, const QString& password, bool accept = true)
    {
        if (accept)
            dlg.loginAnswers.push_back(LoginResult{true, id, password});
        return std::make_unique<Tmain>(AppDir());
    }
};

// The shell fixture on both engines: TEST_P(...) and RZ_INSTANTIATE_ENGINES(Fixture).
class ShellTest : public ShellFixture, public ::testing::WithParamInterface<Engine> {
protected:
    ShellTest() : ShellFixture(GetParam()) {}
};

} // namespace rz::test
