/*
 * Returns the time from an installed function when one is set, otherwise from the system clock;
 * the function is one process-wide static.
 */
#include "platform/clock.h"

namespace rz {

namespace {
std::function<QDateTime()>& clockFn()
{
    static std::function<QDateTime()> fn;
    return fn;
}
} // namespace

QDateTime Now()
{
    const auto& fn = clockFn();
    return fn ? fn() : QDateTime::currentDateTime();
}

void setClock(std::function<QDateTime()> clock)
{
    clockFn() = std::move(clock);
}

} // namespace rz
