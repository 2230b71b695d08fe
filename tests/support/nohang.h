#pragma once
// Work that must not block on a FIFO, run so that a test fails instead of hanging for ever when
// it does: the work runs on the calling thread (a database connection stays on its own thread)
// while a watchdog waits a generous while; past it the test is failed and the watchdog opens
// each FIFO for writing and closes it again, over and over, which releases an open or a read
// blocked on it, until the work returns.
#include <QStringList>
#include <functional>

namespace rz::test {

// Seconds the watchdog waits: far beyond what the work takes on the busiest machine, so only a
// work that blocks reaches it.
inline constexpr int kHangBoundSeconds = 60;

// Runs work; false (and a test failure naming what) when it had not returned within the bound.
bool ReturnsWithoutBlocking(const char* what, const QStringList& fifos, const std::function<void()>& work);

// Makes a FIFO at path (native); false when it cannot be made.
bool MakeFifo(const QString& path);

} // namespace rz::test
