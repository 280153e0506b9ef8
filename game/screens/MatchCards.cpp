/*
 * Makes the building blocks of a match screen: a player's card with a round portrait, flag and
 * name, the versus badge, and a backdrop of rays. Each function adds nodes under the parent it is
 * given and returns pointers to the parts the caller fills in or reveals later. MakeCard uses
 * MakeFlag for its corner flag, while the badge and the backdrop stand alone.
 */
#include "game/screens/MatchCards.h"

#include "game/screens/Theme.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace MatchCards {
namespace {

// The search backdrop: rays of two purples turning around the middle of the cards.
bv::PicturePtr SearchBackdrop() {
    auto picture = std::make_shared<bv::Picture>();
    picture->width = 270;
    picture->height = 480;
    picture->name = "theme/search";
    // Four bytes a pixel, row by row, which is the layout the index below relies on.
    picture->rgba.resize(static_cast<size_t>(picture->width) * picture->height * 4);
    const float cx = 135, cy = 180;
    for (int y = 0; y < picture->height; ++y) {
        for (int x = 0; x < picture->width; ++x) {
            // The angle runs from -pi to pi. Shifted by pi and divided by pi / 10 it gives 20
            // wedges of 18 degrees, and as that number is even the colours still alternate where
            // the circle closes.
            float angle = std::atan2(y - cy, x - cx);
            bool ray = static_cast<int>(std::floor((angle + 3.14159265f) / (3.14159265f / 10))) % 2 == 0;
            // The farthest corner is about 329 away, so d reaches about 0.78 and a faint glow of
            // about 0.08 remains there.
            float d = std::min(1.f, std::hypot(x - cx, y - cy) / 420.f);
            bv::Color c = ray ? Theme::Panel : Theme::BackgroundTop;
            float glow = (1 - d) * 0.35f;
            uint8_t* p = &picture->rgba[(static_cast<size_t>(y) * picture->width + x) * 4];
            // Clamped before the cast, because a sum above 1 would not fit in a byte.
            p[0] = static_cast<uint8_t>(255 * std::min(1.f, c.r + glow * 0.5f));
            p[1] = static_cast<uint8_t>(255 * std::min(1.f, c.g + glow * 0.3f));
            p[2] = static_cast<uint8_t>(255 * std::min(1.f, c.b + glow * 0.6f));
            p[3] = 255;
        }
    }
    return picture;
}

}  // namespace

bv::Image* MakeFlag(bv::Node& portrait, const std::string& name, float size) {
    // Sits inside the portrait's lower right corner. For a size of 200 the frame is 84 by 60 and
    // its middle is 24 in from both edges.
    bv::Node* frame = Theme::Place(*portrait.CreateChild("FlagFrame"), {1, 1}, {-size * 0.12f, -size * 0.12f},
                                   {size * 0.42f, size * 0.3f});
    Theme::MakeShape(*frame, bv::Image::Shape::RoundedRect, Theme::Outline, std::max(4.f, size * 0.035f));
    bv::Node* node = Theme::MakeFill(*frame, name, std::max(3.f, size * 0.02f));
    auto* flag = node->Add<bv::Image>();
    flag->raycastTarget = false;
    flag->color = {1, 1, 1, 1};
    flag->shape = bv::Image::Shape::RoundedRect;
    flag->cornerRadius = std::max(3.f, size * 0.02f);
    // The frame is hidden, not the returned image, so showing a flag means activating the image's
    // parent.
    frame->SetActive(false);
    return flag;
}

Card MakeCard(bv::Node& parent, const std::string& name, const std::string& prefix, float size,
              const std::string& portrait, bv::Color ring) {
    Card card;
    // For a size of 200 the card is 330 high: the portrait takes 10 to 210 and the name's pill 235
    // to 325.
    card.root = Theme::Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, {size + 60, size + 130});
    bv::Node* frame =
        Theme::Place(*card.root->CreateChild("Frame"), {0.5f, 0}, {0, size / 2 + 10}, {size, size});
    Theme::MakeShape(*frame, bv::Image::Shape::Circle, Theme::Outline);
    bv::Node* halo = Theme::MakeFill(*frame, "Ring", 8);
    Theme::MakeShape(*halo, bv::Image::Shape::Circle, ring);
    bv::Node* face = Theme::MakeFill(*frame, prefix + "Pic", 22);
    card.pic = face->Add<bv::Image>();
    card.pic->shape = bv::Image::Shape::Circle;
    card.pic->raycastTarget = false;
    card.pic->preserveAspect = true;
    if (!Theme::UsePicture(*card.pic, portrait))
        card.pic->color = Theme::PanelLight;

    // Added after the face, so the flag overlaps the portrait.
    card.flag = MakeFlag(*frame, prefix + "Flag", size);

    card.text = Theme::Place(*card.root->CreateChild(prefix + "Text"), {0.5f, 1}, {0, -50}, {size + 60, 90});
    Theme::MakeShape(*card.text, bv::Image::Shape::RoundedRect, {0, 0, 0, 0.35f}, 45);
    card.name = Theme::MakeLabel(*card.text, prefix + "Name", "", Theme::BodySize, {size + 20, 80});
    return card;
}

bv::Image* MakeVersus(bv::Node& parent, float size, const std::string& timerName) {
    bv::Node* node = Theme::Place(*parent.CreateChild("VS"), {0.5f, 0.5f}, {0, 0}, {size, size});
    auto* image = Theme::MakeShape(*node, bv::Image::Shape::Circle, Theme::Outline);
    bv::Node* face = Theme::MakeFill(*node, "Face", 10);
    Theme::MakeShape(*face, bv::Image::Shape::Circle, Theme::AccentOrange);
    bv::Node* inner = Theme::MakeFill(*face, "Inner", 14);
    Theme::MakeShape(*inner, bv::Image::Shape::Circle, Theme::Accent);
    Theme::MakeLabel(*node, "VSLabel", "VS", static_cast<int>(size * 0.42f), {size, size * 0.7f});
    // The timer shares its place with the VS label and starts blank. With no name given, none is
    // made.
    if (!timerName.empty())
        Theme::MakeLabel(*node, timerName, "", static_cast<int>(size * 0.45f), {size, size * 0.7f});
    return image;
}

bv::Image* MakeBackdrop(bv::Node& parent) {
    // Drawn on the first call and shared by later ones, which saves repeating the pixel loop.
    static const bv::PicturePtr search = SearchBackdrop();
    bv::Node* node = Theme::MakeFill(parent, "BackgroundColor");
    auto* image = node->Add<bv::Image>();
    image->SetPicture(search, "theme/search");
    // Fully transparent at first, so the backdrop stays invisible until its alpha is raised.
    image->color = {1, 1, 1, 0};
    image->raycastTarget = false;
    return image;
}

}  // namespace MatchCards
