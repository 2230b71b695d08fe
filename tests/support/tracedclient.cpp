#include "support/tracedclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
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

QList<TTracedCall> TracedCalls(const QString& log)
{
    QList<TTracedCall> calls;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return calls;
    static const QRegularExpression processId(QStringLiteral("^\\d+\\s+"));
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine()).trimmed();
        line.remove(processId); // strace pads a short one with blanks
        if (line.contains(QLatin1String("resumed>")))
            continue;
        calls.push_back({line.left(line.indexOf(QLatin1Char('('))), line});
    }
    return calls;
}

} // namespace rz::test
