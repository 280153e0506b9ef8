#pragma once
// What each scene shows: the screen designer's part. A scene's screen is built under its
// root after the managers; a scene without a screen builder yet shows its canvas only.
#include <functional>
#include <string>

namespace bv {
class Node;
}

namespace SceneScreens {

using Builder = std::function<void(bv::Node& root)>;

// Registers the builder of a scene's screen (the last registration wins).
void Set(const std::string& scene, Builder build);
void Build(const std::string& scene, bv::Node& root);

}  // namespace SceneScreens
