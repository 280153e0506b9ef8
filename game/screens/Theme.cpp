/*
 * Holds the palette and the factory functions from which screens assemble panels, buttons,
 * ribbons, dialogs, bars and portraits. Most factories create a centred child through Place, then
 * either put a picture on it or, when the picture is missing or (for panels, buttons and ribbons)
 * has the wrong proportions, draw a similar look from outlined shapes. Larger pieces are made of
 * smaller ones: a dialog is a panel, a ribbon, an optional icon button and a pop animation.
 * Callers move the result afterwards, with Place (y down) or through the transform (y up). The
 * functions keep no state except the background picture, which is made once and shared.
 */
#include "game/screens/Theme.h"

#include <cmath>
#include <memory>

#include "engine/Engine.h"
#include "engine/Picture.h"
#include "engine/Resources.h"
#include "engine/Tweens.h"
#include "game/menus/PopupAnimation.h"
#include "game/screens/PortraitStandIn.h"

using bv::Color;
using bv::Image;
using bv::Node;
using bv::Vec2;

const Color Theme::BackgroundTop = Color::Rgb(0x2b1b6e);
const Color Theme::BackgroundBottom = Color::Rgb(0x0f1a4a);
const Color Theme::Panel = Color::Rgb(0x6a44e0);
const Color Theme::PanelLight = Color::Rgb(0x8e6cf2);
const Color Theme::Outline = Color::Rgb(0x2a1a5e);
const Color Theme::Accent = Color::Rgb(0xffc83d);
const Color Theme::AccentOrange = Color::Rgb(0xff8a2a);
const Color Theme::Correct = Color::Rgb(0x3fcf5a);
const Color Theme::Wrong = Color::Rgb(0xef4056);
const Color Theme::Blue = Color::Rgb(0x3d8bff);
const Color Theme::Grey = Color::Rgb(0x9a9ab0);
const Color Theme::TextLight = Color::Rgb(0xffffff);
const Color Theme::TextDark = Color::Rgb(0x2a1a5e);
const Color Theme::Dim = {0.02f, 0.01f, 0.08f, 0.7f};
// Each of these must carry white lettering: TextPairs lists every one against TextLight, so a
// changed colour here changes that list as well.
const std::array<Color, 8> Theme::PortraitColors = {
    Color::Rgb(0xb3261e), Color::Rgb(0x9a4a00), Color::Rgb(0x1e7a34), Color::Rgb(0x00736a),
    Color::Rgb(0x1f5fbf), Color::Rgb(0x4a3aa8), Color::Rgb(0x7b2fa8), Color::Rgb(0xa8306e),
};

namespace {

// The rim left visible on each side of a face drawn over its outline, in drawn boxes and in the
// drawn icon button.
constexpr float OutlineWidth = 8;

// Moves each channel the fraction k of the way to 1 and keeps alpha: 0.5 with k = 0.45 gives
// 0.725.
Color Lighter(Color c, float k) {
    return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a};
}
// Scales each channel towards 0 and keeps alpha: k = 0.2 leaves 80% of it.
Color Darker(Color c, float k) {
    return {c.r * (1 - k), c.g * (1 - k), c.b * (1 - k), c.a};
}

