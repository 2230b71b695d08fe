/*
 * Runs this same test program again as a child process that plays a test's client, either
 * directly, through a wrapper command such as unshare, or under strace, and reads strace's log
 * back. RunTestClient builds the child's environment and command line. RunTracedClient puts strace
 * and its options in front of it. InMountNamespace supplies a wrapper prefix, and TracedCalls
 * splits a log into call names and lines.
 */
#include "support/tracedclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

namespace rz::test {

TClientRun RunTestClient(const QStringList& via, const QString& variable, const QString& value, const QString& filter,
                         int ms)
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(variable, value);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(env);
    client.setProcessChannelMode(QProcess::MergedChannels);
    // The child is the running executable itself, limited by --gtest_filter to the client half of
    // the test.
    const QStringList args{QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + filter};
    // With via, the wrapper comes first and the program follows its arguments. For example,
    // {"unshare", "--mount"} runs unshare --mount <program> --gtest_filter=<filter>.
    if (via.isEmpty())
        client.start(args.front(), args.mid(1));
    else
        client.start(via.front(), via.mid(1) + args);
    TClientRun run;
    // If the wait times out, finished is false and out holds only what the child printed up to
    // then.
    run.finished = client.waitForFinished(ms);
    run.out = client.readAll();
    return run;
}

TTracedRun RunTracedClient(const QString& strace, const QStringList& traceArgs, const QString& log,
                           const QString& variable, const QString& value, const QString& filter)
{
    const TClientRun client = RunTestClient(QStringList{strace, QStringLiteral("-f"), QStringLiteral("-qq")} + traceArgs
                                                + QStringList{QStringLiteral("-e"), QStringLiteral("signal=none"),
                                                              QStringLiteral("-o"), log},
                                            variable, value, filter, 120000);
    TTracedRun run;
    run.out = client.out;
    // Tracing counts as refused only when the output mentions ptrace and the client's tests did
    // not pass, so a passing run that prints "ptrace" still counts as traced.
    run.traced = !(run.out.contains("ptrace") && !run.out.contains("[  PASSED  ]"));
    return run;
}

QStringList InMountNamespace(const QString& unshare)
{
    QStringList via{unshare, QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private")};
    // Without root, unshare --mount is permitted only inside a user namespace that maps the caller
    // to root.
    if (::geteuid() != 0)
        via << QStringLiteral("--map-root-user");
    return via;
}

QList<TTracedCall> TracedCalls(const QString& log)
{
    QList<TTracedCall> calls;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return calls;
    // With -f, strace starts each line with the thread id; it is stripped so lines from different
    // threads look alike.
    static const QRegularExpression processId(QStringLiteral("^\\d+\\s+"));
    while (!f.atEnd()) {
        QString line = QString::fromUtf8(f.readLine()).trimmed();
        line.remove(processId); // strace pads a short one with blanks
        // A call interrupted by another thread is logged again as "<... name resumed>", and only
        // its first line is kept. The name is the text before "(": "read(3, ..." gives "read". A
        // line with no "(" keeps the whole line as its name, because left(-1) returns the whole
        // string.
        if (line.contains(QLatin1String("resumed>")))
            continue;
        calls.push_back({line.left(line.indexOf(QLatin1Char('('))), line});
    }
    return calls;
}

} // namespace rz::test
