/*
 * Builds the nodes of the service screens from a few layered helpers. Box does the placing; Panel,
 * Label and ScrollList add their components to a Box, and MakeButton adds text and a press handler
 * to a Panel. Cover stretches over its parent instead. ShowChosen and ShowUsable later recolour
 * what these made, finding the components on the node itself.
 */
#include "services/common/ServiceUi.h"

#include "engine/Node.h"
#include "engine/UiComponents.h"

namespace bv::services::ui {

// Flips y for both anchor and offset: anchor {0.5, 0} with offset {0, 90} becomes anchor {0.5, 1}
// and position {0, -90}, which puts the centre 90 below the parent's top edge.
Node& Box(Node& parent, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size) {
    Node& node = *parent.CreateChild(name);
    // These dialogs are laid out from the top down; the rect transform counts y upwards.
    node.transform.anchorMin = node.transform.anchorMax = {anchor.x, 1 - anchor.y};
    // With the pivot in the middle, the offset gives the centre, so a caller that wants a top edge
    // must add half the height.
    node.transform.pivot = {0.5f, 0.5f};
    node.transform.anchoredPosition = {offset.x, -offset.y};
    node.transform.sizeDelta = size;
    return node;
}

Node& Cover(Node& parent, const std::string& name, Color color) {
    Node& node = *parent.CreateChild(name);
    node.transform.Stretch();
    auto* image = node.Add<Image>();
    image->color = color;
    return node;
}

Node& Panel(Node& parent, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size, Color color,
            float cornerRadius) {
    Node& node = Box(parent, name, anchor, offset, size);
    auto* image = node.Add<Image>();
    image->color = color;
    image->shape = cornerRadius > 0 ? Image::Shape::RoundedRect : Image::Shape::Rect;
    image->cornerRadius = cornerRadius;
    return node;
}

Text& Label(Node& parent, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size,
            const std::string& text, int fontSize, Color color) {
    Node& node = Box(parent, name, anchor, offset, size);
    auto* label = node.Add<Text>();
    label->text = text;
    label->fontSize = fontSize;
    label->color = color;
    return *label;
}

Node& ScrollList(Node& parent, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size) {
    Node& list = Box(parent, name, anchor, offset, size);
    auto* scroll = list.Add<ScrollView>();
    Node& content = *list.CreateChild(name + "Content");
    content.transform.anchorMin = content.transform.anchorMax = {0.5f, 1};  // the top of the list
    // Pinned by its top edge, the content grows downwards as rows raise its height, and rows
    // anchored to its top stay where they are.
    content.transform.pivot = {0.5f, 1};
    content.transform.sizeDelta = {size.x, 0};
    scroll->content = &content;
    return content;
}

Button& MakeButton(Node& parent, const std::string& name, Vec2 anchor, Vec2 offset, Vec2 size,
                   const std::string& label, const std::string& handler, std::function<void()> onClick,
                   Color color) {
    // The corner radius follows the height: a button 120 high gets a radius of 30.
    Node& node = Panel(parent, name, anchor, offset, size, color, size.y / 4);
    // The label sits on the button's own node, where ShowChosen looks for it.
    auto* text = node.Add<Text>();
    text->text = label;
    text->fontSize = 40;
    text->bold = true;
    auto* button = node.Add<Button>();
    button->SetHandler(handler, std::move(onClick));
    return *button;
}

// A component the row lacks is skipped.
void ShowChosen(Node& row, bool chosen) {
    if (auto* image = row.Get<Image>())
        image->color = chosen ? kAccent : kMuted;
    if (auto* text = row.Get<Text>())
        text->color = chosen ? Color::Rgb(0xFFFFFF) : kInk;
}

void ShowUsable(Button& button, bool usable) {
    // The flag is what stops presses; the colour only shows it.
    button.interactable = usable;
    if (auto* image = button.GetNode()->Get<Image>())
        image->color = usable ? kAccent : kMuted;
}

}  // namespace bv::services::ui
