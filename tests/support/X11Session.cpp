/*
 * Runs a private X server and programs as forked children, and looks at the screen through
 * command-line X tools. A display is started first. Its name then goes into the sandbox, whose
 * environment feeds the program, xdotool and xwd alike, so they meet on the same screen. Children
 * call dieWithParent before exec, and the parent reaps them with waitpid. Time limits given by
 * callers pass through scaledTimeout, so one variable stretches them together on a slow machine.
 */
#include "X11Session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tavrin::test {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers borrow the storage of v, so v must outlive the result and stay unchanged until
// exec. The closing null is how the exec functions find the end of the list.
std::vector<char*> cStrings(const std::vector<std::string>& v)
{
    std::vector<char*> out;
    for (const std::string& s : v)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

void makeFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0700);
}

} // namespace

// An unset variable counts as 1. Text that is no number reads as 0 and, like a negative factor,
// leaves ms as it is. A scale of 2.5 turns 20000 into 50000.
int scaledTimeout(int ms)
{
    const char* scale = std::getenv("TAVRIN_TEST_WAIT_SCALE");
    double factor = scale ? std::atof(scale) : 1.0;
    return factor > 0 ? int(ms * factor) : ms;
}

// A test killed by its time limit must not leave the X server or the application running on the machine.
static void dieWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after the prctl call. If it died before
    // that, the child already has another parent, and this comparison ends it.
    if (::getppid() != parent)
        ::_exit(127);
}

// The condition is tested before the clock, so it runs at least once even with a limit of 0, and
// once more after the last sleep.
bool pollUntil(const std::function<bool()>& pred, int timeoutMs, int stepMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(scaledTimeout(timeoutMs));
    for (;;) {
        if (pred())
            return true;
        if (Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

// The X server only notes a SIGTERM and acts on it when its wait for clients next wakes; one that lands just
// before that wait (the server busy with a client that has just gone) leaves it asleep with nothing to wake it.
// So the request is repeated until it ends, and a server that still has not gone is killed.
static void stopXServer(pid_t pid)
{
    // These five seconds are not scaled; only the 100 ms wait of each round is.
    const auto end = Clock::now() + std::chrono::seconds(5);
    int status;
    while (Clock::now() < end) {
        ::kill(pid, SIGTERM);
        // A successful waitpid also reaps the server, so returning here leaves no zombie.
        if (pollUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 100, 10))
            return;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

// The pid is kept as soon as the fork succeeds, so a server that never reported a display number
// is stopped here too.
XvfbDisplay::~XvfbDisplay()
{
    if (m_pid > 0)
        stopXServer(m_pid);
}

// The server writes its display number and a newline into a pipe, and reading that line also tells
// that it is ready for clients. On failure *error is set, so error must not be null.
bool XvfbDisplay::start(int width, int height, std::string* error)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        *error = "pipe failed";
        return false;
    }
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // The write end stays open across exec, so the server can be told its descriptor by number.
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> argv = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    // Taken before the fork, because the child needs its original parent's pid to compare with.
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        dieWithParent(parent);
        ::close(fds[0]);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        auto args = cStrings(argv);
        ::execvp("Xvfb", args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        *error = "fork failed";
        return false;
    }
    m_pid = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = Clock::now() + std::chrono::milliseconds(scaledTimeout(20000));
    // The parent has closed its own write end, so a server that exits early gives end of file and
    // ends the loop at once. The bytes "9", "9" and a newline give the name ":99".
    while (Clock::now() < end) {
        // Short polls let the loop look at the deadline again while the server is silent.
        if (::poll(&p, 1, 100) > 0) {
            char c;
            ssize_t n = ::read(fds[0], &c, 1);
            if (n <= 0 || c == '\n')
                break;
            number += c;
        }
    }
    ::close(fds[0]);
    if (number.empty()) {
        *error = "Xvfb gave no display number";
        return false;
    }
    m_name = ":" + number;
    return true;
}

ChildProcess::~ChildProcess()
{
    // A reaped pid may already belong to another process, so it must not be signalled.
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        int status;
        ::waitpid(m_pid, &status, 0);
    }
}

// True means only that the fork worked. A program that cannot be executed shows up later as exit
// code 127. argv[0] must be a path, since PATH is not searched. The child gets a process group of
// its own, while sendSignal reaches the child alone.
bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& stdoutPath, const std::string& stderrPath)
{
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        dieWithParent(parent);
        // Both files are emptied on each start, so an earlier run's output under the same path is
        // lost.
        int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setpgid(0, 0);
        auto args = cStrings(argv);
        auto envp = cStrings(env);
        ::execve(argv[0].c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0)
        return false;
    m_pid = pid;
    m_reaped = false;
    return true;
}

