#include "services/social/AppRequestDialog.h"

#include <algorithm>
#include <cassert>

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
    assert(Engine::HasCurrent());
    Node& root = *Engine::Current().PersistentRoot().CreateChild("SocialRequestDialog");
    root.transform.Stretch();
    auto* dialog = root.Add<AppRequestDialog>();
    dialog->spec_ = std::move(design);
    dialog->Build();
    return dialog;
}

void AppRequestDialog::Build() {
    Node& root = *GetNode();
    ui::Cover(root, "SocialRequestShade", ui::kShade);
    Node& panel = ui::Panel(root, "SocialRequestPanel", {0.5f, 0.5f}, {0, 0}, {920, 1400}, ui::kPanel);
    ui::Label(panel, "SocialRequestTitle", kTop, {0, 80}, {820, 90}, spec_.title, 50).bold = true;
    ui::Label(panel, "SocialRequestMessage", kTop, {0, 190}, {820, 110}, spec_.message, 36);
    Node& list = ui::Box(panel, "SocialRequestFriends", kTop, {0, 260 + 400}, {820, 800});
    auto* scroll = list.Add<ScrollView>();
    Node* content = list.CreateChild("SocialRequestFriendsContent");
    content->transform.anchorMin = content->transform.anchorMax = {0.5f, 1};  // the top of the list
    content->transform.pivot = {0.5f, 1};
    content->transform.sizeDelta = {820, 110.f * spec_.candidates.size()};
    scroll->content = content;
    chosen_.assign(spec_.candidates.size(), false);
    for (size_t i = 0; i < spec_.candidates.size(); ++i) {
        int index = static_cast<int>(i);
        ui::MakeButton(
            *content, "SocialRequestFriend" + std::to_string(i), kTop, {0, 110.f * i + 50}, {820, 96},
            spec_.candidates[i].name, "OnToggleFriend(" + std::to_string(i) + ")",
            [this, index] { Toggle(index); }, ui::kMuted);
        chosen_[i] =
            std::find(spec_.chosen.begin(), spec_.chosen.end(), spec_.candidates[i].id) != spec_.chosen.end();
    }
    ui::Label(panel, "SocialRequestNotice", kBottom, {0, -240}, {820, 60},
              spec_.candidates.empty() ? "No friends to send this to." : "", 32);
    ui::MakeButton(
        panel, "SocialRequestCancel", kBottom, {-215, -110}, {390, 120}, "Cancel", "OnCancel",
        [this] { Close(false); }, Color::Rgb(0x8A94A6));
    ui::MakeButton(panel, "SocialRequestSend", kBottom, {215, -110}, {390, 120}, "Send", "OnSend",
                   [this] { Close(true); });
    Refresh();
}

void AppRequestDialog::Toggle(int index) {
    if (index < 0 || index >= static_cast<int>(chosen_.size()))
        return;
    int count = static_cast<int>(std::count(chosen_.begin(), chosen_.end(), true));
    if (!chosen_[index] && spec_.maxRecipients > 0 && count >= spec_.maxRecipients)
        return;
    chosen_[index] = !chosen_[index];
    Refresh();
}

void AppRequestDialog::Refresh() {
    for (size_t i = 0; i < chosen_.size(); ++i)
        if (Node* row = GetNode()->Find("SocialRequestFriend" + std::to_string(i)))
            row->Get<Image>()->color = chosen_[i] ? ui::kAccent : ui::kMuted;
    if (Node* send = GetNode()->Find("SocialRequestSend"))
        send->Get<Button>()->interactable = std::find(chosen_.begin(), chosen_.end(), true) != chosen_.end();
}

void AppRequestDialog::Close(bool send) {
    if (closed_)
        return;
    std::vector<std::string> to;
    for (size_t i = 0; i < chosen_.size(); ++i)
        if (chosen_[i])
            to.push_back(spec_.candidates[i].id);
    if (send && to.empty())
        return;
    closed_ = true;
    if (send && spec_.onSend)
        spec_.onSend(to);
    else if (!send && spec_.onCancel)
        spec_.onCancel();
    if (Engine::HasCurrent())
        Engine::Current().Destroy(*GetNode());
}

void AppRequestDialog::OnDestroy() {
    if (closed_)
        return;
    closed_ = true;
    if (spec_.onCancel)
        spec_.onCancel();
}

}  // namespace bv::services
