// The engine's few reaches into the operating system: bundle resources, whole text files, sleeping,
// UTF-8 decoding and image decoding. Internal to the engine; only GetImageInfo is exported (XRD_GetImageInfo).
// It may call the C++ and POSIX libraries and Qt Gui only: nothing else of the engine.
#pragma once

#include <string>

// Largest image side the decoder accepts, for the file and for the requested size.
constexpr int kMaxImageSide = 16384;

// The folder resources are looked up in. By default it is <folder of the module holding the engine>/../
// Resources (lib/../Resources beside libcanvora.so, bin/../Resources for a program linking the engine
// statically), never the current directory or the environment. Tests and build tools set their own; an
// empty root restores the default.
void SetResourceRoot(const std::string& root);
std::string GetResourceRoot();

// "name.ext" split at its last dot; a name without a dot, longer than 255 bytes or with an extension
// longer than 127 bytes gives "".
std::string getFullPathForResource(const std::string& fileName);
// The path of the existing file name.type in the resource folder ("name" alone for an empty type), or ""
// when there is none. A name that could leave the folder ("/" or ".." anywhere) gives "".
std::string getFullPathForResource(const std::string& name, const std::string& type);

// The file's bytes as they are stored (UTF-8 text by convention, not validated); "" when it cannot be read.
std::string getContentOfFile(const std::string& path);

// Blocks the calling thread for the given seconds, fractions included; zero, negative or NaN return at once.
void MySleep(double seconds);

// One char32_t per code point (UTF-32 in host order, little-endian here). Each ill-formed sequence
// (overlong, surrogate, above U+10FFFF, truncated, stray continuation byte) becomes one U+FFFD per maximal
// subpart, as Unicode recommends, and decoding goes on with the next byte.
std::u32string UTF8toWchar(const std::string& utf8);

// Without a buffer: writes the size of the image (the resource file pathOrName when isResource is set,
// else the file at that path) and returns 0; -1 when it cannot be read as an image or a side exceeds
// kMaxImageSide (nothing written).
// With a buffer of width * |height| * 4 bytes: draws the image scaled to width x |height| as premultiplied
// RGBA (bytes R, G, B, A), bottom row first, or top row first when the height is negative (then written
// back positive). Returns 0, or -1 with the buffer and sizes untouched when a size is 0, negative (width),
// over kMaxImageSide, or the image cannot be read. byteOrderFlag is accepted for callers; every value gives
// the byte order R, G, B, A.
int GetImageInfo(const char* pathOrName, int isResource, int* pnWidth, int* pnHeight, unsigned char* pBufRGBA,
                 int byteOrderFlag);
