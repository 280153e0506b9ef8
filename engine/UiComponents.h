#pragma once
// The plain UI components: data that the renderer draws and the input router acts on.
// Main thread only. Sizes are canvas pixels of the reference canvas; colours 0..1.
#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Picture.h"

namespace bv {

class Node;

// A picture, or a solid shape of `color` when no picture is set (the theme's drawn shapes).
class Image : public Component {
  public:
    enum class Fill { None, Horizontal, Vertical, Radial };
    enum class Shape { Rect, RoundedRect, Circle };

    PicturePtr picture;
    std::string pictureName;  // resource name of `picture`, for logs and state dumps
    Color color{1, 1, 1, 1};  // tint of the picture, or the shape's colour
    Shape shape = Shape::Rect;
    float cornerRadius = 0;  // RoundedRect, in canvas pixels
    Fill fill = Fill::None;
    float fillAmount = 1;  // 0..1 of the fill
    bool fillClockwise = true;
    // Where a fill starts: Horizontal 0 left / 1 right; Vertical 0 bottom / 1 top;
    // Radial 0 top, 1 right, 2 bottom, 3 left.
    int fillOrigin = 0;
    bool preserveAspect = false;
    bool raycastTarget = true;  // takes pointer input (a click on it stops at it)

    // Loads a named picture ("ui/coin", "flags/FR"); keeps the current one when it is missing.
    bool SetPicture(const std::string& resourceName);
    void SetPicture(PicturePtr picture, std::string name = {});
};

class Text : public Component {
  public:
    enum class Align { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

    std::string text;
    Color color{1, 1, 1, 1};
    int fontSize = 36;
    bool bold = false;
    bool wrap = true;
    // Shrinks the font (down to half, never below a readable size) until the text fits its
    // rectangle. Whatever still does not fit, with or without it, is cut: a whole number of four
    // digits or more takes its short form ("1.2M"), any other text ends in an ellipsis after the
    // last line that fits. `text` itself stays as it is.
    bool bestFit = true;
    Align align = Align::Center;
    Color outlineColor{0, 0, 0, 1};
    float outlineWidth = 0;
};

// A clickable control. It records the name of the handler it calls, with its bound argument
// when it has one ("SelectMode(1)"), so scripts and logs can name it.
class Button : public Component {
  public:
    bool interactable = true;
    std::string handler;
    std::function<void()> onClick;
    std::function<void()> onPointerDown;
    std::function<void()> onPointerUp;

    void SetHandler(std::string name, std::function<void()> call) {
        handler = std::move(name);
        onClick = std::move(call);
    }
    // The handler's name without its bound argument ("SelectMode(1)" -> "SelectMode").
    std::string HandlerName() const;
    // Calls the click handler when interactable; true if it was called.
    bool Click();
};

// A progress bar or slider. The value moves `fillImage` (a Horizontal fill) when set.
class Slider : public Component {
  public:
    float minValue = 0;
    float maxValue = 1;
    bool interactable = false;
    Image* fillImage = nullptr;  // owned by a child node; cleared never (same lifetime)
    std::function<void(float)> onValueChanged;

    float Value() const { return value_; }
    void SetValue(float value);
    float Normalized() const { return maxValue > minValue ? (value_ - minValue) / (maxValue - minValue) : 0; }

  private:
    float value_ = 0;
};

// A clipped viewport over a `content` child. `offset` is how far the content has been scrolled
// (positive: towards the content's end), kept within the content's extent.
class ScrollView : public Component {
  public:
    bool horizontal = false;
    bool vertical = true;
    Node* content = nullptr;  // a child of this node
    Vec2 offset{0, 0};

    void ScrollBy(Vec2 delta);
    void ScrollToStart() { ScrollBy({-1e9f, -1e9f}); }
    Vec2 MaxOffset() const;
};

// Places active children along an axis or in a grid when Layout::Apply runs.
class LayoutGroup : public Component {
  public:
    enum class Kind { Horizontal, Vertical, Grid };
    Kind kind = Kind::Vertical;
    float spacing = 10;
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    Vec2 cellSize{100, 100};  // Grid
    int columns = 3;          // Grid
    bool centerChildren = true;
    bool fitContent = false;  // grow this node along the axis to hold its children
};

// Alpha for a whole subtree, and whether it takes input.
class CanvasGroup : public Component {
  public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

// Applies every LayoutGroup in the subtree (parents before children).
namespace Layout {
void Apply(Node& root);
}

}  // namespace bv
