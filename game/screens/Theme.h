#pragma once
// Brainvoy's look: one palette (deep blue and purple backgrounds, warm yellow and orange
// accents, green for right, red for wrong), font sizes for the 1080 x 1920 canvas (the window
// renders them with DejaVu Sans, bold for headings), and builders of the styled pieces every
// screen is made of. Each builder makes nodes under `parent` with engine components only, names
// them as stated, centres them in the parent (move them with Place or their transform) and
// returns the piece's root. Pictures from assets/ui/ are used when they exist ("ui/button_orange",
// "ui/panel", "ui/ribbon", "ui/coin", ...); when one is missing the piece draws its own shapes,
// so every screen reads the same with or without the pictures. Main thread only.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class Theme {
  public:
    // Palette.
    static const bv::Color BackgroundTop, BackgroundBottom;  // the screen's gradient
    static const bv::Color Panel, PanelLight, Outline;       // panels and every outline
    static const bv::Color Accent, AccentOrange;             // yellow and orange highlights
    static const bv::Color Correct, Wrong, Blue, Grey;
    static const bv::Color TextLight, TextDark, Dim;  // Dim: the backdrop behind dialogs
    // The discs of players without a picture (PortraitStandIn); white reads on each.
    static const std::array<bv::Color, 8> PortraitColors;

    // Every pairing of a text colour with what it is drawn on that the screens use: the face it
    // sits on, or its outline for outlined text (the outline is what the letters touch). Each
    // must reach a contrast of 4.5 : 1.
    struct TextPair {
        const char* use;
        bv::Color text, background;
    };
    static std::vector<TextPair> TextPairs();
    // The contrast ratio of two opaque colours, (L1 + 0.05) / (L2 + 0.05) of their relative
    // luminances, lighter over darker: 1 (same) to 21 (black and white).
    static float Contrast(bv::Color a, bv::Color b);

    // Font sizes in canvas pixels (half of it in a 540 x 960 window).
    static constexpr int TitleSize = 84, HeadingSize = 62, BodySize = 46, SmallSize = 36;

    enum class ButtonStyle { Orange, Green, Blue, Red, Grey };

    // Anchors the node at `anchor` (fractions of the parent from its top-left), its centre
    // `offset` canvas pixels from there (y down), at `size`.
    static bv::Node* Place(bv::Node& node, bv::Vec2 anchor, bv::Vec2 offset, bv::Vec2 size);

    // A drawn shape on `node` (taking no input unless asked).
    static bv::Image* MakeShape(bv::Node& node, bv::Image::Shape shape, bv::Color color, float radius = 0,
                                bool takesInput = false);
    // A child `name` filling its parent, `inset` canvas pixels in from every edge.
    static bv::Node* MakeFill(bv::Node& parent, const std::string& name, float inset = 0);

    // Sets the picture when the asset exists; false (the image keeps its drawn shape, no error
    // log) when it does not.
    static bool UsePicture(bv::Image& image, const std::string& name);
    // A picture on `node` at its own aspect, taking no input; a drawn disc of `fallback` when the
    // asset is missing.
    static bv::Image* MakePicture(bv::Node& node, const std::string& picture, bv::Color fallback);

    // A full-screen gradient with a few soft circles, "Background"; takes no input.
    static bv::Node* MakeBackground(bv::Node& parent, const std::string& name = "Background");

    // A text node `name` filling a `size` box: white with a dark outline by default.
    static bv::Text* MakeLabel(bv::Node& parent, const std::string& name, const std::string& text,
                               int fontSize, bv::Vec2 size, bv::Color color = TextLight, bool outline = true,
                               bv::Text::Align align = bv::Text::Align::Center);

    // A rounded panel `name` (the lighter one for inner boxes).
    static bv::Node* MakePanel(bv::Node& parent, const std::string& name, bv::Vec2 size, bool light = false);

    // A button `name` that calls `onClick` under `handlerName`; its label is the child "Label".
    static bv::Node* MakeButton(bv::Node& parent, const std::string& name, const std::string& label,
                                const std::string& handlerName, std::function<void()> onClick,
                                ButtonStyle style = ButtonStyle::Orange, bv::Vec2 size = {480, 150});

    // A round button `name` showing the picture `icon` (or `fallbackText` on a drawn disc).
    static bv::Node* MakeIconButton(bv::Node& parent, const std::string& name, const std::string& icon,
                                    const std::string& handlerName, std::function<void()> onClick,
                                    const std::string& fallbackText, bv::Vec2 size = {140, 140});

    // A round portrait `name` of `size`: an outline ring, the disc "Face", the initial `initialName`
    // on it and the picture `pictureName` (inactive until a picture is set) over both. With a
    // `nameLabel`, a PortraitStandIn writes the initial and colours the disc from that label's text.
    struct Portrait {
        bv::Node* root = nullptr;
        bv::Image* disc = nullptr;
        bv::Text* initial = nullptr;
        bv::Image* picture = nullptr;
    };
    static Portrait MakePortrait(bv::Node& parent, const std::string& name, float size, bv::Text* nameLabel,
                                 const std::string& initialName, const std::string& pictureName);

    // A title ribbon `name` with its text in the child "TitleTxt".
    static bv::Node* MakeRibbon(bv::Node& parent, const std::string& name, const std::string& title,
                                float width = 760, bool blue = false);

    // A counter `name`: a dark pill with the picture `icon` at its left and the number in a
    // child called `textName` ("CoinTxt", "LifeTxt"); `iconColor` draws the icon when the
    // picture is missing. Every value is drawn at the counter's one size: one too wide for the
    // pill shows its short form ("1.2M"), never a smaller font.
    static bv::Node* MakeCounter(bv::Node& parent, const std::string& name, const std::string& icon,
                                 const std::string& textName, const std::string& value, bv::Color iconColor,
                                 bv::Vec2 size = {300, 96});

    // A dialog: a full-screen dim backdrop `name` that swallows input, a panel "Panel" popping
    // in (PopupAnimation), a ribbon "Title" over its top edge, a close button "CloseBtn" at its
    // top-right calling `onClose` under `closeHandler` (none when `closeHandler` is empty), and
    // "Body", the panel's inside below the ribbon, for the content.
    struct Dialog {
        bv::Node* root = nullptr;
        bv::Node* panel = nullptr;
        bv::Node* title = nullptr;
        bv::Node* body = nullptr;
        bv::Node* close = nullptr;
    };
    static Dialog MakeDialog(bv::Node& parent, const std::string& name, const std::string& title,
                             bv::Vec2 panelSize, const std::string& closeHandler,
                             std::function<void()> onClose);

    // A progress bar `name`: a dark track and a rounded fill "Fill" driven by the Slider
    // (value 0..1 unless its range is changed).
    static bv::Slider* MakeProgressBar(bv::Node& parent, const std::string& name, bv::Vec2 size,
                                       bv::Color fill = Correct);
    // A progress bar (as MakeProgressBar) that fills and empties for as long as it lives: the
    // waiting bar of a search or a handshake.
    static bv::Slider* MakeBusyBar(bv::Node& parent, const std::string& name, bv::Vec2 size,
                                   bv::Color fill = Correct);

    // A question clock `name`: a dark disc, a radial fill "Fill" running clockwise from the top
    // and the seconds in the child `textName` ("TimerTxt").
    static bv::Image* MakeClock(bv::Node& parent, const std::string& name, const std::string& textName,
                                float size);
};
