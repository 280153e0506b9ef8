#pragma once
// A 2D animation player: skins (which picture a figure wears) and clips (keyframed motion of
// the figure's node: offset, scale, rotation, alpha) chosen by name. Figure designs are
// registered once by name; a Figure on a node plays one of them. Clip time is game time.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace bv {

struct FigureKey {
    double time = 0;
    Vec2 offset{0, 0};
    Vec2 scale{1, 1};
    float rotation = 0;
    float alpha = 1;
};

struct FigureClip {
    double duration = 1;
    std::vector<FigureKey> keys;  // by time; values between keys are interpolated
};

struct FigureDesign {
    std::map<std::string, std::string> skins;  // skin name -> picture resource name
    std::map<std::string, FigureClip> clips;
};

class Figure : public Behaviour {
  public:
    static void RegisterDesign(const std::string& name, FigureDesign design);
    static const FigureDesign* FindDesign(const std::string& name);

    // Chooses the design; false when it is not registered.
    bool SetDesign(const std::string& name);
    bool SetSkin(const std::string& skin);
    // Plays a clip from its start; false when the design has no such clip.
    bool Play(const std::string& clip, bool loop = false);
    void Stop();

    const std::string& Skin() const { return skin_; }
    const std::string& Clip() const { return clip_; }
    bool Playing() const { return playing_; }
    double ClipTime() const { return time_; }
    std::function<void(const std::string& clip)> onComplete;

    void Awake() override;
    void Update() override;

  private:
    void ApplyPose();
    const FigureDesign* design_ = nullptr;
    std::string designName_, skin_, clip_;
    bool loop_ = false, playing_ = false;
    double time_ = 0;
    Vec2 basePosition_{0, 0}, baseScale_{1, 1};
    float baseRotation_ = 0;
};

}  // namespace bv
