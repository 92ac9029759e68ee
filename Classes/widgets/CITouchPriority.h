#pragma once
// Touch priorities of the widget kit (lower hears a press first). The canvas, a standard handler, gets what
// none of these claimed.
enum {
    kCIPriorityControl = -10,  // every button and slider of bars and panels, colour items, tab buttons
    kCIPriorityColorPicker = -5,
    kCIPriorityTitleBar = -2,
    kCIPriorityBar = -1,
    kCIPriorityPanel = 0,  // panel bodies; scroll views register there too, without swallowing
};
