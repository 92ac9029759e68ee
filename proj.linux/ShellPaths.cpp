#include "ShellPaths.h"

#include "ShellResources.h"

#include <cstdlib>

std::string shellCachesFolder()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg && xdg[0] == '/')
        base = xdg;
    else
    {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : "/") + "/.cache";
    }
    return base + "/Tavrin";
}

std::string shellResourcePathStd(const char* fileName)
{
    return shellResourcePath(QString::fromUtf8(fileName)).toStdString();
}
