#pragma once
// A test that must see the system calls of the code in the order they are made runs this test
// program again as its client under strace: the client runs only the tests of a filter (its
// half of the test, which skips in a normal run), told what to do by an environment variable.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace rz::test {

struct TTracedRun {
    bool traced = false; // false: the machine forbids tracing (a container without ptrace)
    QByteArray out;      // what the client printed
};

// Runs this program's tests of filter under strace (found at strace), every thread followed and
// no signal logged, with traceArgs (which calls, how shown) and its calls logged in log; the
// client has variable set to value and the offscreen platform.
TTracedRun RunTracedClient(const QString& strace, const QStringList& traceArgs, const QString& log,
                           const QString& variable, const QString& value, const QString& filter);

// A client run without strace: this program's tests of filter, with variable set to value and the
// offscreen platform, started through `via` where it is given (a command and its first arguments,
// as unshare's, the program put after them), waited for up to `ms` milliseconds.
struct TClientRun {
    bool finished = false; // false: still running when the wait ended
    QByteArray out;        // what the client printed
};
TClientRun RunTestClient(const QStringList& via, const QString& variable, const QString& value, const QString& filter,
                         int ms);

// unshare (found at `unshare`) giving the client a mount namespace of its own whose mounts stay
// there, the user mapped to the administrator where the test runs as another.
QStringList InMountNamespace(const QString& unshare);

// One call of a client's log: its name and its whole line, without the process's number.
struct TTracedCall {
    QString call, line;
};
// The calls of the log, in their order; a call interrupted by another thread's counts once, on
// its first line (its name and arguments are there). Empty when the log cannot be read.
QList<TTracedCall> TracedCalls(const QString& log);

} // namespace rz::test
