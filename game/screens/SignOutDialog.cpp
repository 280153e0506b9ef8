/*
 * Builds the sign-out confirmation as a node tree under the node it is given and wires the tree to
 * a SignOutConfirm controller on that same node. The controller is added first because the
 * handlers need a reference to it, and its popup is filled in last because the animation exists
 * only once the dialog has been made.
 */
#include "game/screens/SignOutDialog.h"

#include <functional>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "game/menus/PopupAnimation.h"
#include "game/menus/SignOutConfirm.h"
#include "game/screens/Theme.h"

namespace SignOutDialog {
namespace {

// Wraps a controller method as a button handler. The Ref is asked again on each tap, so a tap does
// nothing once it yields no controller.
std::function<void()> Call(bv::Ref<SignOutConfirm> self, void (SignOutConfirm::*action)()) {
    return [self, action] {
        if (SignOutConfirm* s = self.Get())
            (s->*action)();
    };
}

}  // namespace

void Register(bv::Engine& engine) {
    engine.RegisterPrefab(SignOutConfirm::Resource, Build);
}

void Build(bv::Node& node) {
    node.transform.Stretch();
    auto* controller = node.Add<SignOutConfirm>();
    bv::Ref<SignOutConfirm> self(controller);

    const bv::Vec2 panel{860, 700};
    Theme::Dialog dialog = Theme::MakeDialog(node, "Backdrop", "SIGN OUT", panel, "OnClose",
                                             Call(self, &SignOutConfirm::OnClose));
    bv::Node& body = *dialog.body;

    bv::Text* message =
        Theme::MakeLabel(body, "MessageTxt", "Sign out of Brainvoy? Your progress stays on this phone.",
                         Theme::BodySize, {720, 220});
    // Offsets run down from the body's top edge: the message covers 90 to 310 and the buttons 370
    // to 510.
    Theme::Place(*message->GetNode(), {0.5f, 0}, {0, 200}, {720, 220});

    const bv::Vec2 button{340, 140};
    bv::Node* cancel =
        Theme::MakeButton(body, "SignOutCancelBtn", "CANCEL", "OnClose", Call(self, &SignOutConfirm::OnClose),
                          Theme::ButtonStyle::Blue, button);
    Theme::Place(*cancel, {0.5f, 0}, {-190, 440}, button);
    bv::Node* confirm =
        Theme::MakeButton(body, "SignOutConfirmBtn", "SIGN OUT", "SignOut",
                          Call(self, &SignOutConfirm::SignOut), Theme::ButtonStyle::Red, button);
    Theme::Place(*confirm, {0.5f, 0}, {190, 440}, button);

    controller->popup = dialog.root->Get<PopupAnimation>();
}

}  // namespace SignOutDialog
