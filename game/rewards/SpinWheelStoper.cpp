/*
 * Counts the wheel's pegs that sweep past the pointer and logs a line for each. Update compares
 * the wheel's rotation with the one kept in lastRotation_; OnEnable and Resync reset that value
 * without counting anything.
 */
#include "game/rewards/SpinWheelStoper.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace {

constexpr float kDegreesPerRadian = 57.29577951308232f;

bv::Vec2 Centre(const bv::Rect& rect) {
    return {rect.x + rect.w / 2, rect.y + rect.h / 2};
}

}  // namespace

// With x first and "up" second, atan2 measures clockwise from 12 o'clock: a pointer straight to
// the right gives 90, one to the left -90.
float SpinWheelStoper::Direction() const {
    const bv::Node* centre = wheel.Get();
    if (!centre)
        return 0;
    bv::Vec2 from = Centre(centre->WorldRect());
    bv::Vec2 to = Centre(GetNode()->WorldRect());
    // Canvas y grows downwards, so "up" is -y.
    float dx = to.x - from.x, up = from.y - to.y;
    if (dx == 0 && up == 0)
        return 0;
    return std::atan2(dx, up) * kDegreesPerRadian;
}

// No sign flip as in Direction: here y already grows upwards.
float SpinWheelStoper::PegAngle(bv::Vec2 anchoredPosition) {
    return std::atan2(anchoredPosition.x, anchoredPosition.y) * kDegreesPerRadian;
}

int SpinWheelStoper::PegsPassing(const std::vector<float>& pegs, float pointer, float fromRotation,
                                 float toRotation) {
    double low = std::min(fromRotation, toRotation), high = std::max(fromRotation, toRotation);
    if (low == high)
        return 0;
    int count = 0;
    for (float peg : pegs) {
        // The peg is at the pointer whenever peg + rotation - pointer is a whole number of turns.
        double a = (peg + low - pointer) / 360.0, b = (peg + high - pointer) / 360.0;
        // Peg 10, pointer 0, rotation 340 to 370: 350/360 has floor 0 and 380/360 has floor 1, so
        // one pass. A peg level with the pointer counts at the high end but not at the low one, so
        // adjoining steps in one direction don't count it twice.
        count += static_cast<int>(std::floor(b) - std::floor(a));
    }
    return count;
}

std::vector<float> SpinWheelStoper::Pegs() const {
    std::vector<float> pegs;
    if (const bv::Node* centre = wheel.Get())
        for (const auto& child : centre->Children())
            if (child->Name().starts_with("Node"))
                pegs.push_back(PegAngle(child->transform.anchoredPosition));
    return pegs;
}

void SpinWheelStoper::OnEnable() {
    // Turns made while disabled must not count as contacts.
    if (const bv::Node* centre = wheel.Get())
        lastRotation_ = centre->transform.rotation;
}

void SpinWheelStoper::Update() {
    GetNode()->transform.anchoredPosition = restPosition;
    const bv::Node* centre = wheel.Get();
    if (!centre)
        return;
    float rotation = centre->transform.rotation;
    int passed = PegsPassing(Pegs(), Direction(), lastRotation_, rotation);
    lastRotation_ = rotation;
    for (int i = 0; i < passed; ++i) {
        ++contacts_;
        bv::Log::Info("Play Sound");
    }
}

void SpinWheelStoper::Resync() {
    // After a shift from 725 to 5, the next Update would otherwise count every peg twice.
    if (const bv::Node* centre = wheel.Get())
        lastRotation_ = centre->transform.rotation;
}