// An outlined rounded box with a glossy band along its top, as the pictures are drawn. The band
// stays within the top rim (as deep as the corners round, at most 45% of the face), so on a box of
// any height it never reaches the content.
void DrawBox(Node& node, Color color, float radius, float height) {
    // The outline covers the whole node and is the part that takes input; the face and shine above
    // it do not, so a tap anywhere on the box lands on the node itself.
    Theme::MakeShape(node, Image::Shape::RoundedRect, Theme::Outline, radius, true);
    Node* face = Theme::MakeFill(node, "Face", OutlineWidth);
    // Taking the rim off the radius keeps the inner corners parallel to the outer ones.
    Theme::MakeShape(*face, Image::Shape::RoundedRect, color, radius - OutlineWidth);
    const float faceHeight = height - 2 * OutlineWidth;
    // A 700 high panel with radius 44 gets min(307.8, 36) = 36, the corner depth. A 140 high
    // button with radius 70 gets min(55.8, 62) = 55.8, the 45% limit. The height is a parameter
    // because a stretched node's sizeDelta is not its height.
    const float band = std::min(faceHeight * 0.45f, std::max(radius - OutlineWidth, 24.f));
    Node* shine = face->CreateChild("Shine");
    auto& t = shine->transform;
    t.anchorMin = {0, 1}, t.anchorMax = {1, 1};
    // With the pivot on the top edge the band hangs 8 below the face's top and grows downwards
    // only; the width leaves 12 free at each side.
    t.pivot = {0.5f, 1};
    t.anchoredPosition = {0, -8};
    t.sizeDelta = {-24, band};
    Theme::MakeShape(*shine, Image::Shape::RoundedRect, {1, 1, 1, 0.22f},
                     std::max(4.f, std::min(band / 2, radius - 2 * OutlineWidth)));
}

// Has to stay in step with ButtonColor: one style must give the same look whether its picture or
// the drawn box is used. A style without a case of its own comes out orange in both.
const char* ButtonPicture(Theme::ButtonStyle style) {
    switch (style) {
        case Theme::ButtonStyle::Green:
            return "ui/button_green";
        case Theme::ButtonStyle::Blue:
            return "ui/button_blue";
        case Theme::ButtonStyle::Red:
            return "ui/button_red";
        case Theme::ButtonStyle::Grey:
            return "ui/button_grey";
        default:
            return "ui/button_orange";
    }
}

Color ButtonColor(Theme::ButtonStyle style) {
    switch (style) {
        case Theme::ButtonStyle::Green:
            return Theme::Correct;
        case Theme::ButtonStyle::Blue:
            return Theme::Blue;
        case Theme::ButtonStyle::Red:
            return Theme::Wrong;
        case Theme::ButtonStyle::Grey:
            return Theme::Grey;
        default:
            return Theme::AccentOrange;
    }
}

// The screen background: a vertical gradient with a few soft glows, small and smooth enough
// to be stretched over the whole canvas (one opaque picture is the cheapest full-screen draw).
bv::PicturePtr BackgroundPicture() {
    const int w = 108, h = 192;
    // Centre and radius in pixels of the small picture. A glow may run over the edge, as the
    // second does (102 + 38 is past the width of 108); only the part inside is painted.
    struct Glow {
        float x, y, r;
    } glows[] = {{12 + 31, 23, 31}, {108 - 6, 106, 38}, {22, 182, 27}};
    auto picture = std::make_shared<bv::Picture>();
    picture->width = w, picture->height = h, picture->name = "theme/background";
    // Clamps before scaling so that a channel cannot wrap around in the byte, and rounds to
    // nearest: 0.5 becomes 128.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Dividing by h - 1 makes the last row exactly BackgroundBottom: row 0 gives 0 and row
            // 191 gives 1.
            Color c = bv::Lerp(Theme::BackgroundTop, Theme::BackgroundBottom, y / float(h - 1));
            for (const auto& g : glows) {
                // Distance from the pixel's middle to the glow's centre, in radii: 1 is the rim.
                float d = std::hypot(x + 0.5f - g.x, y + 0.5f - g.y) / g.r;
                // Full strength, 5% white, up to 5/6 of the radius, then a straight fade to
                // nothing at the rim: at d = 0.9 it is 0.05 * 0.6 = 0.03.
                float k = 0.05f * std::clamp((1 - d) * 6, 0.f, 1.f);  // a soft-edged disc
                c = bv::Lerp(c, Color{1, 1, 1, 1}, k);
            }
            // Pixels are appended row by row from the top, four bytes each, so the loops must keep
            // y outside and x inside for the data to match width and height.
            picture->rgba.insert(picture->rgba.end(), {byte(c.r), byte(c.g), byte(c.b), 255});
        }
    return picture;
}

