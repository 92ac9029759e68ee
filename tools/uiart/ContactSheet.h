#pragma once
#include <string>

// Draws every shipped picture of the bundle at `bundleDir` on one labelled sheet (name, size, where it ships,
// cap insets and hot spots drawn as guides) and writes it to `outPath`. Returns 0, or 1 when a picture is
// missing (it is drawn as a red square) or the sheet cannot be written. Needs a QGuiApplication for text.
int writeContactSheet(const std::string& bundleDir, const std::string& outPath);
