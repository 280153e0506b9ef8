/*
 * Builds the row of page numbers and scrolls it by one place per page. `labels_` holds the row
 * from left to right; Append places a new label after the last one, and Advance adds one at the
 * end and drops the first, which keeps the length steady. OnEnable must have built the row before
 * Advance is called.
 */
#include "game/rewards/MiniGamePage.h"

#include <vector>

#include "engine/Engine.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"

void MiniGamePage::OnEnable() {
    // Removals still waiting from an earlier showing are dropped; the loop below destroys those
    // labels anyway.
    CancelAllInvokes();
    auto& engine = bv::Engine::Current();
    labels_.clear();
    if (bv::Node* parent = strip.Get()) {
        // Labels still on their way out belong to the strip too.
        std::vector<bv::Node*> old;
        // The children are listed first, because destroying them while walking the strip's own
        // list would change it underneath.
        for (const auto& child : parent->Children())
            old.push_back(child.get());
        for (bv::Node* node : old)
            engine.DestroyImmediate(*node);
    }
    spacing_ = designSpacing;
    for (int i = 0; i < EmptyLabels; ++i)
        Append("", false);
    for (int number = 1; number <= InitialNumbers; ++number)
        Append(std::to_string(number), number % 5 == 0);
    bv::Node* first = labels_.size() > 1 ? labels_[0].Get() : nullptr;
    bv::Node* second = labels_.size() > 1 ? labels_[1].Get() : nullptr;
    if (first && second)
        spacing_ = second->transform.anchoredPosition.x - first->transform.anchoredPosition.x;
}

void MiniGamePage::Append(const std::string& text, bool marker) {
    bv::Node* parent = strip.Get();
    if (!parent || !makeLabel)
        return;
    // With startX 0 and spacing 150, the five starting labels land at 0, 150, 300, 450 and 600.
    float x = startX;
    if (!labels_.empty())
        if (bv::Node* last = labels_.back().Get())
            x = last->transform.anchoredPosition.x + spacing_;
    bv::Node* label = makeLabel(*parent, text, marker);
    label->transform.anchoredPosition.x = x;
    labels_.emplace_back(label);
}

void MiniGamePage::Advance(int n) {
    // The row starts as three empty labels, 1, 2. Advance(1) appends 3 and drops the first,
    // leaving two empty labels, 1, 2, 3, with page 1 in third place. Advance(3) appends 5, which
    // carries the marker.
    const int number = n + 2;
    Append(std::to_string(number), number % 5 == 0);
    // Targets are taken from where the labels stand now, so the previous move must have ended for
    // the row to keep its spacing.
    for (const bv::Ref<bv::Node>& ref : labels_)
        if (bv::Node* label = ref.Get())
            bv::Tweens::Move(*label, label->transform.anchoredPosition + bv::Vec2{-spacing_, 0}, MoveSeconds);
    if (labels_.empty())
        return;
    bv::Ref<bv::Node> first = labels_.front();
    // The label leaves the list at once but its node slides out first, so Texts already gives the
    // new row during the move.
    labels_.erase(labels_.begin());
    Invoke("Remove" + std::to_string(n), MoveSeconds, [first] {
        if (bv::Node* node = first.Get())
            bv::Engine::Current().Destroy(*node);
    });
}

std::vector<std::string> MiniGamePage::Texts() const {
    std::vector<std::string> texts;
    for (const bv::Ref<bv::Node>& ref : labels_)
        if (bv::Node* label = ref.Get()) {
            // The text may sit on the label or on a child. A label with neither still adds an
            // empty string, so later entries keep their places.
            bv::Text* text = label->Get<bv::Text>();
            if (!text)
                text = label->GetInChildren<bv::Text>();
            texts.push_back(text ? text->text : std::string());
        }
    return texts;
}
