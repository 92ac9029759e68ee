// The PNG writer of Export and Copy: premultiplied RGBA rows in, a PNG of straight alpha out, encoded on every
// core. Pixels are un-premultiplied by Qt's own conversion, so the file holds what Qt's PNG writer would store.
#pragma once

#include <QByteArray>
#include <QString>

namespace tavrin {

// rows: height rows of width RGBA8888 premultiplied pixels, top row first, packed (width * 4 bytes a row).
// Encodes them into out. False, with the reason in error, when the size is out of range or memory runs out.
bool EncodePremultipliedPng(const unsigned char* rows, int width, int height, QByteArray& out, QString* error);

// Encodes as above and writes the file atomically: on any failure (no room, no such folder, no memory) the
// path is left as it was and error says why.
bool WritePremultipliedPng(const unsigned char* rows, int width, int height, const QString& path, QString* error);

}  // namespace tavrin
