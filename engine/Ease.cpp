/*
 * Evaluates an easing curve by splitting the enum value into a curve family and a direction, then
 * deriving the result from that family's "in" function. The enum order and the table in Evaluate
 * must therefore stay in step.
 */
#include "engine/Ease.h"

#include <cmath>
#include <numbers>

namespace bv {
namespace {

// Each curve is written once as its "in" form; out and in-out are derived from it.
using Curve = float (*)(float);

float Sine(float t) {
    return 1 - std::cos(t * std::numbers::pi_v<float> / 2);
}
float Quad(float t) {
    return t * t;
}
float Cubic(float t) {
    return t * t * t;
}
float Quart(float t) {
    return t * t * t * t;
}
// The power alone would give about 0.001 at zero, so the start is pinned.
float Expo(float t) {
    return t <= 0 ? 0 : std::pow(2.f, 10 * t - 10);
}
float Circ(float t) {
    return 1 - std::sqrt(1 - t * t);
}
float Back(float t) {
    constexpr float s = 1.70158f;
    return t * t * ((s + 1) * t - s);
}
float Elastic(float t) {
    if (t <= 0 || t >= 1)
        return t;
    constexpr float c = 2 * std::numbers::pi_v<float> / 3;
    return -std::pow(2.f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * c);
}
// Four parabolas of shrinking height; each branch shifts t to the middle of its own arc. At t = 1
// the last gives 0.015625 + 0.984375 = 1.
float BounceOut(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d)
        return n * t * t;
    if (t < 2 / d)
        return t -= 1.5f / d, n * t * t + 0.75f;
    if (t < 2.5f / d)
        return t -= 2.25f / d, n * t * t + 0.9375f;
    return t -= 2.625f / d, n * t * t + 0.984375f;
}
float Bounce(float t) {
    return 1 - BounceOut(1 - t);
}

float In(Curve c, float t) {
    return c(t);
}
float Out(Curve c, float t) {
    return 1 - c(1 - t);
}
float InOut(Curve c, float t) {
    // Each half runs the curve at double speed and half height. Quad at 0.75 gives 1 - 0.25 / 2 =
    // 0.875.
    return t < 0.5f ? c(2 * t) / 2 : 1 - c(2 - 2 * t) / 2;
}

}  // namespace

float Evaluate(Ease ease, float t) {
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    static constexpr Curve curves[] = {Sine, Quad, Cubic, Quart, Expo, Circ, Back, Elastic, Bounce};
    if (ease == Ease::Linear)
        return t;
    // Families come in threes after Linear: OutCubic is 8, so index is 7, 7 / 3 picks Cubic and 7
    // % 3 picks Out.
    int index = static_cast<int>(ease) - 1;
    Curve curve = curves[index / 3];
    switch (index % 3) {
        case 0:
            return In(curve, t);
        case 1:
            return Out(curve, t);
        default:
            return InOut(curve, t);
    }
}

}  // namespace bv
