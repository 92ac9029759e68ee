#pragma once
// Calls into the application shell that the widget kit makes. The shell implements them; rectangles are in the
// OpenGL view's coordinates (points, origin at its lower-left corner). None returns a result or fails. Every one
// has done its work when it returns; texts are read as UTF-8 (invalid bytes become U+FFFD).
#include <string>

// Replaces the tool-tip rectangle the view holds under id (if any); with enable non-zero registers the
// rectangle with the text under that id, with enable zero only removes it.
void refreshToolTipArea(int id, int enable, float x, float y, float width, float height, std::string text);

// Replaces the tracking area held under key by this rectangle; the arrow cursor shows while the pointer is in it.
void addMouseTrackingArea(const char* key, float x, float y, float width, float height);

// Removes the tracking area held under key (nothing when there is none) and restores the tool's cursor.
void removeMouseTrackingArea(const char* key);

// Tells the shell that a panel closed itself, so its toolbar toggle follows: 0 tool panel, 1 colour panel, 2 layer
// panel; any other value does nothing.
void closePanel(int panel);

// Switches the GL view's tool state by name ("kTavrinStateDraw", ...); the cursor follows. Unknown names are logged.
void setTavrinState(const char* state);

// Asks for an image file and makes it the canvas background.
void importBackgroundImage();

// Clears the active layer.
void clearLayer();

// Sets the main window's title.
void setWindowTitle(const char* title);

// Asks whether the pending layer transform is to be applied; returns before the answer.
void alertApplyTransform();

// Has no effect; kept for the callers that make it.
void showProperty(bool show);

// Loads the plug-in bundles and hands their module records to the main view; the list is complete on return.
void loadPlugins();

// Hands the module records back to their bundles and unloads them.
void unloadPlugins();

// Turns the toolbar and menus on again after playback.
void exitFromPlayState();

// Writes the pointer's position on the screen, origin at the bottom-left of the main screen; returns 0.
int GetMousePotion(int* x, int* y);
