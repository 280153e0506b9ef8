#pragma once
// The screen designer's part of the settings panel, resource "Dialogs/Settings": a node
// "Settings" filling its parent with the Settings controller, holding the themed dialog
// (backdrop "Backdrop", panel "Panel", ribbon "Title", close button "CloseBtn" calling OnClose),
// the player's portrait "ProfilePic" (shown once there is a picture) with "UserName", three
// switch rows "SoundButton" (SetSoundState), "MusicButton" (SetMusicState) and "VibrateButton"
// (SetNotificationState), each button's first child "OffMark" covering it while the setting is
// off, the sign-out button "LogOutBtn" (OnLogOutClick) and the links "PrivacyPolicyBtn"
// (PrivacyPolicy) and "TermsBtn" (TermsOfService). The main menu opens it with
// Settings::Open(canvas).
namespace bv {
class Engine;
class Node;
}  // namespace bv

namespace SettingsDialog {

// Registers the resource "Dialogs/Settings" with the engine.
void Register(bv::Engine& engine);
// Builds the panel into `node` (the resource's builder).
void Build(bv::Node& node);

}  // namespace SettingsDialog
