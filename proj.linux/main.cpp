#include "AppController.h"
#include "CIEAGLView.h"
#include "LogFile.h"
#include "ShellPaths.h"
#include "StartupChecks.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QSocketNotifier>
#include <QSurfaceFormat>
#include <QTimer>

#include <clocale>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int s_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    ssize_t ignored = ::write(s_signalPipe[1], &byte, 1);
    (void)ignored;
}

// SIGTERM, SIGINT and SIGHUP end the event loop, so the app shuts down as it does when its window closes; the
// working document stays for the next start unless nothing in it is unsaved.
void routeEndSignalsToQuit(QObject* context)
{
    if (::pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char buffer[16];
        while (::read(s_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (s_appControllerInstance)
            s_appControllerInstance->endingBySignal();
        // exit, not quit: quit first asks the windows to close, and the close question would hold it up.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &action, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // Standard output stays quiet: what the program prints goes to its log. The folder is made here only when
    // it can be; start-up checks it again and says what is wrong with it.
    const std::string cachesFolder = shellCachesFolder();
    openLog(prepareCachesFolder(cachesFolder).empty() ? cachesFolder : std::string());
    // One view point is one device pixel.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QSurfaceFormat::setDefaultFormat(CIEAGLView::glFormat());
    QApplication app(argc, argv);
    // The application turns motion compression on while it starts; every pointer and tablet sample counts.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
    // Qt takes the locale from the environment; numbers in documents and formats use the C form.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavrin"));
    // The desktop entry's name: Wayland's app id, so the session shows the entry's icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("tavrin"));
    routeEndSignalsToQuit(&app);

    AppController::Environment env;
    env.cachesFolder = cachesFolder;
    env.oldCachesFolder = shellOldCachesFolder();
    env.brushPackagePath = shellResourcePathStd("brush.dat");
    env.settingsPath = shellResourcePathStd("canvora.conf");
    for (const QString& file : app.arguments().mid(1))
        env.filesToOpen << QFileInfo(file).absoluteFilePath();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        env.visibleFrame = screen->availableGeometry();

    int status;
    {
        AppController controller;
        status = controller.applicationDidFinishLaunching(env);
        if (status == 0 && !controller.handedOver()) {
            // Files named on the command line open as the file manager's would, once the event loop runs.
            const QStringList files = env.filesToOpen;
            QTimer::singleShot(0, &controller, [&controller, files] {
                for (const QString& file : files)
                    controller.applicationOpenFile(file);
            });
            status = app.exec();
        }
        controller.shutdown();
    }
    closeLog();
    return status;
}
