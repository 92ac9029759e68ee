#pragma once
// Calls into the application shell that the widget kit makes. The shell implements them; rectangles are in the
// OpenGL view's coordinates (points, origin at its lower-left corner). None returns a result or fails.
#include <string>

// Replaces the tool-tip rectangle the view holds under id (if any); with enable non-zero registers the
// rectangle with the text under that id, with enable zero only removes it.
void refreshToolTipArea(int id, int enable, float x, float y, float width, float height, std::string text);

// Replaces the tracking area held under key by this rectangle; the arrow cursor shows while the pointer is in it.
void addMouseTrackingArea(const char* key, float x, float y, float width, float height);

// Removes the tracking area held under key (nothing when there is none) and restores the tool's cursor.
void removeMouseTrackingArea(const char* key);
