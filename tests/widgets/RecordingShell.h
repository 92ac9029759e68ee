#pragma once
// A recording stand-in for the shell's bridges (ShellBridge.h): every call is kept in order for the test to read.
#include "cocos2d.h"

#include <string>
#include <vector>

namespace widgettest {

struct ShellCall {
    enum Kind { ToolTip, AddArea, RemoveArea } kind = ToolTip;
    int id = 0;
    int enable = 0;
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
    std::string text;  // the tool tip's text or the area's key

    cocos2d::CCRect rect() const { return cocos2d::CCRect(x, y, width, height); }
};

std::vector<ShellCall>& shellCalls();
// The calls of one kind, in order.
std::vector<ShellCall> shellCallsOf(ShellCall::Kind kind);

} // namespace widgettest
