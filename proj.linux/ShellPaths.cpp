/*
 * Builds the application's per-user folder paths from the environment and forwards resource
 * lookups; it creates no folder and checks none for existence.
 */
#include "ShellPaths.h"

#include "ShellResources.h"

#include <cstdlib>

namespace {

// An absolute value of the variable, else HOME + fallback; then /Tavrin.
std::string xdgTavrinFolder(const char* variable, const char* fallback)
{
    const char* xdg = std::getenv(variable);
    std::string base;
    if (xdg && xdg[0] == '/')
        base = xdg;
    else
    {
        const char* home = std::getenv("HOME");
        // Without HOME the base starts at the root, giving //.cache/Tavrin, which Linux reads as
        // /.cache/Tavrin.
        base = std::string(home && *home ? home : "/") + fallback;
    }
    return base + "/Tavrin";
}

} // namespace

std::string shellCachesFolder()
{
    return xdgTavrinFolder("XDG_STATE_HOME", "/.local/state");
}

std::string shellOldCachesFolder()
{
    return xdgTavrinFolder("XDG_CACHE_HOME", "/.cache");
}

std::string shellResourcePathStd(const char* fileName)
{
    return shellResourcePath(QString::fromUtf8(fileName)).toStdString();
}