// The picture when it exists and its shape is close to the box's (stretching it further
// would distort its rounded corners); null otherwise.
bv::PicturePtr FittingPicture(const std::string& name, Vec2 size, float tolerance) {
    // The height test also protects the division below.
    if (bv::Resources::AssetPath(name).empty() || size.y <= 0)
        return nullptr;
    bv::PicturePtr picture = bv::Resources::LoadPicture(name);
    if (!picture || picture->Empty())
        return nullptr;
    // Compares proportions, not sizes. A 340 x 140 button wants 2.43; a 3:1 picture gives 2.43 / 3
    // - 1 = -0.19, inside a button's 0.35, while a square one gives 1.43 and is refused, so the
    // caller draws the box instead.
    float want = size.x / size.y, have = float(picture->width) / picture->height;
    return std::fabs(want / have - 1) <= tolerance ? picture : nullptr;
}

// Expects a picture that has already been found; the callers test for null first and draw shapes
// in that case.
Image* PictureImage(Node& node, const bv::PicturePtr& picture, const std::string& name, bool raycast) {
    auto* image = node.Add<Image>();
    image->SetPicture(picture, name);
    image->raycastTarget = raycast;
    return image;
}

}  // namespace

// Takes layout coordinates measured from the parent's top left with y down, and turns them into
// the transform's y-up ones. Anchor {0.5, 0} with offset {0, 200} becomes anchor {0.5, 1} and
// position {0, -200}: the node's centre lies 200 below the middle of the top edge. Both anchors
// are the same point, so sizeDelta is the size itself. It overwrites any earlier placement, so a
// node can be placed again.
Node* Theme::Place(Node& node, Vec2 anchor, Vec2 offset, Vec2 size) {
    auto& t = node.transform;
    t.anchorMin = t.anchorMax = {anchor.x, 1 - anchor.y};
    t.pivot = {0.5f, 0.5f};
    t.anchoredPosition = {offset.x, -offset.y};
    t.sizeDelta = size;
    return &node;
}

// False means there is no picture to show and the caller should set up its own fallback shape or
// colour, as MakePicture does.
bool Theme::UsePicture(Image& image, const std::string& name) {
    if (bv::Resources::AssetPath(name).empty())
        return false;
    return image.SetPicture(name);
}

// The picture keeps its proportions inside the node, so the node's size is a limit and not a
// stretch; without a picture a disc in the fallback colour takes its place.
Image* Theme::MakePicture(Node& node, const std::string& picture, bv::Color fallback) {
    auto* image = node.Add<Image>();
    image->raycastTarget = false;
    image->preserveAspect = true;
    if (!UsePicture(*image, picture)) {
        image->shape = Image::Shape::Circle;
        image->color = fallback;
    }
    return image;
}

Node* Theme::MakeBackground(Node& parent, const std::string& name) {
    // A function-local static: the pixels are computed on the first call and every later
    // background shares them.
    static const bv::PicturePtr background = BackgroundPicture();
    // Also what a landscape window shows beside the portrait canvas.
    if (bv::Engine::HasCurrent())
        bv::Engine::Current().SetBackdrop(background);
    Node* node = Theme::MakeFill(parent, name);
    auto* image = node->Add<Image>();
    image->SetPicture(background, "theme/background");
    image->raycastTarget = false;
    return node;
}

// Creates the label centred in its parent; callers that want it elsewhere change the position
// through the returned text's node.
bv::Text* Theme::MakeLabel(Node& parent, const std::string& name, const std::string& value, int fontSize,
                           Vec2 size, Color color, bool outline, bv::Text::Align align) {
    Node* node = Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, size);
    auto* text = node->Add<bv::Text>();
    text->text = value;
    text->fontSize = fontSize;
    text->color = color;
    text->bold = true;
    text->align = align;
    if (outline) {
        text->outlineColor = Outline;
        // A fourteenth of the font size, so 56 gets 4; from 28 downwards the minimum of 2 holds.
        text->outlineWidth = std::max(2.f, fontSize / 14.f);
    }
    return text;
}

