/*
 * Fits one screen element to the class of device it is shown on. Awake measures the screen's
 * aspect, ClassOf turns it into a device class, and SetValues writes the values of that class to
 * the node's transform, layout group, image and text. SetValues looks up the node's components
 * first, because its later steps use those findings to decide what they may touch. The aspect
 * source is shared by all instances, so a replacement affects only elements measured after it is
 * set.
 */
#include "game/menus/ResolutionAdjustment.h"

#include <cmath>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

using bv::Vec2;
using Setting = ResolutionAdjustment::ResolutionSetting;

namespace {

// Built on first use, so it can be set at any point of start-up. It starts empty, which
// ScreenAspect takes as "no replacement".
std::function<float()>& AspectSource() {
    static std::function<float()> source;
    return source;
}

// Picks one of four values: tv, iPhone (also IPHONESE unless told otherwise), iPhoneX, iPad.
template <class T>
const T* Pick(Setting s, const T& tv, const T& iPhone, const T& iPhoneX, const T& iPad) {
    // The result points at one of the caller's arguments, so it stays valid only as long as that
    // argument does. UNKNOWN gives nullptr; callers that dereference at once must have ruled it
    // out.
    switch (s) {
        case Setting::TV:
            return &tv;
        case Setting::IPHONE:
        case Setting::IPHONESE:
            return &iPhone;
        case Setting::IPHONEX:
            return &iPhoneX;
        case Setting::IPAD:
            return &iPad;
        default:
            return nullptr;
    }
}

void SetPadding(bv::LayoutGroup& group, const ResolutionAdjustment::RectOffset& p) {
    group.paddingLeft = p.left, group.paddingRight = p.right, group.paddingTop = p.top,
    group.paddingBottom = p.bottom;
}

}  // namespace

void ResolutionAdjustment::SetScreenAspectSource(std::function<float()> source) {
    AspectSource() = std::move(source);
}

float ResolutionAdjustment::ScreenAspect() {
    if (AspectSource())
        return AspectSource()();
    // The real screen: a landscape window shows a portrait canvas, so the canvas would not tell.
    Vec2 screen = bv::Engine::HasCurrent() ? bv::Engine::Current().ScreenSize() : Vec2{};
    // A zero or negative side means there is no usable screen, and a zero height would also break
    // the division below. The canvas size steps in, or the reference size when no engine is
    // running.
    if (screen.x <= 0 || screen.y <= 0)
        screen = bv::Engine::HasCurrent() ? bv::Engine::Current().CanvasSize() : bv::Engine::ReferenceSize;
    return screen.x / screen.y;
}

// For example 375 x 812 gives 0.46 and is IPHONE, 1080 x 1920 gives 0.5625 and is TV, 1024 x 768
// gives 1.33 and is IPAD. An aspect in none of the bands and not above 1.3, such as 1.0, ends as
// TV.
Setting ResolutionAdjustment::ClassOf(float a) {
    if (a >= 2.0f)
        return Setting::IPHONE;
    if (a > 0.54f && a <= 0.58f)
        return Setting::TV;
    if (a > 0.49f && a <= 0.54f)
        return Setting::IPHONEX;
    if (a > 0.45f && a <= 0.49f)
        return Setting::IPHONE;
    return a > 1.3f ? Setting::IPAD : Setting::TV;
}

ResolutionAdjustment::ResolutionAdjustment() {
    positions[Setting::IPHONE] = {IPHONE_WIDTH, IPHONE_HEIGHT};
    positions[Setting::IPHONEX] = {IPHONE_WIDTH, IPHONE_HEIGHT};
    positions[Setting::TV] = {TV_WIDTH, TV_HEIGHT};
    positions[Setting::IPAD] = {IPAD_WIDTH, IPAD_HEIGHT};
}

void ResolutionAdjustment::Awake() {
    CheckResolutionAndSetValues();
}

// The flag is set but not tested here, so calling this again measures the screen afresh and
// applies the values again.
void ResolutionAdjustment::CheckResolutionAndSetValues() {
    currentResolutionSetting = ClassOf(ScreenAspect());
    SetValues(currentResolutionSetting);
    alreadyChecked = true;
}

// A group has a single kind, so at most one of the three layout flags is true. A true flag also
// proves that the component exists, which SetValues relies on when it dereferences without a test.
void ResolutionAdjustment::DetectComponents() {
    bv::Node* node = GetNode();
    auto* group = node->Get<bv::LayoutGroup>();
    hasVerticalLayoutGroup = group && group->kind == bv::LayoutGroup::Kind::Vertical;
    hasHorizontalLayoutGroup = group && group->kind == bv::LayoutGroup::Kind::Horizontal;
    hasGridLayoutGroup = group && group->kind == bv::LayoutGroup::Kind::Grid;
    auto* image = node->Get<bv::Image>();
    hasRoundedImage = image && image->shape == bv::Image::Shape::RoundedRect;
    hasTextLabel = node->Get<bv::Text>() != nullptr;
}

