/*
 * Keeps a table from scene name to screen builder. Set fills it, and Build looks the scene up and
 * runs its builder on a fresh full-size canvas.
 */
#include "game/screens/SceneScreens.h"

#include <map>

#include "engine/Node.h"
#include "engine/UiComponents.h"

namespace SceneScreens {
namespace {

std::map<std::string, Builder>& Builders() {
    // Created on first use, so Set works however early it is called.
    static std::map<std::string, Builder> builders;
    return builders;
}

}  // namespace

void Set(const std::string& scene, Builder build) {
    Builders()[scene] = std::move(build);
}

void Build(const std::string& scene, bv::Node& root) {
    bv::Node* canvas = root.CreateChild("Canvas");
    canvas->transform.Stretch();
    auto it = Builders().find(scene);
    if (it != Builders().end())
        it->second(*canvas);
}

}  // namespace SceneScreens