// Both forms take input, picture or drawn box, so taps on a panel do not fall through to what lies
// behind it, such as a dialog's backdrop.
Node* Theme::MakePanel(Node& parent, const std::string& name, Vec2 size, bool light) {
    Node* node = Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, size);
    std::string pictureName = light ? "ui/panel_light" : "ui/panel";
    if (auto picture = FittingPicture(pictureName, size, 0.3f))
        PictureImage(*node, picture, pictureName, true);
    else
        DrawBox(*node, light ? PanelLight : Panel, 44, size.y);
    return node;
}

Node* Theme::MakeButton(Node& parent, const std::string& name, const std::string& label,
                        const std::string& handlerName, std::function<void()> onClick, ButtonStyle style,
                        Vec2 size) {
    Node* node = Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, size);
    // The picture may be off the button's proportions by 35%; beyond that a pill is drawn, its
    // corner radius being half the height.
    if (auto picture = FittingPicture(ButtonPicture(style), size, 0.35f))
        PictureImage(*node, picture, ButtonPicture(style), true);
    else
        DrawBox(*node, ButtonColor(style), size.y / 2, size.y);
    node->Add<bv::Button>()->SetHandler(handlerName, std::move(onClick));
    // 42% of the button's height, capped at HeadingSize so that tall buttons do not outgrow
    // headings: a height of 100 gives 42.
    int fontSize = static_cast<int>(std::min<float>(HeadingSize, size.y * 0.42f));
    auto* text = MakeLabel(*node, "Label", label, fontSize, {size.x - 48, size.y - 28});
    text->GetNode()->transform.anchoredPosition = {0, 4};  // optically centred above the lower rim
    return node;
}

Node* Theme::MakeIconButton(Node& parent, const std::string& name, const std::string& icon,
                            const std::string& handlerName, std::function<void()> onClick,
                            const std::string& fallbackText, Vec2 size) {
    Node* node = Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, size);
    // No proportion test as in MakeButton: the icon keeps its own aspect and is never stretched,
    // so any shape will do.
    bv::PicturePtr picture =
        bv::Resources::AssetPath(icon).empty() ? nullptr : bv::Resources::LoadPicture(icon);
    if (picture) {
        PictureImage(*node, picture, icon, true)->preserveAspect = true;
    } else {
        // The outline disc takes the taps here, as the icon picture does in the other branch.
        Theme::MakeShape(*node, Image::Shape::Circle, Outline, 0, true);
        Theme::MakeShape(*Theme::MakeFill(*node, "Face", OutlineWidth), Image::Shape::Circle, Wrong);
        MakeLabel(*node, "Label", fallbackText, static_cast<int>(size.y * 0.45f), size * 0.8f);
    }
    node->Add<bv::Button>()->SetHandler(handlerName, std::move(onClick));
    return node;
}

Theme::Portrait Theme::MakePortrait(Node& parent, const std::string& name, float size, bv::Text* nameLabel,
                                    const std::string& initialName, const std::string& pictureName) {
    Portrait p;
    p.root = Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, {size, size});
    MakeShape(*p.root, Image::Shape::Circle, Outline);
    // The rim is 1/24 of the size, at least 4: a 240 portrait gets 10, and anything under 96 gets
    // 4.
    Node* face = MakeFill(*p.root, "Face", std::max(4.f, size / 24));
    p.disc = MakeShape(*face, Image::Shape::Circle, Blue);
    p.initial = MakeLabel(*face, initialName, "", static_cast<int>(size * 0.5f), {size * 0.8f, size * 0.8f});
    p.initial->wrap = false;
    Node* picture = MakeFill(*face, pictureName);
    p.picture = picture->Add<Image>();
    p.picture->raycastTarget = false;
    // The picture lies over the initial, so it starts hidden; code that sets one must also
    // activate this node for it to show.
    picture->SetActive(false);
    if (nameLabel) {
        auto* standIn = p.root->Add<PortraitStandIn>();
        standIn->name = nameLabel;
        standIn->initial = p.initial;
        standIn->disc = p.disc;
    }
    return p;
}

