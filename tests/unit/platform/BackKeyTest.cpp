/*
 * Presses the back key against different sets of live handlers and logs which one answered. A
 * handler is tied to a node or behaviour and stops counting when that owner is destroyed, whether
 * by a scene change or directly. Among ordinary handlers the one set last comes first, and an
 * overlay handler comes before them whatever the order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/BackKey.h"
#include "engine/Behaviour.h"
#include "engine/Engine.h"

namespace bv {
namespace {

// Shared by the whole file because handlers outside a fixture write to it, so each test clears it
// first.
std::vector<std::string> presses;

class BackHandler : public Behaviour {
  public:
    explicit BackHandler(std::string name) : name_(std::move(name)) {}
    void OnEnable() override {
        // The lambda holds this, which is sound because the handler is registered under the same
        // object and goes with it. That is why there is no matching clear.
        BackKey::SetHandler(*this, [this] { presses.push_back(name_); });
    }

  private:
    std::string name_;
};

TEST(BackKeyTest, ReachesTheCurrentScenesHandler) {
    presses.clear();
    Engine engine;
    engine.RegisterScene("01_MainMenu",
                         [](Node& root) { root.CreateChild("Menu")->Add<BackHandler>("menu"); });
    engine.RegisterScene("07_Game", [](Node& root) { root.CreateChild("Game")->Add<BackHandler>("game"); });
    engine.RegisterScene("Empty", [](Node&) {});

    engine.LoadScene("01_MainMenu");
    EXPECT_TRUE(BackKey::Press());
    engine.LoadScene("07_Game");
    EXPECT_TRUE(BackKey::Press());
    EXPECT_EQ(presses, (std::vector<std::string>{"menu", "game"}));

    engine.LoadScene("Empty");
    EXPECT_FALSE(BackKey::Press()) << "the game scene's handler went with its scene";
}

TEST(BackKeyTest, ADialogsHandlerComesFirstAndHandsBackWhenItCloses) {
    presses.clear();
    Engine engine;
    Node& root = engine.SceneRoot();
    Node* screen = root.CreateChild("Screen");
    Node* dialog = root.CreateChild("Dialog");
    BackKey::SetHandler(*screen, [] { presses.push_back("screen"); });
    BackKey::SetHandler(*dialog, [&] {
        presses.push_back("dialog");
        // The handler destroys its own owner while Press is still running it, so Press must cope
        // with its entry vanishing mid-call. The destruction is immediate: the second press, with
        // no engine step between, already reaches the screen.
        engine.DestroyImmediate(*dialog);  // a dialog's back closes it
    });
    BackKey::Press();
    BackKey::Press();
    EXPECT_EQ(presses, (std::vector<std::string>{"dialog", "screen"}));
    BackKey::ClearHandler(*screen);
    EXPECT_FALSE(BackKey::HasHandler());
}

// An overlay above every scene (a full-screen ad) keeps the key while it lives, even when a scene
// opened under it sets its handler later.
TEST(BackKeyTest, AnOverlaysHandlerComesBeforeAScreenSetAfterIt) {
    presses.clear();
    Engine engine;
    Node* overlay = engine.PersistentRoot().CreateChild("Overlay");
    Node* screen = engine.SceneRoot().CreateChild("Screen");
    BackKey::SetOverlayHandler(*overlay, [] { presses.push_back("overlay"); });
    // Set last, this handler would win over an ordinary one; the overlay kind is what keeps it
    // behind.
    BackKey::SetHandler(*screen, [] { presses.push_back("screen"); });
    BackKey::Press();
    engine.DestroyImmediate(*overlay);
    BackKey::Press();
    EXPECT_EQ(presses, (std::vector<std::string>{"overlay", "screen"}));
    BackKey::ClearHandler(*screen);
}

}  // namespace
}  // namespace bv
