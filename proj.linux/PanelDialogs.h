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
// The file fontconfig holds for the font's family, weight and slant; "" when it has none of that family.
std::string fontFilePath(const QFont& font);