Node* Theme::MakeRibbon(Node& parent, const std::string& name, const std::string& title, float width,
                        bool blue) {
    // The height follows from the width at 700:160, so a width of 900 is about 206 high. Callers
    // that need the height read it back from sizeDelta.
    Vec2 size{width, width * 160 / 700};
    Node* node = Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, size);
    std::string pictureName = blue ? "ui/ribbon_blue" : "ui/ribbon";
    if (auto picture = FittingPicture(pictureName, size, 0.2f)) {
        PictureImage(*node, picture, pictureName, false);
    } else {
        // Two folded tails behind a band.
        Color band = blue ? Blue : Wrong;
        // Side 0 is the left tail and side 1 its mirror image. Each runs from 1% outside the
        // ribbon's end to 13% inside, while the band starts at 7%, so the inner part is tucked
        // behind it. The tails must be created before the band for that.
        for (int side = 0; side < 2; ++side) {
            Node* tail =
                Place(*node->CreateChild(side ? "TailRight" : "TailLeft"), {side ? 1.f : 0.f, 0.62f},
                      {side ? -size.x * 0.06f : size.x * 0.06f, 0}, {size.x * 0.14f, size.y * 0.62f});
            Theme::MakeShape(*tail, Image::Shape::Rect, Outline);
            Theme::MakeShape(*Theme::MakeFill(*tail, "Face", 6), Image::Shape::Rect, Darker(band, 0.2f));
        }
        Node* front = Theme::MakeFill(*node, "Band");
        // Takes 7% off each end and 18% off the height, then moves up by half of that, so the band
        // touches the top and the tails show below it.
        front->transform.sizeDelta = {-size.x * 0.14f, -size.y * 0.18f};
        front->transform.anchoredPosition = {0, size.y * 0.09f};
        DrawBox(*front, band, 14, size.y * 0.82f);
    }
    auto* text = MakeLabel(*node, "TitleTxt", title, static_cast<int>(size.y * 0.36f),
                           {size.x * 0.7f, size.y * 0.55f});
    // Raised by nearly the same share as the band, so that the title sits in its middle.
    text->GetNode()->transform.anchoredPosition = {0, size.y * 0.08f};
    return node;
}

// A dark pill with an icon at its left end and a centred value. All parts are measured in the
// pill's height, so it scales as one piece.
Node* Theme::MakeCounter(Node& parent, const std::string& name, const std::string& icon,
                         const std::string& textName, const std::string& value, Color iconColor, Vec2 size) {
    Node* node = Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, size);
    Theme::MakeShape(*node, Image::Shape::RoundedRect, {0, 0, 0, 0.35f}, size.y / 2);
    // The icon is a little taller than the pill and sticks out at the left: at height 80 it is 88
    // wide and runs from -8 to 80.
    Node* iconNode =
        Place(*node->CreateChild("Icon"), {0, 0.5f}, {size.y * 0.45f, 0}, {size.y * 1.1f, size.y * 1.1f});
    bv::PicturePtr picture =
        bv::Resources::AssetPath(icon).empty() ? nullptr : bv::Resources::LoadPicture(icon);
    if (picture) {
        PictureImage(*iconNode, picture, icon, false)->preserveAspect = true;
    } else {
        Theme::MakeShape(*iconNode, Image::Shape::Circle, Outline);
        Theme::MakeShape(*Theme::MakeFill(*iconNode, "Face", 6), Image::Shape::Circle, iconColor);
        Theme::MakeShape(*Theme::MakeFill(*iconNode, "Shine", size.y * 0.3f), Image::Shape::Circle,
                         Lighter(iconColor, 0.45f));
    }
    // The narrower width and the shift to the right keep the value clear of the icon: at height 80
    // the text starts at 88 and ends 8 before the pill's right edge.
    auto* text = MakeLabel(*node, textName, value, static_cast<int>(size.y * 0.5f),
                           {size.x - size.y * 1.2f, size.y}, TextLight, true, bv::Text::Align::Center);
    text->GetNode()->transform.anchoredPosition = {size.y * 0.5f, 0};
    text->wrap = false;
    text->bestFit = false;  // one size for every value; the renderer shortens what does not fit
    return node;
}

