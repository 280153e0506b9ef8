#pragma once
// The strip of page numbers over the mini-game's cards: a row of labels under `strip`, made by
// `makeLabel` (the screen designer's: the label's text, and a marker shown on numbers divisible
// by 5, the safe pages). Each time it is shown it starts again with three empty labels and then
// 1, 2 (`InitialNumbers`) and measures its spacing from the first two labels' places. On page n
// (Advance) a label reading n + 2 is appended, every label moves left by one spacing over 0.25 s
// and the first label is removed 0.25 s later, so the third place always shows the current page.
// Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Node.h"

class MiniGamePage : public bv::Behaviour {
  public:
    static constexpr int EmptyLabels = 3;
    static constexpr int InitialNumbers = 2;
    static constexpr double MoveSeconds = 0.25;

    bv::Ref<bv::Node> strip;
    float startX = 0;           // where the first label sits
    float designSpacing = 150;  // where the designer places the second label, from the first
    std::function<bv::Node*(bv::Node& parent, const std::string& text, bool marker)> makeLabel;

    void Advance(int n);
    // The labels' texts, first to last.
    std::vector<std::string> Texts() const;

    void OnEnable() override;

  private:
    void Append(const std::string& text, bool marker);
    std::vector<bv::Ref<bv::Node>> labels_;
    float spacing_ = 0;
};
