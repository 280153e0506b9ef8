/*
 * Gives the service dialogs their frame, their foot buttons and a single ending. Cancel, the back
 * key and a derived dialog's confirmation go through End, while destruction from outside arrives
 * in OnDestroy. Both test and set ended_, so whichever comes first decides the ending.
 */
#include "services/common/ServiceDialog.h"

#include <cassert>

#include "engine/BackKey.h"
#include "engine/Engine.h"
#include "engine/UiComponents.h"
#include "services/common/ServiceUi.h"

namespace bv::services {

Node& ServiceDialog::Root(const std::string& rootName) {
    assert(Engine::HasCurrent());
    Node& root = *Engine::Current().PersistentRoot().CreateChild(rootName);
    root.transform.Stretch();
    return root;
}

Node& ServiceDialog::Frame(const std::string& prefix) {
    Node& root = *GetNode();
    ui::Cover(root, prefix + "Shade", ui::kShade);
    return ui::Panel(root, prefix + "Panel", {0.5f, 0.5f}, {0, 0}, {920, 1400}, ui::kPanel);
}

void ServiceDialog::AddFoot(Node& panel, const std::string& prefix, const std::string& confirm,
                            std::function<void()> confirmed) {
    constexpr Vec2 kBottom{0.5f, 1};
    ui::MakeButton(
        panel, prefix + "Cancel", kBottom, {-215, -110}, {390, 120}, "Cancel", "OnCancel",
        [this] { End([this] { Canceled(); }); }, Color::Rgb(0x8A94A6));
    // Drawn above every scene, the dialog takes the back key before the screen under it: Cancel.
    BackKey::SetOverlayHandler(*this, [this] { End([this] { Canceled(); }); });
    // Confirming does not end the dialog by itself: the callback decides, and may leave it open
    // when nothing is chosen.
    ui::MakeButton(panel, prefix + confirm, kBottom, {215, -110}, {390, 120}, confirm, "On" + confirm,
                   std::move(confirmed));
}

void ServiceDialog::End(const std::function<void()>& ending) {
    if (ended_)
        return;
    // Set before the ending runs, so an ending that destroys the dialog or calls End again does
    // not start a second one.
    ended_ = true;
    ending();
    // Checked after the ending, which may itself have taken down the engine or this node.
    if (Engine::HasCurrent() && GetNode()->Alive())
        Engine::Current().Destroy(*GetNode());
}

void ServiceDialog::OnDestroy() {
    if (ended_)
        return;
    ended_ = true;
    Canceled();
}

}  // namespace bv::services