// Builds from back to front: dimmed backdrop, panel, ribbon, body, close button. Callers put their
// content in the body, whose area already leaves out the ribbon and the margins.
Theme::Dialog Theme::MakeDialog(Node& parent, const std::string& name, const std::string& title,
                                Vec2 panelSize, const std::string& closeHandler,
                                std::function<void()> onClose) {
    Dialog d;
    d.root = Theme::MakeFill(parent, name);
    Theme::MakeShape(*d.root, Image::Shape::Rect, Dim, 0, true);  // swallows taps meant for the screen behind
    d.panel = MakePanel(*d.root, "Panel", panelSize);
    d.title = MakeRibbon(*d.panel, "Title", title, std::min(panelSize.x + 80, 860.f));
    // Centres the ribbon on the panel's top edge, so only its lower half covers the panel; that
    // half is what the body has to avoid.
    Place(*d.title, {0.5f, 0}, {0, 0}, d.title->transform.sizeDelta);
    float ribbonBelow = d.title->transform.sizeDelta.y / 2;
    d.body = Theme::MakeFill(*d.panel, "Body", 40);
    // Shrinking by the half ribbon and moving down by half of that shifts only the top edge. With
    // an 860 x 700 panel the ribbon is about 197 high, so the body starts 40 + 98 = 138 below the
    // panel's top and still ends 40 above its bottom.
    d.body->transform.sizeDelta.y -= ribbonBelow;
    d.body->transform.anchoredPosition = {0, -ribbonBelow / 2};
    // An empty handler name means a dialog without a close button; onClose is then not used.
    if (!closeHandler.empty()) {
        d.close = MakeIconButton(*d.panel, "CloseBtn", "ui/cross", closeHandler, std::move(onClose), "X");
        Place(*d.close, {1, 0}, {-24, 24}, {120, 120});
    }
    // Inactive while the animation is added, so that its first showing already pops the panel.
    bool wasActive = d.root->ActiveSelf();
    d.root->SetActive(false);
    d.root->Add<PopupAnimation>()->panel = d.panel;
    // Restores the state from before, so a root that was not active is not switched on here.
    d.root->SetActive(wasActive);
    return d;
}

bv::Slider* Theme::MakeProgressBar(Node& parent, const std::string& name, Vec2 size, Color fill) {
    Node* node = Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, size);
    Theme::MakeShape(*node, Image::Shape::RoundedRect, Outline, size.y / 2);
    Node* track = Theme::MakeFill(*node, "Track", 6);
    // The track and the fill are inset by 6, and their radius is reduced by the same 6 to keep the
    // round ends parallel to the outline.
    Theme::MakeShape(*track, Image::Shape::RoundedRect, Darker(Panel, 0.45f), size.y / 2 - 6);
    Node* fillNode = Theme::MakeFill(*node, "Fill", 6);
    auto* fillImage = Theme::MakeShape(*fillNode, Image::Shape::RoundedRect, fill, size.y / 2 - 6);
    fillImage->fill = Image::Fill::Horizontal;
    Node* shine = fillNode->CreateChild("Shine");
    shine->transform.anchorMin = {0, 0.55f}, shine->transform.anchorMax = {1, 0.85f};
    shine->transform.sizeDelta = {-size.y, 0};
    Theme::MakeShape(*shine, Image::Shape::RoundedRect, {1, 1, 1, 0.25f}, size.y / 6);
    auto* slider = node->Add<bv::Slider>();
    slider->fillImage = fillImage;
    // Must come after fillImage is set, so that the bar it drives starts out empty.
    slider->SetValue(0);
    return slider;
}

// A progress bar that sweeps from empty to full and back without end, for waits whose length is
// not known.
bv::Slider* Theme::MakeBusyBar(bv::Node& parent, const std::string& name, bv::Vec2 size, bv::Color fill) {
    bv::Slider* slider = MakeProgressBar(parent, name, size, fill);
    // The tween never finishes by itself, so its callback holds a Ref and checks it before
    // touching the slider.
    bv::Ref<bv::Slider> bar(slider);
    bv::Tweens::Value(*slider, 0, 1, 1.6,
                      [bar](float v) {
                          if (bar)
                              bar->SetValue(v);
                      })
        .SetEase(bv::Ease::InOutQuad)
        .SetLoops(-1, bv::LoopType::Yoyo);
    return slider;
}

