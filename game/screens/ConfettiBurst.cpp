/*
 * Creates coloured slips on the first showing and throws them again on each later one. OnEnable
 * seeds a local Scatter from the burst counter, builds the children once, then lets Burst reset
 * every slip and start its own tween sequence. Nothing here removes the slips: they fade to zero
 * opacity and wait as children for the next showing.
 */
#include "game/screens/ConfettiBurst.h"

#include <string>

#include "engine/Node.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"
#include "game/screens/Theme.h"

namespace {

// The slips' own scatter, so that a celebration leaves the game's random sequence alone.
class Scatter {
  public:
    explicit Scatter(unsigned seed) : state_(seed * 2654435761u + 1) {}
    // The upper bound is excluded, so Range(-50, 51) gives -50 to 50; high must be greater than
    // low, or the remainder divides by zero. The shift drops the lowest bits, which vary least in
    // this kind of generator.
    int Range(int low, int high) {
        state_ = state_ * 1664525u + 1013904223u;
        return low + static_cast<int>((state_ >> 8) % static_cast<unsigned>(high - low));
    }

  private:
    unsigned state_;
};

void Burst(bv::Node& node, Scatter& scatter, double seconds) {
    bv::Rect area = node.WorldRect();
    // An area without a size falls back to 1080 by 1920, so the slips still spread.
    const float width = area.w > 0 ? area.w : 1080, height = area.h > 0 ? area.h : 1920;
    for (auto& child : node.Children()) {
        bv::Node& piece = *child;
        auto* image = piece.Get<bv::Image>();
        // In from just above the top centre, spreading out, then down over the lower part.
        float x = static_cast<float>(scatter.Range(-50, 51)) / 100 * width;
        float peak = static_cast<float>(scatter.Range(5, 30)) / 100 * height;
        float fall = static_cast<float>(scatter.Range(55, 95)) / 100 * height;
        double delay = scatter.Range(0, 30) / 100.0;
        piece.transform.anchoredPosition = {x * 0.1f, 40};
        piece.transform.rotation = static_cast<float>(scatter.Range(0, 360));
        if (image)
            image->color.a = 1;
        auto sequence = bv::Tweens::NewSequence(piece);
        sequence->SetDelay(delay);
        // The moves run one after the other. With a width of 1080 and a draw of 50, x is 540: the
        // slip starts at 54, reaches 378 after a quarter of the time and ends at 540.
        sequence->Append(bv::Tweens::Move(piece, {x * 0.7f, -peak}, seconds * 0.25)
                             .SetEase(bv::Ease::OutQuad)
                             .shared_from_this());
        sequence->Append(
            bv::Tweens::Move(piece, {x, -fall}, seconds * 0.75).SetEase(bv::Ease::InSine).shared_from_this());
        // Inserted at 0, the spin of one to three turns runs alongside both moves instead of after
        // them.
        sequence->Insert(
            0, bv::Tweens::Rotate(piece, piece.transform.rotation + scatter.Range(360, 1080), seconds)
                   .SetEase(bv::Ease::Linear)
                   .shared_from_this());
        // With 2.5 seconds the fade runs from 1.75 to 2.5. It leaves the opacity at 0, which is
        // why each burst first sets it back to 1.
        if (image)
            sequence->Insert(seconds * 0.7, bv::Tweens::Fade(*image, 0, seconds * 0.3).shared_from_this());
    }
}

}  // namespace

void ConfettiBurst::OnEnable() {
    bv::Node& node = *GetNode();
    Scatter scatter(static_cast<unsigned>(bursts_++));
    // The piece count and the sizes are settled here once; changing `pieces` after the first
    // showing has no effect.
    if (!built_) {
        built_ = true;
        const bv::Color colors[] = {Theme::Accent, Theme::AccentOrange, Theme::Correct,
                                    Theme::Wrong,  Theme::Blue,         Theme::TextLight};
        for (int i = 0; i < pieces; ++i) {
            bv::Node* piece = node.CreateChild("Piece" + std::to_string(i));
            piece->transform.anchorMin = piece->transform.anchorMax = {0.5f, 1};
            piece->transform.sizeDelta = {static_cast<float>(scatter.Range(14, 26)),
                                          static_cast<float>(scatter.Range(26, 44))};
            auto* image = piece->Add<bv::Image>();
            image->shape = i % 3 == 0 ? bv::Image::Shape::Circle : bv::Image::Shape::Rect;
            image->color = colors[i % 6];
            image->raycastTarget = false;
        }
    }
    Burst(node, scatter, seconds);
}
