// Image files for the decoder tests, drawn in code and written into a private temporary folder.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>

namespace fixtures {

// Writes the image in the given format ("PNG", "JPG"); false when Qt could not write it.
bool Save(const QImage& image, const std::string& path, const char* format);
bool WriteText(const std::string& path, const std::string& text);

// A valid PNG of the given size whose header then claims width x height (CRC recomputed), so a reader
// that trusts the header without decoding sees the claimed size.
bool WritePngClaimingSize(const std::string& path, uint32_t width, uint32_t height);

}  // namespace fixtures
