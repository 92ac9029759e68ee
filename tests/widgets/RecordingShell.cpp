/*
 * Defines the shell bridge functions so that a call to one becomes an entry in a single
 * process-wide list instead of reaching a shell. Tests clear that list first and then read back
 * what a widget sent, and in what order.
 */
#include "RecordingShell.h"

#include "ShellBridge.h"

namespace widgettest {

std::vector<ShellCall>& shellCalls()
{
    // Built on first use, so a call made during static initialisation still finds a live list.
    static std::vector<ShellCall> calls;
    return calls;
}

std::vector<ShellCall> shellCallsOf(ShellCall::Kind kind)
{
    std::vector<ShellCall> out;
    for (const ShellCall& c : shellCalls()) {
        if (c.kind == kind)
            out.push_back(c);
    }
    return out;
}

} // namespace widgettest

using widgettest::ShellCall;
using widgettest::shellCalls;

void refreshToolTipArea(int id, int enable, float x, float y, float width, float height, std::string text)
{
    ShellCall c;
    c.kind = ShellCall::ToolTip;
    c.id = id;
    c.enable = enable;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    c.text = std::move(text);
    shellCalls().push_back(c);
}

void addMouseTrackingArea(const char* key, float x, float y, float width, float height)
{
    ShellCall c;
    c.kind = ShellCall::AddArea;
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    // A std::string must not be built from a null pointer, so a null key is recorded as empty
    // text.
    c.text = key ? key : "";
    shellCalls().push_back(c);
}

void removeMouseTrackingArea(const char* key)
{
    ShellCall c;
    c.kind = ShellCall::RemoveArea;
    c.text = key ? key : "";
    shellCalls().push_back(c);
}
