/*
 * Shows a list of possible recipients as toggle buttons and reports the chosen IDs or a
 * cancellation to the caller's callbacks. Show stores the spec and builds the nodes; taps go
 * through Toggle, which changes `chosen_` and redraws through Refresh. `chosen_` runs parallel to
 * the spec's candidates, so an index means the same person in both.
 */
#include "services/social/AppRequestDialog.h"

#include <algorithm>

#include "engine/Engine.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"
#include "services/common/ServiceUi.h"

namespace bv::services {
namespace {

constexpr Vec2 kTop{0.5f, 0};
constexpr Vec2 kBottom{0.5f, 1};

}  // namespace

Ref<AppRequestDialog> AppRequestDialog::Show(AppRequestDialogSpec design) {
    auto* dialog = Open<AppRequestDialog>("SocialRequestDialog");
    // The spec must be in place before Build, which reads the texts and candidates from it.
    dialog->spec_ = std::move(design);
    dialog->Build();
    return dialog;
}

void AppRequestDialog::Build() {
    Node& panel = Frame("SocialRequest");
    ui::Label(panel, "SocialRequestTitle", kTop, {0, 80}, {820, 90}, spec_.title, 50).bold = true;
    ui::Label(panel, "SocialRequestMessage", kTop, {0, 190}, {820, 110}, spec_.message, 36);
    Node& content = ui::ScrollList(panel, "SocialRequestFriends", kTop, {0, 260 + 400}, {820, 800});
    // Rows are 110 apart: three candidates sit at 50, 160 and 270 in content 330 high.
    content.transform.sizeDelta.y = 110.f * spec_.candidates.size();
    chosen_.assign(spec_.candidates.size(), false);
    for (size_t i = 0; i < spec_.candidates.size(); ++i) {
        int index = static_cast<int>(i);
        ui::MakeButton(
            content, "SocialRequestFriend" + std::to_string(i), kTop, {0, 110.f * i + 50}, {820, 96},
            spec_.candidates[i].name, "OnToggleFriend(" + std::to_string(i) + ")",
            [this, index] { Toggle(index); }, ui::kMuted);
        // Initial IDs that match no candidate are ignored.
        chosen_[i] =
            std::find(spec_.chosen.begin(), spec_.chosen.end(), spec_.candidates[i].id) != spec_.chosen.end();
    }
    ui::Label(panel, "SocialRequestNotice", kBottom, {0, -240}, {820, 60},
              spec_.candidates.empty() ? "No friends to send this to." : "", 32);
    AddFoot(panel, "SocialRequest", "Send", [this] { Send(); });
    Refresh();
}

// Flips one recipient; an index outside the list is ignored.
void AppRequestDialog::Toggle(int index) {
    if (index < 0 || index >= static_cast<int>(chosen_.size()))
        return;
    int count = static_cast<int>(std::count(chosen_.begin(), chosen_.end(), true));
    // The limit blocks adding only. With a maximum of 2 and two chosen, a tap on a third does
    // nothing, while a tap on a chosen one frees a place.
    if (!chosen_[index] && spec_.maxRecipients > 0 && count >= spec_.maxRecipients)
        return;
    chosen_[index] = !chosen_[index];
    Refresh();
}

// Brings the rows and the Send button in line with `chosen_`, so it has to follow each change to
// it.
void AppRequestDialog::Refresh() {
    for (size_t i = 0; i < chosen_.size(); ++i)
        if (Node* row = GetNode()->Find("SocialRequestFriend" + std::to_string(i)))
            ui::ShowChosen(*row, chosen_[i]);
    if (Node* send = GetNode()->Find("SocialRequestSend"))
        ui::ShowUsable(*send->Get<Button>(),
                       std::find(chosen_.begin(), chosen_.end(), true) != chosen_.end());
}

void AppRequestDialog::Send() {
    std::vector<std::string> to;
    for (size_t i = 0; i < chosen_.size(); ++i)
        if (chosen_[i])
            to.push_back(spec_.candidates[i].id);
    // Guards against an empty request even if Send is reached while its button is shown as
    // unusable.
    if (to.empty())
        return;
    End([this, &to] {
        if (spec_.onSend)
            spec_.onSend(to);
    });
}

void AppRequestDialog::Canceled() {
    if (spec_.onCancel)
        spec_.onCancel();
}

}  // namespace bv::services
