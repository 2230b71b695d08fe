#pragma once
// The work a piece of code does, measured as the processor time this process spends on it (every
// thread, user and system): a machine busy with other builds and suites lengthens the wall clock
// of a run many times over, its processor time hardly. Tests compare the work on two inputs ten
// times apart against kLinearGrowthBound and never a number of seconds (bench/ prints those).
#include <algorithm>
#include <ctime>
#include <limits>

namespace rz::test {

// Growth allowed from an input to one ten times its size: ten times the work (linear) passes
// even with three times the noise of a busy machine; a hundred times (quadratic) fails.
constexpr double kLinearGrowthBound = 30.0;

inline double ProcessCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The least processor time of `runs` runs of work(): a run that met a page fault storm or a
// cache shared with another process counts no more than the quietest.
template <class Work>
double LeastCpuSeconds(int runs, Work&& work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < runs; ++i) {
        const double start = ProcessCpuSeconds();
        work();
        best = std::min(best, ProcessCpuSeconds() - start);
    }
    return best;
}

} // namespace rz::test
