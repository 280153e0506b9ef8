/*
 * Draws the progress track as a row of stations with a chest at the end. Build creates the nodes
 * and calls Show, which puts the pictures and colours for a state on them. Show finds its nodes by
 * name, so the names given in Build must stay as they are, and it can be called again on the same
 * track for a new state.
 */
#include "game/screens/ProgressTrackUi.h"

#include "engine/Node.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace ProgressTrackUi {
namespace {

constexpr float kHeight = 150;
constexpr float kDot = 78;

// Reuses the node's image if it has one, so repeated calls from Show do not pile up components. If
// the named picture cannot be used, the old one is cleared and a circle in the fallback colour
// takes its place.
bv::Image* Picture(Node& node, const std::string& name, bv::Color fallback) {
    auto* image = node.Get<bv::Image>();
    if (!image)
        image = node.Add<bv::Image>();
    image->raycastTarget = false;
    image->preserveAspect = true;
    if (!Theme::UsePicture(*image, name)) {
        image->picture = nullptr;
        image->shape = bv::Image::Shape::Circle;
        image->color = fallback;
    }
    return image;
}

}  // namespace

Node* Build(Node& parent, const std::string& name, int state, float width) {
    Node* track = Theme::Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, {width, kHeight});
    const float chestSpace = 170;
    const float lineWidth = width - chestSpace;
    // Each station gets an equal slot and sits in its middle. A width of 770 leaves a line of 600
    // and slots of 100, with stations at 50, 150 and so on to 550.
    const float gap = lineWidth / Steps;

    // One slot shorter than the line, so the bar runs from the first station's centre to the last
    // one's: 50 to 550 in the same example.
    Node* bar =
        Theme::Place(*track->CreateChild("Bar"), {0, 0.5f}, {lineWidth / 2, 0}, {lineWidth - gap, 18});
    auto* barImage = bar->Add<bv::Image>();
    barImage->shape = bv::Image::Shape::RoundedRect;
    barImage->cornerRadius = 9;
    barImage->color = {0, 0, 0, 0.35f};
    barImage->raycastTarget = false;

    for (int c = 0; c < Steps; ++c) {
        Node* station = Theme::Place(*track->CreateChild("State" + std::to_string(c)), {0, 0.5f},
                                     {gap * (c + 0.5f), 0}, {kDot, kDot});
        Node* dot = station->CreateChild("Dot");
        dot->transform.Stretch();
        Node* tick = station->CreateChild("Tick");
        tick->transform.Stretch();
        tick->transform.sizeDelta = {-22, -22};
    }
    Node* chest = Theme::Place(*track->CreateChild("ChestIcon"), {1, 0.5f}, {-chestSpace / 2, 0}, {150, 150});
    Picture(*chest, "ui/chest_closed", Theme::AccentOrange);
    Node* ready =
        Theme::Place(*track->CreateChild("ReadyChest"), {1, 0.5f}, {-chestSpace / 2, 0}, {160, 160});
    Picture(*ready, "ui/chest_ready", Theme::Accent);
    // Swells the open chest to 1.08 and back without end; -1 means endless loops.
    bv::Tweens::Scale(*ready, 1.08f, 0.6).SetEase(bv::Ease::InOutSine).SetLoops(-1, bv::LoopType::Yoyo);
    Show(*track, state);
    return track;
}

// A negative state leaves the stations all grey, and a state of Steps or more marks them all done
// and swaps the chest.
void Show(Node& track, int state) {
    for (int c = 0; c < Steps; ++c) {
        Node* station = track.Find("State" + std::to_string(c));
        if (!station)
            continue;
        const char* dot = c < state ? "ui/dot_active" : c == state ? "ui/dot_ongoing" : "ui/dot_inactive";
        bv::Color dotColor = c < state ? Theme::Correct : c == state ? Theme::AccentOrange : Theme::Grey;
        Picture(*station->Find("Dot"), dot, dotColor);
        // The fallback for a missing tick is fully transparent, so an unfinished station shows its
        // dot alone.
        Picture(*station->Find("Tick"), c < state ? "ui/tick_active" : "ui/tick_inactive",
                c < state ? Theme::TextLight : bv::Color{1, 1, 1, 0});
    }
    bool ready = state >= Steps;
    if (Node* chest = track.Find("ChestIcon"))
        chest->SetActive(!ready);
    if (Node* open = track.Find("ReadyChest"))
        open->SetActive(ready);
}

}  // namespace ProgressTrackUi
