/*
 * Does the work of the UI components beyond holding data: swapping pictures, clicking, keeping
 * slider and scroll values in range, and placing the children of layout groups. Slider and
 * ScrollView push their state outwards, one into its fill image, the other into the content node's
 * position. Layout::Apply walks the tree from the top, so a grid has set its cells' sizes before a
 * group inside a cell lays itself out.
 */
#include "engine/UiComponents.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/Resources.h"

namespace bv {

bool Image::SetPicture(const std::string& resourceName) {
    PicturePtr loaded = Resources::LoadPicture(resourceName);
    if (!loaded)
        return false;
    picture = std::move(loaded);
    pictureName = resourceName;
    return true;
}

void Image::SetPicture(PicturePtr newPicture, std::string name) {
    picture = std::move(newPicture);
    pictureName = std::move(name);
}

std::string Button::HandlerName() const {
    auto paren = handler.find('(');
    return paren == std::string::npos ? handler : handler.substr(0, paren);
}

bool Button::Click() {
    if (!interactable || !onClick)
        return false;
    auto call = onClick;  // the handler may destroy this button
    call();
    return true;
}

void Slider::SetValue(float value) {
    // std::clamp needs low <= high; with minValue 5 and maxValue 3 the value becomes 5. The fill
    // below is refreshed even when the value is unchanged, which picks up a changed range.
    float clamped = std::clamp(value, minValue, std::max(minValue, maxValue));
    bool changed = clamped != value_;
    value_ = clamped;
    if (fillImage) {
        fillImage->fill = Image::Fill::Horizontal;
        fillImage->fillAmount = Normalized();
    }
    // Called last and only on a real change, so a handler that sets the same value again does not
    // recurse.
    if (changed && onValueChanged)
        onValueChanged(value_);
}

Vec2 ScrollView::MaxOffset() const {
    if (!content)
        return {0, 0};
    const Node* view = GetNode();
    Rect viewRect = view->WorldRect();
    Rect contentRect = content->LocalRect(viewRect);
    // A view 600 high over content 1000 high can scroll 400; content smaller than the view gives
    // 0.
    return {std::max(0.f, contentRect.w - viewRect.w), std::max(0.f, contentRect.h - viewRect.h)};
}

void ScrollView::ScrollBy(Vec2 delta) {
    // Clamping is what makes ScrollToStart's huge negative delta land on 0. A zero delta pulls the
    // offset back into range after the content shrinks. An axis that is switched off keeps its
    // offset.
    Vec2 max = MaxOffset();
    if (horizontal)
        offset.x = std::clamp(offset.x + delta.x, 0.f, max.x);
    if (vertical)
        offset.y = std::clamp(offset.y + delta.y, 0.f, max.y);
    if (content) {
        // Content is anchored at the view's top-left; scrolling moves it up and left.
        content->transform.anchoredPosition = {-offset.x, offset.y};
    }
}

namespace Layout {
namespace {

void ApplyGroup(Node& node, const LayoutGroup& group) {
    Rect own = node.WorldRect();
    std::vector<Node*> children;
    for (auto& child : node.Children())
        if (child->ActiveSelf() && !child->PendingDestroy())
            children.push_back(child.get());

    // Children are placed by their top-left corner inside the padded area, counted from the
    // group's top-left anchor (the anchored position's y counts upwards).
    auto place = [](Node* child, float x, float y) {
        auto& t = child->transform;
        t.anchorMin = t.anchorMax = {0, 1};
        // Reads sizeDelta, so the size must be set before placing. A 100x40 child with a centred
        // pivot at x 10, y 20 gets the position (60, -40).
        t.anchoredPosition = {x + t.pivot.x * t.sizeDelta.x, -(y + (1 - t.pivot.y) * t.sizeDelta.y)};
    };
    float innerW = own.w - group.paddingLeft - group.paddingRight;
    float innerH = own.h - group.paddingTop - group.paddingBottom;

    if (group.kind == LayoutGroup::Kind::Grid) {
        // At least one column, as the index is divided by this below.
        int columns = std::max(1, group.columns);
        float rowW = columns * group.cellSize.x + (columns - 1) * group.spacing;
        // Centres the full row width, so a short last row stays aligned with the columns above. A
        // row wider than the inner area starts at the left padding.
        float startX = group.paddingLeft + (group.centerChildren ? std::max(0.f, (innerW - rowW) / 2) : 0);
        for (size_t i = 0; i < children.size(); ++i) {
            children[i]->transform.sizeDelta = group.cellSize;
            // With 3 columns, child 4 lands in column 1 of row 1.
            float x = startX + (i % columns) * (group.cellSize.x + group.spacing);
            float y = group.paddingTop + (i / columns) * (group.cellSize.y + group.spacing);
            place(children[i], x, y);
        }
        if (group.fitContent) {
            // Rounds up: 7 children in 3 columns make 3 rows. Zero rows are tested below because
            // rows - 1 is unsigned and would wrap.
            size_t rows = (children.size() + columns - 1) / columns;
            node.transform.sizeDelta.y = group.paddingTop + group.paddingBottom + rows * group.cellSize.y +
                                         (rows ? (rows - 1) * group.spacing : 0);
        }
        return;
    }

    bool vertical = group.kind == LayoutGroup::Kind::Vertical;
    float total = 0;
    for (Node* c : children)
        total += vertical ? c->transform.sizeDelta.y : c->transform.sizeDelta.x;
    // The same unsigned wrap is avoided here for a group without children.
    if (!children.empty())
        total += group.spacing * (children.size() - 1);
    float cursor = vertical ? group.paddingTop : group.paddingLeft;
    // A group that fits its content has no spare room along the axis once resized, so it starts at
    // the padding.
    if (group.centerChildren && !group.fitContent)
        cursor += std::max(0.f, ((vertical ? innerH : innerW) - total) / 2);
    for (Node* c : children) {
        Vec2 size = c->transform.sizeDelta;
        if (vertical) {
            // Not clamped, unlike the main axis: a child 300 wide in an inner width of 200 starts
            // 50 before the padding edge and overhangs both sides equally.
            float x = group.paddingLeft + (group.centerChildren ? (innerW - size.x) / 2 : 0);
            place(c, x, cursor);
            cursor += size.y + group.spacing;
        } else {
            float y = group.paddingTop + (group.centerChildren ? (innerH - size.y) / 2 : 0);
            place(c, cursor, y);
            cursor += size.x + group.spacing;
        }
    }
    // Only the size along the axis changes; the cross size stays as set.
    if (group.fitContent) {
        if (vertical)
            node.transform.sizeDelta.y = total + group.paddingTop + group.paddingBottom;
        else
            node.transform.sizeDelta.x = total + group.paddingLeft + group.paddingRight;
    }
}

}  // namespace

void Apply(Node& root) {
    // The group runs before its children are visited, so it sums their sizes as they stand before
    // any nested group fits itself. Inactive children are still visited, though they take no slot
    // in their parent.
    if (auto* group = root.Get<LayoutGroup>())
        ApplyGroup(root, *group);
    for (auto& child : root.Children())
        Apply(*child);
}

}  // namespace Layout
}  // namespace bv
