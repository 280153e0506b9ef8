/*
 * Steps an engine frame by frame and checks the order of component hooks, what survives a scene
 * change and how nodes are laid out. The scene tests share one fixture, which registers three
 * small scenes: two contain a Manager that persists across loads, and one of these also has a
 * Recorder that logs its hooks. Hook names and the Manager pointer are global state, so SetUp
 * resets both before a test loads anything.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/SingleInstance.h"
#include "engine/UiComponents.h"

namespace bv {
namespace {

constexpr double kFrame = 1.0 / 60;
// Global so that the record can still be read after the component that wrote it is destroyed.
std::vector<std::string> hooks;

class Recorder : public Behaviour {
  public:
    explicit Recorder(std::string name) : name_(std::move(name)) {}
    void Awake() override { hooks.push_back(name_ + ".Awake"); }
    void OnEnable() override { hooks.push_back(name_ + ".OnEnable"); }
    void Start() override { hooks.push_back(name_ + ".Start"); }
    void Update() override {
        // Logs the first update only, so the expected list does not depend on how many frames run.
        if (!updated_)
            hooks.push_back(name_ + ".Update"), updated_ = true;
    }
    void OnDisable() override { hooks.push_back(name_ + ".OnDisable"); }
    void OnDestroy() override { hooks.push_back(name_ + ".OnDestroy"); }

  private:
    std::string name_;
    bool updated_ = false;
};

class Manager : public Behaviour {
  public:
    static Manager* instance;
    int state = 0;
    int ticks = 0;
    void Awake() override {
        // A false result means another Manager already holds the slot. Returning here keeps the
        // rejected copy from starting a timer.
        if (!ClaimSingleInstance(instance, this))
            return;
        InvokeRepeating("Tick", 0.1, 0.1, [this] { ++ticks; });
    }
    void OnDestroy() override { ReleaseSingleInstance(instance, this); }
};
Manager* Manager::instance = nullptr;

class SceneFixture : public ::testing::Test {
  protected:
    Engine engine;
    void SetUp() override {
        hooks.clear();
        // The static pointer outlives the engine of the previous test; a leftover value would name
        // an object of that engine.
        Manager::instance = nullptr;
        auto withManager = [](Node& root) { root.CreateChild("Manager")->Add<Manager>(); };
        engine.RegisterScene("00_Splash", withManager);
        // Captures the helper by copy, because the builder runs at LoadScene, after this local has
        // gone out of scope.
        engine.RegisterScene("01_Menu", [withManager](Node& root) {
            withManager(root);
            root.CreateChild("Screen")->Add<Recorder>("Screen");
        });
        engine.RegisterScene("02_Other", [](Node& root) { root.CreateChild("Plain"); });
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            engine.Step(kFrame);
    }
};

TEST_F(SceneFixture, HooksRunInOrder) {
    engine.LoadScene("01_Menu");
    // Awake and OnEnable run during the load itself, while Start and Update wait for the first
    // frame.
    EXPECT_EQ(hooks, (std::vector<std::string>{"Screen.Awake", "Screen.OnEnable"}));
    Frames(1);
    Node* screen = engine.Find("Screen");
    // Switching off and on again adds OnDisable and OnEnable to the list but no second Start.
    screen->SetActive(false);
    screen->SetActive(true);
    engine.Destroy(*screen);
    EXPECT_TRUE(screen->Alive());  // deferred to the end of the frame
    Frames(1);
    EXPECT_EQ(hooks, (std::vector<std::string>{"Screen.Awake", "Screen.OnEnable", "Screen.Start",
                                               "Screen.Update", "Screen.OnDisable", "Screen.OnEnable",
                                               "Screen.OnDisable", "Screen.OnDestroy"}));
}

TEST_F(SceneFixture, ALaterCopyOfAPersistentManagerDestroysItself) {
    engine.LoadScene("00_Splash");
    Manager* first = Manager::instance;
    ASSERT_NE(first, nullptr);
    // Marks this object: a Manager created by the next load would have state 0.
    first->state = 7;
    Frames(30);
    engine.LoadScene("01_Menu");
    EXPECT_EQ(Manager::instance, first);
    EXPECT_EQ(Manager::instance->state, 7);
    int copies = 0;
    // Searches both trees, since a surplus copy would sit under the scene root while the first one
    // persists outside it.
    for (Node* root : {&engine.SceneRoot(), &engine.PersistentRoot()}) {
        std::vector<Manager*> found;
        root->GetAllInChildren(found);
        copies += static_cast<int>(found.size());
    }
    EXPECT_EQ(copies, 1);
    // Its repeating call goes on across the load.
    int ticks = first->ticks;
    Frames(30);
    // 30 frames are 0.5 s, which at one tick per 0.1 s gives 5. The count is taken after the load,
    // so earlier ticks do not matter.
    EXPECT_EQ(first->ticks, ticks + 5);
}

TEST_F(SceneFixture, LoadingASceneEndsTheOldScenesWork) {
    engine.LoadScene("01_Menu");
    auto* screen = engine.Find("Screen")->Get<Recorder>();
    bool resumed = false;
    // The flag is passed as a parameter, not captured: captures live in the lambda object, which
    // is gone after this statement, while parameters are kept in the coroutine's own frame.
    screen->StartTask([](bool& r) -> Task {
        co_await Seconds(0.5);
        r = true;
    }(resumed));
    Ref<Recorder> ref(screen);
    engine.LoadScene("02_Other");
    EXPECT_FALSE(ref);  // the handle reads empty at once
    // One second, twice the task's wait, so a task that had survived the load would have set the
    // flag by now.
    Frames(60);
    EXPECT_FALSE(resumed);
    EXPECT_EQ(engine.ActiveSceneName(), "02_Other");
    // Indexes follow the order of registration, counted from 0.
    EXPECT_EQ(engine.ActiveSceneIndex(), 2);
    EXPECT_NE(engine.Find("Manager"), nullptr);  // persistent
}

TEST_F(SceneFixture, PrefabsCarryTheLastSegmentOfTheirName) {
    engine.LoadScene("02_Other");
    engine.RegisterPrefab("Dialogs/OutOfLife", [](Node& node) { node.CreateChild("Close")->Add<Button>(); });
    Node* dialog = engine.Instantiate("Dialogs/OutOfLife", engine.SceneRoot());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Name(), "OutOfLife");
    EXPECT_NE(dialog->Find("Close"), nullptr);
    EXPECT_EQ(engine.Instantiate("Dialogs/Missing", engine.SceneRoot()), nullptr);
    EXPECT_FALSE(engine.LoadScene("NoSuchScene"));
    // A failed load leaves the current scene in place.
    EXPECT_EQ(engine.ActiveSceneName(), "02_Other");
}

TEST(NodeLayoutTest, AnchorsPivotAndPosition) {
    Engine engine;
    Node root("Root");
    Node* child = root.CreateChild("Child");
    child->transform.sizeDelta = {200, 100};
    child->transform.anchoredPosition = {50, 20};  // y up
    Rect r = child->WorldRect();
    // The default anchor is the centre of the 1080 x 1920 area, (540, 960). The left edge is 540 +
    // 50 less half the width, 490.
    EXPECT_FLOAT_EQ(r.x, 540 + 50 - 100);
    // The offset points up while the rectangle's y grows downwards, so 20 is subtracted: 960 - 20
    // - 50 = 890.
    EXPECT_FLOAT_EQ(r.y, 960 - 20 - 50);
    child->transform.Stretch();
    r = child->WorldRect();
    // Stretch makes the child as large as its parent, in place of the 200 x 100 set above.
    EXPECT_FLOAT_EQ(r.w, 1080);
    EXPECT_FLOAT_EQ(r.h, 1920);
}

}  // namespace
}  // namespace bv