void ResolutionAdjustment::SetValues(Setting s) {
    bv::Node* node = GetNode();
    if (!node)
        return;
    DetectComponents();
    auto& rect = node->transform;

    if (adjustPosition) {
        const Vec2* p = nullptr;
        // A small-phone position of (0, 0) counts as not given and falls back to the iPhone
        // position.
        if (s == Setting::IPHONESE)
            p = (iPhoneSEPosition.x == 0 && iPhoneSEPosition.y == 0) ? &iPhonePosition : &iPhoneSEPosition;
        else
            p = Pick(s, tvPosition, iPhonePosition, iPhoneXPosition, iPadPosition);
        if (p)
            rect.anchoredPosition = *p;
    }
    // The comparison relies on the order of the enum: it lets through every class Pick has a value
    // for and keeps UNKNOWN, whose nullptr would be dereferenced, out. A height of 0 is applied as
    // it stands.
    if (adjustHeight && s <= Setting::IPHONESE)
        rect.sizeDelta.y = *Pick(s, tvHeight, iPhoneHeight, iPhoneXHeight, iPadHeight);
    if (adjustWidth) {
        if (s == Setting::IPHONESE) {
            if (iPadWidth != 0)
                rect.sizeDelta.x = iPhoneWidth;
        } else if (const float* w = Pick(s, tvWidth, iPhoneWidth, iPhoneXWidth, iPadWidth); w && *w != 0) {
            // Unlike the height, a width of 0 counts as not given and leaves the element's width
            // alone.
            rect.sizeDelta.x = *w;
        }
    }
    // Every step below dereferences what Pick returns, so UNKNOWN has to leave here. It therefore
    // skips the scale and zero-offset steps too.
    if (s > Setting::IPHONESE)
        return;

    // May be null; the layout flags guard each use below.
    auto* group = node->Get<bv::LayoutGroup>();
    if (adjustVerticalSpacing && hasVerticalLayoutGroup)
        group->spacing =
            *Pick(s, tvVerticalSpacing, iPhoneVerticalSpacing, iPhoneXVerticalSpacing, iPadVerticalSpacing);
    if (adjustHorizontalSpacing && hasHorizontalLayoutGroup)
        group->spacing = *Pick(s, tvHorizontalSpacing, iPhoneHorizontalSpacing, iPhoneXHorizontalSpacing,
                               iPadHorizontalSpacing);
    if (adjustHorizontalPadding && hasHorizontalLayoutGroup) {
        // A tablet and the small phone share the tablet padding.
        const RectOffset* p = (s == Setting::IPAD || s == Setting::IPHONESE)
                                  ? &iPadHorizontalPadding
                                  : Pick(s, tvHorizontalPadding, iPhoneHorizontalPadding,
                                         iPhoneXHorizontalPadding, iPadHorizontalPadding);
        SetPadding(*group, *p);
    }
    if (hasGridLayoutGroup) {
        if (adjustCellSize)
            group->cellSize = *Pick(s, tvCellSize, iPhoneCellSize, iPhoneXCellSize, iPadCellSize);
        if (adjustCellSpacing)
            group->spacing =
                Pick(s, tvCellSpacing, iPhoneCellSpacing, iPhoneXCellSpacing, iPadCellSpacing)->x;
        if (adjustCellPadding)
            SetPadding(*group,
                       *Pick(s, tvCellPadding, iPhoneCellPadding, iPhoneXCellPadding, iPadCellPadding));
    }
    if (adjustCornerRadius && hasRoundedImage)
        node->Get<bv::Image>()->cornerRadius =
            *Pick(s, tvCornerRadius, iPhoneCornerRadius, iPhoneXCornerRadius, iPadCornerRadius);
    // Rounds to the nearest whole size, so 24.5 becomes 25 where a plain cast would give 24.
    if (adjustTextSize && hasTextLabel)
        node->Get<bv::Text>()->fontSize = static_cast<int>(
            std::lround(*Pick(s, tvTextSize, iPhoneTextSize, iPhoneXTextSize, iPadTextSize)));
    // One factor serves both axes, so the element keeps its proportions. With the switch on and no
    // value given, the default of 1 replaces whatever scale the node had.
    if (adjustScale) {
        float k = *Pick(s, tvScale, iPhoneScale, iPhoneXScale, iPadScale);
        rect.scale = {k, k};
    }
    // Comes last because it overrides the position, height and width written by the steps above.
    if (zeroOffsetsAnchor) {
        // Both corner offsets at zero: the element covers its anchors exactly.
        rect.sizeDelta = {0, 0};
        rect.anchoredPosition = {0, 0};
    }
}
