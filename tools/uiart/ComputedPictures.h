#pragma once
#include <QImage>

#include <string>

// Pictures whose content follows from the code's own data: the colour wheel (the picker's mapping from a
// point to hue and saturation), the text-path preset buttons (the presets' control points) and the canvas
// backgrounds with their list.
QImage makeColourWheel();
QImage makePresetPicture(int index); // 0-based preset index

// Writes colour.png, text_bPathType1..15.png, the background pictures and backgroundConfig.txt into
// `resources`. False (after saying why on stderr) when a file could not be written.
bool writeComputedPictures(const std::string& resources);
