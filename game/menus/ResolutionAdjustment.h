#pragma once
// Per-device-class layout of one element: when the element is created (Awake) it picks the
// device class from the screen's aspect (width / height) and applies the values the screen
// designer gave for that class, each only when its switch is on and, where named, the
// component it changes is on the node. Runs once; `alreadyChecked` tells it ran.
//
// Device classes by aspect a, tested in order: a >= 2.0 IPHONE; 0.54 < a <= 0.58 TV;
// 0.49 < a <= 0.54 IPHONEX; 0.45 < a <= 0.49 IPHONE; otherwise a > 1.3 IPAD, else TV.
// IPHONESE is never detected but SetValues accepts it. A class above IPHONESE (UNKNOWN) only
// gets the position and width steps, which have no value for it.
#include <functional>
#include <map>

#include "engine/Behaviour.h"
#include "engine/Math.h"

class ResolutionAdjustment : public bv::Behaviour {
  public:
    enum class ResolutionSetting { TV = 0, IPHONE = 1, IPHONEX = 2, IPAD = 3, IPHONESE = 4, UNKNOWN = 5 };

    struct RectOffset {
        float left = 0, right = 0, top = 0, bottom = 0;
        bool operator==(const RectOffset&) const = default;
    };

    static constexpr int IPHONE_WIDTH = 812, IPHONE_HEIGHT = 375;
    static constexpr int TV_WIDTH = 1920, TV_HEIGHT = 1080;
    static constexpr int IPAD_WIDTH = 1024, IPAD_HEIGHT = 768;
    static constexpr float TV_RATIO = 1.7f, IPAD_RATIO = 1.3f, PHONE_RATIO = 2.1f;

    // The screen's aspect (width / height) the detection reads; by default the engine's canvas.
    // Tests and the window replace it.
    static void SetScreenAspectSource(std::function<float()> source);
    static float ScreenAspect();
    static ResolutionSetting ClassOf(float aspect);

    bool adjustPosition = false, adjustHeight = false, adjustWidth = false;
    bool adjustVerticalSpacing = false, adjustHorizontalSpacing = false, adjustHorizontalPadding = false;
    bool adjustCornerRadius = false, adjustTextSize = false;
    bool adjustCellSize = false, adjustCellSpacing = false, adjustCellPadding = false;
    bool adjustScale = false;
    bool zeroOffsetsAnchor = false;

    bv::Vec2 tvPosition, iPhonePosition, iPhoneXPosition, iPadPosition, iPhoneSEPosition;
    float tvHeight = 0, iPhoneHeight = 0, iPhoneXHeight = 0, iPadHeight = 0;
    float tvWidth = 0, iPhoneWidth = 0, iPhoneXWidth = 0, iPadWidth = 0;
    float tvVerticalSpacing = 0, iPhoneVerticalSpacing = 0, iPhoneXVerticalSpacing = 0,
          iPadVerticalSpacing = 0;
    float tvHorizontalSpacing = 0, iPhoneHorizontalSpacing = 0, iPhoneXHorizontalSpacing = 0,
          iPadHorizontalSpacing = 0;
    float tvCornerRadius = 0, iPhoneCornerRadius = 0, iPhoneXCornerRadius = 0, iPadCornerRadius = 0;
    float tvTextSize = 0, iPhoneTextSize = 0, iPhoneXTextSize = 0, iPadTextSize = 0;
    float tvScale = 1, iPhoneScale = 1, iPhoneXScale = 1, iPadScale = 1;
    RectOffset tvHorizontalPadding, iPhoneHorizontalPadding, iPhoneXHorizontalPadding, iPadHorizontalPadding;
    RectOffset tvCellPadding, iPhoneCellPadding, iPhoneXCellPadding, iPadCellPadding;
    bv::Vec2 tvCellSize, iPhoneCellSize, iPhoneXCellSize, iPadCellSize;
    // The grid's one spacing takes the x of a cell spacing.
    bv::Vec2 tvCellSpacing, iPhoneCellSpacing, iPhoneXCellSpacing, iPadCellSpacing;

    // Filled at creation; nothing reads it.
    std::map<ResolutionSetting, bv::Vec2> positions;
    ResolutionSetting currentResolutionSetting = ResolutionSetting::UNKNOWN;
    bool alreadyChecked = false;

    bool hasVerticalLayoutGroup = false, hasHorizontalLayoutGroup = false, hasGridLayoutGroup = false;
    bool hasRoundedImage = false, hasTextLabel = false;

    ResolutionAdjustment();
    void Awake() override;
    void CheckResolutionAndSetValues();
    void SetValues(ResolutionSetting setting);

  private:
    void DetectComponents();
};
