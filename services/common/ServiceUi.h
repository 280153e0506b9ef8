#pragma once
// The look shared by the screens the embedded services draw themselves (sign-in dialogs, house ads,
// notification banners): plain Image/Text/Button nodes on the reference canvas, y pointing down.
// Main thread only.
#include <functional>
#include <string>

#include "engine/Math.h"

namespace bv {
class Node;
class Text;
class Button;
}  // namespace bv

namespace bv::services::ui {

inline const Color kShade = Color::Rgb(0x000000, 0.6f);
inline const Color kPanel = Color::Rgb(0xF4F6FB);
inline const Color kInk = Color::Rgb(0x1F2733);
inline const Color kAccent = Color::Rgb(0x2F80ED);
inline const Color kMuted = Color::Rgb(0xC9D2E0);

// A child of `parent` with its pivot at its own centre, placed at `anchor` (fractions of the parent
// from its top-left, y down) shifted by `offset` (canvas pixels, y down), `size` canvas pixels.
Node& Box(Node& parent, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size);
// A child filling `parent`, with a solid colour that catches pointer input.
Node& Cover(Node& parent, const std::string& name, Color color);
Node& Panel(Node& parent, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size, Color color,
            float cornerRadius = 24);
Text& Label(Node& parent, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size,
            const std::string& text, int fontSize, Color color = kInk);
// A scrolling list (a ScrollView) whose content, "<name>Content", hangs from the list's top; the
// content is returned, its height 0 until rows are added.
Node& ScrollList(Node& parent, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size);
// A rounded button with a centred label (its Text is on the same node); `handler` is what the
// button records (see Button).
Button& MakeButton(Node& parent, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size,
                   const std::string& label, const std::string& handler, std::function<void()> onClick,
                   Color color = kAccent);
// A row of a list drawn chosen (accent, white label) or not (muted, dark label), readable either way.
void ShowChosen(Node& row, bool chosen);
// A button drawn usable (accent) or not (muted, its white label faint), and taking presses so.
void ShowUsable(Button& button, bool usable);

}  // namespace bv::services::ui