// Asking also reaps: the first call after the child ends collects its status and stores it, and
// later calls answer from m_reaped.
bool ChildProcess::running()
{
    if (m_pid <= 0 || m_reaped)
        return false;
    int status;
    pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_reaped = true;
        // Exit code 3 gives exited true, code 3, signal 0. A SIGKILL gives exited false, code -1,
        // signal 9.
        m_status.exited = WIFEXITED(status);
        m_status.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_status.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        return false;
    }
    return true;
}

void ChildProcess::sendSignal(int sig)
{
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, sig);
}

// On a timeout the child keeps running and *status is untouched. Once it has ended, further calls
// return at once with the stored status.
bool ChildProcess::wait(int timeoutMs, ExitStatus* status)
{
    bool ended = pollUntil([this] { return !running(); }, timeoutMs, 20);
    if (ended && status)
        *status = m_status;
    return ended;
}

// The exit code is stored only for a normal exit, so *status stays -1 after a failed pipe or fork
// or a death by signal. A command that cannot be executed gives 127. Its standard error is
// discarded.
std::vector<uint8_t> runCapture(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                int* status, int timeoutMs)
{
    std::vector<uint8_t> output;
    if (status)
        *status = -1;
    int fds[2];
    if (::pipe(fds) != 0)
        return output;
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        dieWithParent(parent);
        ::close(fds[0]);
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(fds[1], 1);
        ::dup2(devnull, 2);
        auto args = cStrings(argv);
        auto envp = cStrings(env);
        ::execvpe(argv[0].c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return output;
    }
    const auto end = Clock::now() + std::chrono::milliseconds(scaledTimeout(timeoutMs));
    pollfd p{fds[0], POLLIN, 0};
    uint8_t buffer[65536];
    for (;;) {
        // Recomputed every round, so a command that keeps writing cannot stretch the total limit.
        int remaining = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        if (remaining <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(&p, 1, std::min(remaining, 200)) <= 0)
            continue;
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        // End of file comes when the last holder of the write end closes it, which is why the
        // parent closed its copy above.
        if (n <= 0)
            break;
        output.insert(output.end(), buffer, buffer + n);
    }
    ::close(fds[0]);
    int st;
    ::waitpid(pid, &st, 0);
    // A command killed at the limit did not exit normally, so its status stays -1 while the output
    // read so far is still returned.
    if (status && WIFEXITED(st))
        *status = WEXITSTATUS(st);
    return output;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readTextFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

AppSandbox::AppSandbox(const std::string& display) : m_display(display)
{
    // mkdir makes one level at a time, so "/config" has to come before "/config/Tavrin".
    for (const char* sub : {"/home", "/cache", "/state", "/config", "/config/Tavrin", "/data", "/runtime", "/docs"})
        makeFolder(root() + sub);
    std::ofstream conf(root() + "/config/Tavrin/Tavrin.conf");
    conf << "[General]\nHideFennickHelpWindow=true\n";
}

// Inherited variables come first, without those the sandbox controls, then the sandbox's own
// values, then the extras, which win over both.
std::vector<std::string> AppSandbox::environment(const std::vector<std::string>& extra) const
{
    // The "=" belongs to each prefix, so "HOME=" does not match a longer name that starts with
    // HOME. XDG_DOCUMENTS_DIR and WAYLAND_DISPLAY are removed without a new value.
    static const char* const replaced[] = {"DISPLAY=", "HOME=", "XDG_CACHE_HOME=", "XDG_CONFIG_HOME=",
                                           "XDG_DATA_HOME=", "XDG_STATE_HOME=", "XDG_RUNTIME_DIR=", "XDG_DOCUMENTS_DIR=",
                                           "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        bool skip = false;
        for (const char* prefix : replaced)
            skip = skip || entry.rfind(prefix, 0) == 0;
        if (!skip)
            env.push_back(entry);
    }
    env.push_back("DISPLAY=" + m_display);
    env.push_back("HOME=" + root() + "/home");
    env.push_back("XDG_CACHE_HOME=" + root() + "/cache");
    env.push_back("XDG_CONFIG_HOME=" + root() + "/config");
    env.push_back("XDG_DATA_HOME=" + root() + "/data");
    env.push_back("XDG_STATE_HOME=" + root() + "/state");
    env.push_back("XDG_RUNTIME_DIR=" + root() + "/runtime");
    env.push_back("QT_QPA_PLATFORM=xcb");
    for (const std::string& e : extra) {
        // The name keeps its "=", so "A=1" replaces "A=0" but leaves "AB=0". An extra must contain
        // "=", because an empty name would match every entry.
        std::string name = e.substr(0, e.find('=') + 1);
        for (auto it = env.begin(); it != env.end();)
            it = it->rfind(name, 0) == 0 ? env.erase(it) : it + 1;
        env.push_back(e);
    }
    return env;
}

std::string AppSandbox::bundleProgram()
{
    return std::string(TAVRIN_BUNDLE_RESOURCES) + "/../bin/tavrin";
}

// The tag names the two output files, and stdoutOf and stderrOf find them by the same tag.
bool AppSandbox::launch(ChildProcess* app, const std::string& tag, const std::vector<std::string>& extraEnv,
                        const std::string& program)
{
    return app->start({program}, environment(extraEnv), root() + "/" + tag + ".out", root() + "/" + tag + ".err");
}

std::string AppSandbox::xdotool(const std::vector<std::string>& args, int* status) const
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<uint8_t> out = runCapture(argv, environment(), status);
    return std::string(out.begin(), out.end());
}