// Stacks discs from the outside in: outline, face, radial fill, hub, then the text. Returns the
// fill image, since that is the part a caller changes to show the time; the text is reached by its
// node name.
Image* Theme::MakeClock(Node& parent, const std::string& name, const std::string& textName, float size) {
    Node* node = Place(*parent.CreateChild(name), {0.5f, 0.5f}, {0, 0}, {size, size});
    Theme::MakeShape(*node, Image::Shape::Circle, Outline);
    Theme::MakeShape(*Theme::MakeFill(*node, "Face", 8), Image::Shape::Circle, Darker(Panel, 0.35f));
    auto* fill = Theme::MakeShape(*Theme::MakeFill(*node, "Fill", 16), Image::Shape::Circle, Accent);
    fill->fill = Image::Fill::Radial;
    fill->fillOrigin = 0;
    fill->fillClockwise = true;
    // A fifth of the size on each side, so the hub is 60% across, as wide as the label: 120 on a
    // clock of 200. It hides the fill's middle and turns it into a ring.
    Theme::MakeShape(*Theme::MakeFill(*node, "Hub", size * 0.2f), Image::Shape::Circle, Outline);
    MakeLabel(*node, textName, "", static_cast<int>(size * 0.34f), {size * 0.6f, size * 0.5f});
    return fill;
}

bv::Node* Theme::MakeFill(bv::Node& parent, const std::string& name, float inset) {
    bv::Node* node = parent.CreateChild(name);
    node->transform.Stretch();
    // On a stretched node sizeDelta is the difference from the parent's size, so the inset counts
    // twice: 6 makes the node 12 smaller each way.
    node->transform.sizeDelta = {-2 * inset, -2 * inset};
    return node;
}

// Callers pass true for takesInput where the shape itself has to catch taps, as for drawn boxes
// and a dialog's backdrop; decoration must not, or it would cover the button beneath it.
bv::Image* Theme::MakeShape(bv::Node& node, bv::Image::Shape shape, bv::Color color, float radius,
                            bool takesInput) {
    auto* image = node.Add<bv::Image>();
    image->shape = shape;
    image->color = color;
    image->cornerRadius = radius;
    image->raycastTarget = takesInput;
    return image;
}

// The WCAG contrast ratio, from 1 for equal colours to 21 for black on white (1.05 / 0.05). The
// order of the arguments does not matter, and alpha is ignored, so a translucent colour must be
// blended with its background first.
float Theme::Contrast(Color a, Color b) {
    auto luminance = [](Color c) {
        auto channel = [](float v) {
            // Undoes the sRGB curve, because the luminance weights apply to linear light.
            return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        };
        return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b);
    };
    float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// Lists the text colour first and what lies behind it second, with a description of where they
// meet. The entries are written by hand, so a new combination on a screen has to be added here;
// only the portrait colours are picked up by themselves.
std::vector<Theme::TextPair> Theme::TextPairs() {
    std::vector<TextPair> pairs = {
        {"outlined label", TextLight, Outline},
        {"label on a panel", TextLight, Panel},
        {"black option text on blue", TextDark, Blue},
        {"label on the background", TextLight, BackgroundTop},
        {"label on the background's foot", TextLight, BackgroundBottom},
        {"dark text on the accent (the player's row)", TextDark, Accent},
        {"dark text on orange", TextDark, AccentOrange},
        {"accent figures on the background", Accent, BackgroundTop},
        {"accent figures on a dark pill", Accent, Outline},
        {"dark text on white cards", TextDark, TextLight},
        {"dark text on a right answer", TextDark, Correct},
        {"dark text on grey", TextDark, Grey},
        {"an answer on an open option", TextDark, Color{0.95f, 0.94f, 1, 1}},
    };
    for (const Color& c : PortraitColors)
        pairs.push_back({"initial on a portrait", TextLight, c});
    return pairs;
}
