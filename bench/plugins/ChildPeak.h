#pragma once
// Memory benchmarks' measure: work run in a child process of its own, whose peak resident size is read back
// (what the work added to the process), so one run's peak does not hide the next.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace benchpeak {

inline long maxRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The peak work added in MiB, or -1 when it failed (or was killed).
inline double childPeakMiB(const std::function<bool()>& work)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const long base = maxRssKiB();
        const bool done = work();
        const long peak = maxRssKiB();
        const double added = done ? double(peak - base) / 1024.0 : -1.0;
        (void)!write(pipeEnds[1], &added, sizeof added);
        _exit(0);
    }
    close(pipeEnds[1]);
    double added = -1;
    if (read(pipeEnds[0], &added, sizeof added) != sizeof added)
        added = -1;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return added;
}

} // namespace benchpeak
