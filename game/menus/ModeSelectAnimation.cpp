#include "game/menus/ModeSelectAnimation.h"

#include "engine/BackKey.h"
#include "engine/Tweens.h"

namespace {

// Scales `node` to `a` at `atA` over `forA`, then to `b` at `atB` over `forB`.
void PopTwice(bv::Node* node, float a, double atA, double forA, float b, double atB, double forB) {
    if (!node)
        return;
    auto sequence = bv::Tweens::NewSequence(*node);
    sequence->Insert(atA, bv::Tweens::Scale(*node, a, forA).shared_from_this());
    sequence->Insert(atB, bv::Tweens::Scale(*node, b, forB).shared_from_this());
}

void Hide(bv::Node* node) {
    if (node)
        node->transform.scale = {0, 0};
}

// The first two children of an option (its icon and label).
std::vector<bv::Node*> FirstTwo(bv::Node& option) {
    std::vector<bv::Node*> out;
    for (auto& child : option.Children())
        if (out.size() < 2)
            out.push_back(child.get());
    return out;
}

}  // namespace

void ModeSelectAnimation::OnEnable() {
    for (auto& option : options)
        if (option) {
            Hide(option.Get());
            for (bv::Node* child : FirstTwo(*option))
                Hide(child);
        }
    Hide(panel.Get());
    Hide(closeBtn.Get());
    Hide(header.Get());
    ResetTxtColor();
    if (overlay)
        overlay->SetActive(false);
    StartTask(Open());
    // Opened above whatever else is open (the daily rewards dialog, say), it takes the back key.
    bv::BackKey::SetHandler(*this, [this] { OnClose(); });
}

bv::Task ModeSelectAnimation::Open() {
    if (overlay)
        overlay->SetActive(true);
    PopTwice(panel.Get(), 1.1f, 0.1, 0.15, 1, 0.26, 0.07);
    PopTwice(closeBtn.Get(), 1.15f, 0.23, 0.15, 1, 0.39, 0.07);
    PopTwice(header.Get(), 1.15f, 0.23, 0.15, 1, 0.39, 0.07);
    co_await bv::Seconds(0.27);
    for (auto& option : options) {
        if (!option)
            continue;
        PopTwice(option.Get(), 1.1f, 0.1, 0.15, 1, 0.26, 0.07);
        for (bv::Node* child : FirstTwo(*option))
            PopTwice(child, 1.15f, 0.34, 0.15, 1, 0.5, 0.07);
        co_await bv::Seconds(0.075);
    }
}

void ModeSelectAnimation::ResetTxtColor() {
    for (auto& text : optionTexts)
        if (text)
            text->color = {0, 0, 0, 1};
}

void ModeSelectAnimation::OnDisable() {
    bv::BackKey::ClearHandler(*this);
}

void ModeSelectAnimation::OnClose() {
    // Closing hands the back key on at once to what lies under the chooser.
    bv::BackKey::ClearHandler(*this);
    PopTwice(panel.Get(), 1.1f, 0.22, 0.1, 0, 0.33, 0.2);
    PopTwice(closeBtn.Get(), 1.15f, 0.15, 0.1, 0, 0.26, 0.2);
    PopTwice(header.Get(), 1.15f, 0.1, 0.07, 0, 0.19, 0.15);
    Invoke("Deactivate", CloseSeconds, [this] { GetNode()->SetActive(false); });
}
