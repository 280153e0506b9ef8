/*
 * Builds the settings panel and connects it to its Settings controller. Register makes Build the
 * builder of the Settings::Resource prefab. Build adds the controller first, because the click
 * callbacks hold a reference to it, and then stores the widgets the controller works with in its
 * fields. The three switches come from one helper, SwitchRow, which returns the button whose first
 * child is the off-mark.
 */
#include "game/screens/SettingsDialog.h"

#include <functional>
#include <string>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/menus/PopupAnimation.h"
#include "game/menus/Settings.h"
#include "game/screens/Theme.h"

namespace SettingsDialog {
namespace {

using Action = void (Settings::*)();

// Binds a Settings method to a click. The controller is looked up at each click, so the callback
// does nothing once the panel is gone.
std::function<void()> Call(bv::Ref<Settings> self, Action action) {
    return [self, action] {
        if (Settings* s = self.Get())
            (s->*action)();
    };
}

// A row: the caption at the left and a switch at the right. The track under the switch shows
// "ON" in green; the button over it is clear, and its first child, the off-mark, lays a grey
// "OFF" over the track.
bv::Node* SwitchRow(bv::Node& body, const std::string& buttonName, const std::string& caption,
                    const std::string& handler, std::function<void()> onClick, float y) {
    bv::Text* label = Theme::MakeLabel(body, buttonName + "Caption", caption, Theme::BodySize, {440, 100},
                                       Theme::TextLight, true, bv::Text::Align::Left);
    Theme::Place(*label->GetNode(), {0, 0}, {300, y}, {440, 100});

    const bv::Vec2 size{240, 110};
    bv::Node* track =
        Theme::MakeButton(body, buttonName + "Track", "ON", "", nullptr, Theme::ButtonStyle::Green, size);
    Theme::Place(*track, {1, 0}, {-190, y}, size);
    // The track is only the picture under the switch; presses belong to the clear button placed
    // over it at the same spot and size.
    if (auto* trackButton = track->Get<bv::Button>())
        trackButton->interactable = false;

    bv::Node* button = Theme::Place(*body.CreateChild(buttonName), {1, 0}, {-190, y}, size);
    // The image is fully transparent but stays in place, as it gives the button an area to be hit.
    auto* hit = button->Add<bv::Image>();
    hit->color = {1, 1, 1, 0};
    button->Add<bv::Button>()->SetHandler(handler, std::move(onClick));

    // Must stay the button's first child, since that is how the off-mark is identified. Anything
    // else added to the button has to come after it.
    bv::Node* mark = button->CreateChild("OffMark");
    mark->transform.Stretch();
    auto* group = mark->Add<bv::CanvasGroup>();
    // The mark covers the whole button, so it must let presses through; otherwise a switch that is
    // off could not be turned on again.
    group->blocksRaycasts = false;
    group->interactable = false;
    auto* image = mark->Add<bv::Image>();
    image->raycastTarget = false;
    if (!Theme::UsePicture(*image, "ui/button_grey")) {
        image->shape = bv::Image::Shape::RoundedRect;
        image->color = Theme::Grey;
        // Half the height, 55 here, rounds the ends fully into a pill.
        image->cornerRadius = size.y / 2;
    }
    bv::Text* off = Theme::MakeLabel(*mark, "Label", "OFF", Theme::BodySize, size);
    off->GetNode()->transform.Stretch();
    // The row starts with the off-mark active, showing "OFF"; nothing here reads the stored
    // setting.
    return button;
}

}  // namespace

void Register(bv::Engine& engine) {
    engine.RegisterPrefab(Settings::Resource, Build);
}

void Build(bv::Node& node) {
    node.transform.Stretch();
    auto* controller = node.Add<Settings>();
    bv::Ref<Settings> self(controller);

    Theme::Dialog dialog = Theme::MakeDialog(node, "Backdrop", "SETTINGS", {920, 1420}, "OnClose",
                                             Call(self, &Settings::OnClose));
    bv::Node& body = *dialog.body;

    // Who is signed in: the downloaded picture, or the name's initial on the name's colour.
    bv::Text* name = Theme::MakeLabel(body, "UserName", "", Theme::HeadingSize, {780, 90}, Theme::Accent);
    Theme::Place(*name->GetNode(), {0.5f, 0}, {0, 330}, {780, 90});
    name->wrap = false;
    controller->UserName = name;
    // The label has to exist before the portrait, which takes it as the source of the name for the
    // initial and its colour.
    Theme::Portrait portrait = Theme::MakePortrait(body, "Portrait", 170, name, "InitialTxt", "ProfilePic");
    Theme::Place(*portrait.root, {0.5f, 0}, {0, 170}, {170, 170});
    controller->ProfilePic = portrait.picture;

    // The rows are 130 apart and a switch is 110 high, which leaves 20 between them. A further row
    // at this step would reach into the sign-out button at 1010.
    controller->SoundButton =
        SwitchRow(body, "SoundButton", "Sound", "SetSoundState", Call(self, &Settings::SetSoundState), 580);
    controller->MusicButton =
        SwitchRow(body, "MusicButton", "Music", "SetMusicState", Call(self, &Settings::SetMusicState), 710);
    // The field and the node are named after vibration, but the caption and the handler deal with
    // notifications. Look for the notification setting under this name.
    controller->VibrateButton = SwitchRow(body, "VibrateButton", "Notifications", "SetNotificationState",
                                          Call(self, &Settings::SetNotificationState), 840);

    bv::Node* logOut =
        Theme::MakeButton(body, "LogOutBtn", "SIGN OUT", "OnLogOutClick",
                          Call(self, &Settings::OnLogOutClick), Theme::ButtonStyle::Red, {560, 140});
    Theme::Place(*logOut, {0.5f, 0}, {0, 1010}, {560, 140});

    bv::Node* privacy =
        Theme::MakeButton(body, "PrivacyPolicyBtn", "Privacy Policy", "PrivacyPolicy",
                          Call(self, &Settings::PrivacyPolicy), Theme::ButtonStyle::Blue, {380, 110});
    // At 200 to either side and 380 wide, the two links leave a gap of 20 in the middle.
    Theme::Place(*privacy, {0.5f, 0}, {-200, 1160}, {380, 110});
    bv::Node* terms =
        Theme::MakeButton(body, "TermsBtn", "Terms of Service", "TermsOfService",
                          Call(self, &Settings::TermsOfService), Theme::ButtonStyle::Blue, {380, 110});
    Theme::Place(*terms, {0.5f, 0}, {200, 1160}, {380, 110});

    controller->popup = dialog.root->Get<PopupAnimation>();
}

}  // namespace SettingsDialog
