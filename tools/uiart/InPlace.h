#pragma once
#include <QImage>
#include <QString>

#include <vector>

// Mock-ups of panels and bars built from the bundle's pictures where the layouts put them, for the contact
// sheet: the tool, colour, layer, text-path and background panels, the brush bar and the selection options.
std::vector<QImage> drawInPlace(const QString& bundle);
