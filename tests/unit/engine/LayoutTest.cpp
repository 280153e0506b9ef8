// Layout groups place their children from the group's top-left corner, downwards and rightwards,
// and fit the group to its children when asked.
#include <gtest/gtest.h>

#include "engine/Node.h"
#include "engine/UiComponents.h"

namespace bv {
namespace {

// A 400 x 600 group at the canvas's top-left corner (canvas pixels, y down).
Node* Group(Node& root, LayoutGroup::Kind kind) {
    Node* group = root.CreateChild("Group");
    group->transform.anchorMin = group->transform.anchorMax = {0, 1};
    group->transform.pivot = {0, 1};
    group->transform.anchoredPosition = {0, 0};
    group->transform.sizeDelta = {400, 600};
    auto* layout = group->Add<LayoutGroup>();
    layout->kind = kind;
    layout->spacing = 10;
    layout->paddingTop = 20;
    layout->paddingLeft = 5;
    layout->centerChildren = false;
    return group;
}

Node* Child(Node& group, Vec2 size) {
    Node* child = group.CreateChild("Child");
    child->transform.sizeDelta = size;
    return child;
}

TEST(LayoutTest, AVerticalGroupStacksItsChildrenDownFromItsTopAndFitsThem) {
    Node root("Root");
    Node* group = Group(root, LayoutGroup::Kind::Vertical);
    group->Get<LayoutGroup>()->fitContent = true;
    Node* first = Child(*group, {100, 50});
    Node* second = Child(*group, {120, 70});
    Layout::Apply(root);

    Rect a = first->WorldRect(), b = second->WorldRect();
    EXPECT_FLOAT_EQ(a.x, 5);
    EXPECT_FLOAT_EQ(a.y, 20);
    EXPECT_FLOAT_EQ(b.y, 20 + 50 + 10);
    EXPECT_FLOAT_EQ(b.h, 70);
    EXPECT_FLOAT_EQ(group->transform.sizeDelta.y, 20 + 50 + 10 + 70);
}

TEST(LayoutTest, AGridFillsRowsLeftToRightThenDownwards) {
    Node root("Root");
    Node* group = Group(root, LayoutGroup::Kind::Grid);
    auto* layout = group->Get<LayoutGroup>();
    layout->columns = 2;
    layout->cellSize = {100, 80};
    Node* cells[3];
    for (Node*& cell : cells)
        cell = Child(*group, {1, 1});
    Layout::Apply(root);

    EXPECT_FLOAT_EQ(cells[0]->WorldRect().x, 5);
    EXPECT_FLOAT_EQ(cells[0]->WorldRect().y, 20);
    EXPECT_FLOAT_EQ(cells[1]->WorldRect().x, 5 + 100 + 10);
    EXPECT_FLOAT_EQ(cells[1]->WorldRect().y, 20);
    EXPECT_FLOAT_EQ(cells[2]->WorldRect().x, 5);
    EXPECT_FLOAT_EQ(cells[2]->WorldRect().y, 20 + 80 + 10);
    EXPECT_FLOAT_EQ(cells[2]->WorldRect().w, 100);
}

}  // namespace
}  // namespace bv
