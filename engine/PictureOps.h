#pragma once
// Pictures cut and shrunk to the size they are drawn at, so a list of many downloaded pictures
// costs what it shows and not what was downloaded. Pure functions on RGBA pictures, any thread.
#include "engine/Picture.h"

namespace bv {

// The part of `source` inside the rectangle (x, y, width, height), clipped to the picture; an
// empty picture when nothing is left or the source's pixels do not match its size.
Picture CropPicture(const Picture& source, int x, int y, int width, int height);

// `source` scaled down (each pixel the average of the area it covers) so that neither side
// exceeds maxSide, keeping its proportions; a copy when it already fits.
Picture ShrinkPicture(const Picture& source, int maxSide);

}  // namespace bv