std::string AppSandbox::waitForWindow(const std::string& name, int timeoutMs, pid_t pid) const
{
    std::string id;
    // With --all a window must match both the name and the pid when a pid is given; otherwise
    // either would do.
    std::vector<std::string> args = {"search", "--all", "--onlyvisible", "--name", name};
    if (pid > 0) {
        args.insert(args.begin() + 1, {"--pid", std::to_string(pid)});
    }
    pollUntil(
        [&] {
            std::string out = xdotool(args);
            size_t nl = out.find('\n');
            // xdotool prints one window id per line, and the first is taken. Output without a
            // newline counts as no window yet.
            id = nl == std::string::npos ? std::string() : out.substr(0, nl);
            return !id.empty();
        },
        timeoutMs, 100);
    return id;
}

bool AppSandbox::screenshot(XwdImage* image, std::string* error) const
{
    // Only exit code 0 lets the dump reach the parser, so a failed xwd is reported as such.
    int status = -1;
    std::vector<uint8_t> dump = runCapture({"xwd", "-root", "-silent"}, environment(), &status);
    if (status != 0) {
        *error = "xwd failed";
        return false;
    }
    return XwdImage::parse(dump, image, error);
}

bool AppSandbox::waitForScreen(const std::function<bool(const XwdImage&)>& pred, int timeoutMs,
                               XwdImage* image) const
{
    const bool shown = pollUntil(
        [&] {
            // A failed screenshot counts as "not yet", and its reason is dropped so that polling
            // goes on.
            std::string error;
            return screenshot(image, &error) && pred(*image);
        },
        timeoutMs, 150);
    // What the screen showed when the wait gave up, for whoever reads the failure.
    if (!shown && image->width > 0) {
        // The process id keeps test processes running side by side apart, and the counter keeps
        // apart the timeouts within one process.
        static int s_timeouts = 0;
        const std::string file = screenshotFolder() + "/timeout-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(++s_timeouts) + ".png";
        if (image->savePng(file))
            std::fprintf(stderr, "the last screenshot of the wait: %s\n", file.c_str());
    }
    return shown;
}

std::string screenshotFolder()
{
    // The mkdir that follows fails harmlessly when the folder already exists, so callers can ask
    // for it repeatedly.
    std::string folder = std::string(TAVRIN_BUNDLE_RESOURCES) + "/../../e2e-screenshots";
    ::mkdir(folder.c_str(), 0755);
    return folder;
}

} // namespace tavrin::test
