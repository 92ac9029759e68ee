#pragma once
#include <QImage>

#include <string>
#include <vector>

// The canvas background pictures the background panel offers, in list order. The first stands for "no
// background": choosing it clears the background, so it is a cell picture, not a tile. Every other picture
// is a seamless tile, since the canvas repeats it.
struct BackgroundPicture {
    std::string name; // the list entry; the picture is name + ".png"
    QImage image;
};

std::vector<BackgroundPicture> makeBackgrounds();

// Size of the tiles, and of the "no background" cell (the panel's 60-px cells).
inline constexpr int kBackgroundTileSize = 256;
inline constexpr int kBackgroundNoneSize = 60;
