// Clients registering cards into one store at the same time: three processes on one database
// (SQLite, or a PostgreSQL server) and one store folder, all drawing the same unseeded random
// digits, register scans of the same lot and face. Every scan ends up in its own file with its
// own row.
//
// The test program runs itself as the clients (CardConcurrencyClient.Client, which does
// nothing unless the environment names its work).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <random>

#include "cardfixture.h"
#include "common/c8lib.h"
#include "platform/paths.h"
#include "sheets/cardfile.h"

namespace rz {
namespace {

constexpr int kScansPerClient = 16;
constexpr int kClients = 3;
const char* const kEnvDb = "RZ_CARD_CLIENT_DB";
const char* const kEnvStore = "RZ_CARD_CLIENT_STORE";
const char* const kEnvScans = "RZ_CARD_CLIENT_SCANS";
const char* const kEnvGo = "RZ_CARD_CLIENT_GO";
const char* const kEnvMain = "RZ_CARD_CLIENT_MAIN";
// Rounds of the race (a new lot each round), so that a lost file is all but sure to show.
constexpr int kRounds = 3;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CardConcurrencyClient, Client)
{
    const QString db = qEnvironmentVariable(kEnvDb);
    if (db.isEmpty())
        GTEST_SKIP() << "runs only as a client of ClientsRegisterTheSameLotTogether";

    // The process-wide generator, never seeded: both clients draw the same numbers.
    auto engine = std::make_shared<std::mt19937>();
    SetRandomGenerator([engine](int n) { return int((*engine)() % unsigned(n)); });
    DriveTable::instance().Map(QStringLiteral("S:"), qEnvironmentVariable(kEnvStore));
    auto mod = test::OpenArchive(db, false);

    const QDir scans(qEnvironmentVariable(kEnvScans));
    std::vector<TCardScan> list;
    for (const QString& name : scans.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        list.push_back({scans.absoluteFilePath(name), "31101", 111, qEnvironmentVariable(kEnvMain), "", "", "앞면"});

    // Start together.
    const QString go = qEnvironmentVariable(kEnvGo);
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(go) && t.elapsed() < 20000)
        QThread::msleep(1);

    const TCardRegisterResult r = RegisterCardScans(QStringLiteral("S:\\"), list, mod->ExeQuery);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.registered, int(list.size()));
    SetRandomGenerator({});
}

class CardConcurrency : public test::EngineTest {};

TEST_P(CardConcurrency, ClientsRegisterTheSameLotTogether)
{
    test::CardArchive a(GetParam());
    ASSERT_TRUE(a.available());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString main = QString::number(100 + round);
        const QString go = a.dir.filePath(QStringLiteral("go%1").arg(round));
        QSet<QByteArray> contents;
        QList<QProcess*> clients;
        for (int c = 0; c < kClients; ++c) {
            const QString folder = a.dir.filePath(QStringLiteral("client%1-%2").arg(round).arg(c));
            QDir().mkpath(folder);
            for (int i = 0; i < kScansPerClient; ++i) {
                const QByteArray data = QStringLiteral("scan %1-%2-%3").arg(round).arg(c).arg(i).toUtf8();
                QFile f(QStringLiteral("%1/%2.jpg").arg(folder).arg(i, 2, 10, QLatin1Char('0')));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(data);
                contents.insert(data);
            }
            auto* p = new QProcess;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kEnvDb, a.dbDir);
            env.insert(kEnvStore, a.storeDir);
            env.insert(kEnvScans, folder);
            env.insert(kEnvGo, go);
            env.insert(kEnvMain, main);
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=CardConcurrencyClient.Client")});
            ASSERT_TRUE(p->waitForStarted(10000));
            clients << p;
        }
        QThread::msleep(300); // every client is waiting at the start line
        {
            QFile f(go);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        for (QProcess* p : clients) {
            ASSERT_TRUE(p->waitForFinished(120000));
            const QByteArray out = p->readAll();
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
            EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
            delete p;
        }

        // Every scan has one row and one file of its own; nothing was overwritten or lost.
        Query q(a.mod->QuorDB);
        q.AddLine("select * from c_cardfile where juso1 = :aa");
        q.Param("aa", main);
        q.Open();
        EXPECT_EQ(q.RecordCount(), kClients * kScansPerClient);
        QSet<QString> names;
        QSet<QByteArray> stored;
        for (; !q.Eof(); q.Next()) {
            const TCardFace f = ReadCardFace(q);
            EXPECT_EQ(f.path, "31101\\111\\");
            names.insert(f.name);
            stored.insert(ReadAll(NativePath("S:\\" + f.path + f.name)));
        }
        EXPECT_EQ(names.size(), kClients * kScansPerClient);
        EXPECT_EQ(stored, contents);
        for (int c = 0; c < kClients; ++c)
            EXPECT_TRUE(QDir(a.dir.filePath(QStringLiteral("client%1-%2").arg(round).arg(c)))
                            .entryList(QDir::Files).isEmpty());
    }
    EXPECT_EQ(QDir(a.storeDir + "/31101/111").entryList(QDir::Files).size(),
              kRounds * kClients * kScansPerClient);
}

RZ_INSTANTIATE_ENGINES(CardConcurrency);

} // namespace
} // namespace rz
