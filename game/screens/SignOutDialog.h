#pragma once
// The screen designer's part of the sign-out confirmation, resource "Dialogs/SignOutConfirm": a
// node "SignOutConfirm" filling its parent with the SignOutConfirm controller, holding the themed
// dialog (backdrop "Backdrop", panel "Panel", ribbon "Title", close button "CloseBtn" calling
// OnClose), the question "MessageTxt", the confirm button "SignOutConfirmBtn" (SignOut) and the
// cancel button "SignOutCancelBtn" (OnClose). Screens open it with SignOutConfirm::Open(canvas).
namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace SignOutDialog {

// Registers the resource "Dialogs/SignOutConfirm" with the engine.
void Register(bv::Engine& engine);
// Builds the dialog into `node` (the resource's builder).
void Build(bv::Node& node);

}  // namespace SignOutDialog
