#pragma once
// Classifies a landscape screen by its aspect ratio.

enum class AspectRatio { Landscape_19_5x9 = 0, Landscape_16x9 = 1, Landscape_16x10 = 2, Landscape_4x3 = 3 };

class ResolutionHelper {
  public:
    // width / height in double precision: at least 1.87 is 19.5:9, at least 1.74 is 16:9, 1.6
    // (within the single-precision epsilon) is 16:10, anything else 4:3.
    static AspectRatio GetAspectRatio(double width, double height);
};
