/*
 * Runs work on the calling thread while a watchdog thread waits up to kHangBoundSeconds; past that
 * bound the watchdog marks the work blocked and keeps opening each FIFO for writing until the work
 * returns and finish stops it. The result and a test failure follow from that mark.
 */
#include "support/nohang.h"

#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rz::test {

bool ReturnsWithoutBlocking(const char* what, const QStringList& fifos, const std::function<void()>& work)
{
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    bool blocked = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // With a predicate, wait_for is true when done was set within the bound; the watchdog then
        // ends without touching any FIFO.
        if (returned.wait_for(lock, std::chrono::seconds(kHangBoundSeconds), [&] { return done; }))
            return;
        blocked = true;
        while (!done) {
            // The lock is released while opening so finish can set done; O_NONBLOCK makes an open
            // for writing fail instead of wait when no reader is there, so the watchdog itself
            // never blocks.
            lock.unlock();
            for (const QString& fifo : fifos) {
                const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock.lock();
        }
    });
    const auto finish = [&] {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        returned.notify_all();
        watchdog.join();
    };
    // finish runs on both paths so the watchdog is joined before an exception leaves; a joinable
    // std::thread destroyed would end the program.
    try {
        work();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (blocked)
        ADD_FAILURE() << what << ": blocked on a FIFO (released by the test after " << kHangBoundSeconds << " s)";
    return !blocked;
}

bool MakeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

} // namespace rz::test
