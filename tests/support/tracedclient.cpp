#include "support/tracedclient.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

namespace rz::test {

TTracedRun RunTracedClient(const QString& strace, const QStringList& traceArgs, const QString& log,
                           const QString& variable, const QString& value, const QString& filter)
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, value);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(strace, QStringList{QStringLiteral("-f"), QStringLiteral("-qq")} + traceArgs
                     + QStringList{QStringLiteral("-e"), QStringLiteral("signal=none"), QStringLiteral("-o"), log,
                                   QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + filter});
    TTracedRun run;
    client.waitForFinished(120000);
    run.out = client.readAll();
    run.traced = !(run.out.contains("ptrace") && !run.out.contains("[  PASSED  ]"));
    return run;
}

} // namespace rz::test
