#include "LogFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

int s_logFd = -1;
std::thread s_copier;

void writeAll(int fd, const char* bytes, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        bytes += n;
        size -= n;
    }
}

void outputTo(int fd)
{
    std::fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
    // Lines reach the file as they are printed, also when the program ends abruptly.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

void outputNowhere()
{
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        outputTo(null);
        ::close(null);
    }
}

} // namespace

void openLog(const std::string& folder)
{
    // Appending: a second start that hands its files over adds its lines to the running one's log.
    s_logFd = folder.empty() ? -1
                             : ::open((folder + "/tavrin.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (s_logFd < 0) {
        outputNowhere();
        return;
    }
    const char* debug = std::getenv("TAVRIN_DEBUG");
    int pipeFds[2];
    if (!(debug && std::strcmp(debug, "1") == 0) || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        outputTo(s_logFd);
        return;
    }
    // Both places: a thread copies what is printed into the log and onto standard error.
    outputTo(pipeFds[1]);
    ::close(pipeFds[1]);
    const int in = pipeFds[0];
    s_copier = std::thread([in] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            writeAll(s_logFd, buffer, n);
            writeAll(STDERR_FILENO, buffer, n);
        }
        ::close(in);
    });
}

void restartLog()
{
    if (s_logFd < 0)
        return;
    std::fflush(stdout);
    if (::ftruncate(s_logFd, 0) != 0)
        std::fprintf(stderr, "Tavrin: cannot empty its log: %s\n", std::strerror(errno));
}

void closeLog()
{
    if (s_logFd < 0)
        return;
    // The copier ends when the last writer of its pipe, standard output, goes.
    outputNowhere();
    if (s_copier.joinable())
        s_copier.join();
    ::close(s_logFd);
    s_logFd = -1;
}
