/*
 * Plays keyframed clips on a node by posing it relative to the transform it had at Awake. Designs
 * live in one shared table, and a figure holds a pointer into it. Play sets the clip and poses at
 * once; Update then advances the time, poses again and reports the end. A design must be set
 * before SetSkin or Play can succeed.
 */
#include "engine/Figure.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

namespace bv {
namespace {
std::map<std::string, FigureDesign>& Designs() {
    static std::map<std::string, FigureDesign> designs;
    return designs;
}
}  // namespace

void Figure::RegisterDesign(const std::string& name, FigureDesign design) {
    // ApplyPose takes the first later key as its right neighbour, which only works on keys sorted
    // by time.
    for (auto& [clipName, clip] : design.clips)
        std::sort(clip.keys.begin(), clip.keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
    Designs()[name] = std::move(design);
}

const FigureDesign* Figure::FindDesign(const std::string& name) {
    auto it = Designs().find(name);
    return it == Designs().end() ? nullptr : &it->second;
}

bool Figure::SetDesign(const std::string& name) {
    design_ = FindDesign(name);
    designName_ = design_ ? name : std::string();
    return design_ != nullptr;
}

bool Figure::SetSkin(const std::string& skin) {
    if (!design_)
        return false;
    auto it = design_->skins.find(skin);
    if (it == design_->skins.end())
        return false;
    // The skin name is kept even when the node has no Image to show it.
    skin_ = skin;
    if (auto* image = GetNode()->Get<Image>())
        image->SetPicture(it->second);
    return true;
}

bool Figure::Play(const std::string& clip, bool loop) {
    if (!design_ || !design_->clips.count(clip))
        return false;
    clip_ = clip;
    loop_ = loop;
    playing_ = true;
    time_ = 0;
    ApplyPose();
    return true;
}

void Figure::Stop() {
    playing_ = false;
}

void Figure::Awake() {
    // Clips add to this pose, so moving the node elsewhere while a clip plays is undone by the
    // next ApplyPose.
    basePosition_ = GetNode()->transform.anchoredPosition;
    baseScale_ = GetNode()->transform.scale;
    baseRotation_ = GetNode()->transform.rotation;
}

void Figure::Update() {
    if (!playing_ || !design_)
        return;
    const FigureClip& clip = design_->clips.at(clip_);
    time_ += Engine::Current().GetScheduler().DeltaTime();
    bool ended = false;
    if (time_ >= clip.duration) {
        // Looping keeps the overshoot: duration 1 and time 2.3 give 0.3. A zero duration must end
        // instead, as subtracting it would never finish.
        if (loop_ && clip.duration > 0) {
            while (time_ >= clip.duration)
                time_ -= clip.duration;
        } else {
            time_ = clip.duration;
            ended = true;
        }
    }
    ApplyPose();
    if (ended) {
        // Cleared before the callback so that onComplete can start another clip with Play.
        playing_ = false;
        if (onComplete)
            onComplete(clip_);
    }
}

void Figure::ApplyPose() {
    const FigureClip& clip = design_->clips.at(clip_);
    if (clip.keys.empty())
        return;
    // Keys at 0 and 2 with time 0.5 give t = 0.25. Before the first key or after the last, that
    // key's pose holds.
    auto next = std::find_if(clip.keys.begin(), clip.keys.end(), [&](auto& k) { return k.time > time_; });
    FigureKey pose;
    if (next == clip.keys.begin()) {
        pose = *next;
    } else if (next == clip.keys.end()) {
        pose = clip.keys.back();
    } else {
        const FigureKey& a = *(next - 1);
        const FigureKey& b = *next;
        float t = static_cast<float>((time_ - a.time) / std::max(1e-9, b.time - a.time));
        pose = {time_, Lerp(a.offset, b.offset, t), Lerp(a.scale, b.scale, t),
                Lerp(a.rotation, b.rotation, t), Lerp(a.alpha, b.alpha, t)};
    }
    auto& tr = GetNode()->transform;
    tr.anchoredPosition = basePosition_ + pose.offset;
    tr.scale = {baseScale_.x * pose.scale.x, baseScale_.y * pose.scale.y};
    tr.rotation = baseRotation_ + pose.rotation;
    if (auto* image = GetNode()->Get<Image>())
        image->color.a = pose.alpha;
}

}  // namespace bv
