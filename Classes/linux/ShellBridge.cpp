// The scene's calls into the shell: each posts its notification, which the controller handles before the call
// returns; the tool-tip bridge goes to the controller directly.
#include "ShellBridge.h"

#include "ShellBridgeHost.h"
#include "ShellNotificationCenter.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

using tavrin::ShellDictionary;
using tavrin::ShellNotificationCenter;

namespace {

// Takes the object by value and moves it on, so a dictionary or string built in the call is not
// copied here; without one, an empty object is sent.
void post(const char* name, tavrin::ShellObject object = {})
{
    ShellNotificationCenter::defaultCenter().post(name, std::move(object));
}

// Null becomes an empty string, because building a std::string from a null pointer is undefined.
std::string text(const char* s)
{
    return s ? std::string(s) : std::string();
}

// A function-local static is made at its first use, so a receiver can be set or asked for whatever
// the order in which other files' globals are initialised.
ToolTipAreaReceiver& toolTipReceiver()
{
    static ToolTipAreaReceiver receiver;
    return receiver;
}

} // namespace

void setToolTipAreaReceiver(ToolTipAreaReceiver receiver)
{
    toolTipReceiver() = std::move(receiver);
}

void closePanel(int panel)
{
    // The panel number is the index: 0 tool, 1 colour, 2 layer. Other numbers post nothing.
    static const char* const names[] = {"closeToolPanel", "closeColorPanel", "closeLayerPanel"};
    if (panel >= 0 && panel < 3)
        post(names[panel]);
}

void refreshToolTipArea(int id, int enable, float x, float y, float width, float height, std::string tip)
{
    // Calling an empty std::function throws, hence the test.
    if (toolTipReceiver())
        toolTipReceiver()(tavrin::ShellRect{x, y, width, height}, tip, id, enable != 0);
}

void addMouseTrackingArea(const char* key, float x, float y, float width, float height)
{
    post("addMouseTrackingArea",
         ShellDictionary{{"key", text(key)}, {"x", x}, {"y", y}, {"width", width}, {"height", height}});
}

void removeMouseTrackingArea(const char* key)
{
    post("removeMouseTrackingArea", ShellDictionary{{"key", text(key)}});
}

void setTavrinState(const char* state)
{
    post("setTavrinState", text(state));
}

void importBackgroundImage()
{
    post("importBackgroundImage");
}

void clearLayer()
{
    post("clearLayer");
}

void setWindowTitle(const char* title)
{
    post("setWindowTitle", text(title));
}

void alertApplyTransform()
{
    post("alertApplyTransform");
}

void showProperty(bool show)
{
    post("showProperty", show);
}

void loadPlugins()
{
    post("loadPlugins");
}

void unloadPlugins()
{
    post("unloadPlugins");
}

void exitFromPlayState()
{
    post("exitFromPlayState");
}

int GetMousePotion(int* x, int* y)
{
    const QPoint pos = QCursor::pos();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Qt counts y downwards, while the caller gets it upwards from the primary screen's bottom
    // edge: on a screen 1080 high starting at 0, a cursor at 100 gives 980. Without a screen,
    // bottom is 0 and y comes out negated.
    const int bottom = screen ? screen->geometry().y() + screen->geometry().height() : 0;
    if (x)
        *x = pos.x();
    if (y)
        *y = bottom - pos.y();
    return 0;
}
