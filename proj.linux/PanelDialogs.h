#pragma once
// The Qt side of the colour and font panels: the shared dialogs behind MyColorPanelMac and MyFontPanelMac.
#include "PanelBridges.h"

#include <string>

class QColorDialog;
class QFont;
class QFontDialog;

// The shared dialogs, made on first use; null without a widget application.
QColorDialog* sharedColorPanel();
QFontDialog* sharedFontPanel();
// The file of the font the dialog names, as fontconfig resolves it: the family (a foundry in brackets after it
// changes nothing) in its nearest weight and slant, a generic name ("Sans Serif", "Serif", "Monospace") as the
// face fontconfig draws it with, a family configured as an alias of installed ones as one of those. "" when
// there is none, or no file of it can be drawn (only scalable fonts are). A collection's file is given whole:
// the text draws its first face.
std::string fontFilePath(const QFont& font);
