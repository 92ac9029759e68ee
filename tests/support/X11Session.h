#pragma once
// Running the real program from outside: a private X server per test, the program in a sandbox of its own
// (HOME and XDG folders), and the command-line X tools that drive and photograph it.
#include "TempDir.h"
#include "XwdImage.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavrin::test {

// Polls until pred holds or timeoutMs has passed; true when it held. Waits scale with TAVRIN_TEST_WAIT_SCALE.
bool pollUntil(const std::function<bool()>& pred, int timeoutMs, int stepMs = 50);
int scaledTimeout(int ms);

// An Xvfb server on a display number it picks itself (-displayfd).
class XvfbDisplay {
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool start(int width, int height, std::string* error);
    const std::string& name() const { return m_name; }  // ":N"

private:
    pid_t m_pid = -1;
    std::string m_name;
};

struct ExitStatus {
    bool exited = false;  // false: killed by a signal (or still running)
    int code = -1;
    int signal = 0;
};

// A child process with its own environment; its output goes to files.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& stdoutPath, const std::string& stderrPath);
    bool running();
    void sendSignal(int sig);
    // False when it did not end within timeoutMs.
    bool wait(int timeoutMs, ExitStatus* status);
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
    ExitStatus m_status;
};

// Runs a command to its end and returns its standard output; *status gets the exit code (-1 on failure).
std::vector<uint8_t> runCapture(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                int* status, int timeoutMs = 30000);

std::string readTextFile(const std::string& path);

// A sandbox for one run of the program: its own HOME, caches, configuration and runtime folders, the
// tutorial turned off, and helpers that drive it on the display.
class AppSandbox {
public:
    explicit AppSandbox(const std::string& display);

    const std::string& root() const { return m_dir.path(); }
    std::string cachesFolder() const { return root() + "/state/Tavrin"; }
    // Where earlier versions kept the working documents, and the program's own files.
    std::string oldCachesFolder() const { return root() + "/cache/Tavrin"; }
    std::string dataFolder() const { return root() + "/data/Tavrin"; }
    std::string documentsFolder() const { return root() + "/home/Documents"; }
    // The program's diagnostic lines of its last start.
    std::string logText() const { return readTextFile(cachesFolder() + "/tavrin.log"); }
    std::string workingDocument() const { return cachesFolder() + "/1374142160.064110.trdb"; }
    std::string lastRunDocument() const { return cachesFolder() + "/1374142160.000000.trdb"; }
    // The environment of the program and the tools; extra entries ("NAME=value") replace earlier ones.
    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const;

    // The program of the build's bundle, or another bundle's.
    static std::string bundleProgram();
    bool launch(ChildProcess* app, const std::string& tag, const std::vector<std::string>& extraEnv = {},
                const std::string& program = bundleProgram());
    std::string stderrOf(const std::string& tag) const { return readTextFile(root() + "/" + tag + ".err"); }
    std::string stdoutOf(const std::string& tag) const { return readTextFile(root() + "/" + tag + ".out"); }

    // xdotool with these arguments; its output.
    std::string xdotool(const std::vector<std::string>& args, int* status = nullptr) const;
    // The first visible window whose name matches (regular expression), of process pid when it is not 0,
    // polling up to timeoutMs; "" when none.
    std::string waitForWindow(const std::string& name, int timeoutMs, pid_t pid = 0) const;
    bool screenshot(XwdImage* image, std::string* error) const;
    // Polls screenshots until pred holds; the last one stays in *image.
    bool waitForScreen(const std::function<bool(const XwdImage&)>& pred, int timeoutMs, XwdImage* image) const;

private:
    TempDir m_dir;
    std::string m_display;
};

// Where a test leaves its screenshots for a person to look at (the build folder).
std::string screenshotFolder();

} // namespace tavrin::test
