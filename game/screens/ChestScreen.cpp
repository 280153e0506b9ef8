/*
 * Assembles the chest prize screen in code. Register stores the chest's skins and clips under a
 * design name and ties the builder to ChestManager's resource, so it has to run before that
 * resource is instantiated. Build then adds the ChestManager to the node, creates the parts from
 * back to front and hands the manager the chest figure, prize pictures, amounts and sounds. A tap
 * on the chest goes back to the manager through OpenChest.
 */
#include "game/screens/ChestScreen.h"

#include <string>

#include "engine/AudioSource.h"
#include "engine/Engine.h"
#include "engine/Figure.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/rewards/ChestManager.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace ChestScreenUi {
namespace {

// RegisterDesign stores the design under this name and Build asks for it by the same name, so both
// must use this constant.
constexpr const char* kChestDesign = "Chest";
// The chest's centre on the canvas (from the top, y down); the prizes start inside it.
constexpr Vec2 kChestAt{0, 1180};

// The first number of a clip equals the time of its last key, so change both when retiming. "fall"
// ends on the resting pose at which "wait" and "opening" begin, which lets the clips follow one
// another without a jump.
void RegisterDesign() {
    bv::FigureDesign chest;
    chest.skins["chest"] = "ui/chest_closed";
    chest.skins["chest_open"] = "ui/chest_open";
    chest.skins["chest2"] = "ui/chest_ready";
    // Both open skins use one picture, so the plain and the ready chest look the same once opened.
    chest.skins["chest2_open"] = "ui/chest_open";
    // Falls in from above the screen and bounces on landing (offsets: y up).
    chest.clips["fall"] = {0.9,
                           {{0.0, {0, 1400}, {0.8f, 0.8f}, 0, 0},
                            {0.45, {0, 0}, {1.1f, 0.85f}, 0, 1},
                            {0.6, {0, 60}, {0.95f, 1.05f}, 0, 1},
                            {0.75, {0, 0}, {1.05f, 0.95f}, 0, 1},
                            {0.9, {0, 0}, {1, 1}, 0, 1}}};
    chest.clips["wait"] = {1.4,
                           {{0.0, {0, 0}, {1, 1}, 0, 1},
                            {0.35, {0, 12}, {1.03f, 1.03f}, -3, 1},
                            {0.7, {0, 0}, {1, 1}, 0, 1},
                            {1.05, {0, 12}, {1.03f, 1.03f}, 3, 1},
                            {1.4, {0, 0}, {1, 1}, 0, 1}}};
    chest.clips["opening"] = {0.8,
                              {{0.0, {0, 0}, {1, 1}, 0, 1},
                               {0.2, {0, -20}, {1.15f, 0.8f}, 0, 1},
                               {0.45, {0, 30}, {0.92f, 1.12f}, 0, 1},
                               {0.8, {0, 0}, {1, 1}, 0, 1}}};
    bv::Figure::RegisterDesign(kChestDesign, std::move(chest));
}

// Puts the source on a child node of its own and sets its clip without playing it. The returned
// pointer is valid only while that child exists.
bv::AudioSource* Sound(Node& parent, const std::string& name, const std::string& clip) {
    auto* audio = parent.CreateChild(name)->Add<bv::AudioSource>();
    audio->clip = clip;
    return audio;
}

}  // namespace

void Register(bv::Engine& engine) {
    RegisterDesign();
    engine.RegisterPrefab(ChestManager::Resource, Build);
}

void Build(Node& node) {
    node.transform.Stretch();
    auto* manager = node.Add<ChestManager>();
    manager->canvas = &node;

    // Created first so that the siblings made after it are drawn over it.
    Node* backdrop = node.CreateChild("Backdrop");
    backdrop->transform.Stretch();
    auto* dim = backdrop->Add<bv::Image>();
    dim->color = {0.02f, 0.01f, 0.08f, 0.82f};

    // A panel holds the chest and its prizes, so nothing of the screen behind shows through them.
    Node* panel = Theme::MakePanel(node, "ChestPanel", {920, 1280});
    // Centred 980 below the top and 1280 high, the panel covers 340 to 1620, which takes in the
    // title at 420, the chest at 1180 and the hint at 1520.
    Theme::Place(*panel, {0.5f, 0}, {0, 980}, {920, 1280});
    bv::Text* title =
        Theme::MakeLabel(node, "ChestTitleTxt", "CHEST", Theme::TitleSize, {900, 120}, Theme::Accent);
    Theme::Place(*title->GetNode(), {0.5f, 0}, {0, 420}, {900, 120});

    Node* chest = Theme::Place(*node.CreateChild("Chest"), {0.5f, 0}, kChestAt, {520, 520});
    auto* picture = chest->Add<bv::Image>();
    picture->preserveAspect = true;
    // Without the artwork the chest becomes an orange rounded box, so there is still something to
    // tap.
    if (!Theme::UsePicture(*picture, "ui/chest_closed")) {
        picture->shape = bv::Image::Shape::RoundedRect;
        picture->cornerRadius = 40;
        picture->color = Theme::AccentOrange;
    }
    auto* figure = chest->Add<bv::Figure>();
    figure->SetDesign(kChestDesign);
    manager->Chest = figure;
    // The button keeps a bv::Ref instead of the raw pointer, and a tap does nothing once Get
    // returns null.
    bv::Ref<ChestManager> self(manager);
    chest->Add<bv::Button>()->SetHandler("OpenChest", [self] {
        if (ChestManager* m = self.Get())
            m->OpenChest();
    });

    bv::Text* hint = Theme::MakeLabel(node, "TapTxt", "TAP TO OPEN", Theme::BodySize, {800, 80});
    Theme::Place(*hint->GetNode(), {0.5f, 0}, {0, kChestAt.y + 340}, {800, 80});

    // Pointers to the manager's numbered fields let the loop fill them by index: i = 0 builds
    // "Reward1" and sets Reward1 and Reward1Txt.
    bv::Ref<bv::Image>* pictures[] = {&manager->Reward1, &manager->Reward2, &manager->Reward3};
    bv::Ref<bv::Text>* texts[] = {&manager->Reward1Txt, &manager->Reward2Txt, &manager->Reward3Txt};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Reward" + std::to_string(i + 1);
        Node* slot =
            Theme::Place(*node.CreateChild(name), {0.5f, 0}, {kChestAt.x, kChestAt.y - 40}, {200, 200});
        auto* image = slot->Add<bv::Image>();
        image->preserveAspect = true;
        // The prizes start on top of the chest, so they must let taps through to its button.
        image->raycastTarget = false;
        *pictures[i] = image;
        bv::Text* amount = Theme::MakeLabel(*slot, name + "Txt", "", Theme::HeadingSize, {240, 90});
        // The amount is a child of its slot and moves with it; 130 below the centre puts it under
        // the 200-high picture.
        amount->GetNode()->transform.anchoredPosition = {0, -130};
        *texts[i] = amount;
    }

    manager->OpenAudio = Sound(node, "OpenSound", ChestManager::OpenSound);
    manager->RewardAudio = Sound(node, "RewardSound", ChestManager::RewardSound);
}

}  // namespace ChestScreenUi
