#pragma once
// Making tweens of the common properties. Each starts playing on the engine's TweenManager
// from the next step and belongs to the node or component it changes.
#include <functional>
#include <memory>

#include "engine/Node.h"
#include "engine/Tween.h"
#include "engine/UiComponents.h"

namespace bv::Tweens {

Tweener<Vec2>& Move(Node& node, Vec2 to, double seconds);  // anchored position
Tweener<Vec2>& Scale(Node& node, Vec2 to, double seconds);
Tweener<Vec2>& Scale(Node& node, float to, double seconds);
Tweener<float>& Rotate(Node& node, float degrees, double seconds);
Tweener<float>& Fade(Image& image, float alpha, double seconds);
Tweener<float>& Fade(Text& text, float alpha, double seconds);
Tweener<float>& Fade(CanvasGroup& group, float alpha, double seconds);
Tweener<Color>& Tint(Image& image, Color to, double seconds);
Tweener<Color>& Tint(Text& text, Color to, double seconds);
Tweener<Vec2>& PunchScale(Node& node, Vec2 punch, double seconds, int vibrato = 10, float elasticity = 1);
Tweener<Vec2>& PunchPosition(Node& node, Vec2 punch, double seconds, int vibrato = 10, float elasticity = 1);
Tweener<float>& PunchRotation(Node& node, float punch, double seconds, int vibrato = 10,
                              float elasticity = 1);
// A number from `from` to `to`, handed to `set` each step.
Tweener<float>& Value(const Object& owner, float from, float to, double seconds,
                      std::function<void(float)> set);
std::shared_ptr<Sequence> NewSequence(const Object& owner);

}  // namespace bv::Tweens
