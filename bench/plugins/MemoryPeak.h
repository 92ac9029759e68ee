#pragma once
// Memory benchmarks' measure: work run in a child process of its own, whose peak resident size is read back
// (what the work added to the process), so one run's peak does not hide the next; and a raster made a band at a
// time in one band's buffer, as the imports make it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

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

// Every band of a width x height raster made by make(first, rows, data) into one buffer of band rows.
template <typename Make> bool madeInBands(int width, int height, int band, const Make& make)
{
    std::vector<unsigned char> rows(size_t(width) * 4 * size_t(std::min(band, height)));
    for (int first = 0; first < height; first += band)
        if (!make(first, std::min(band, height - first), rows.data()))
            return false;
    return true;
}

} // namespace benchpeak
