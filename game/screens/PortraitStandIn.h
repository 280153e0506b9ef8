#pragma once
// The portrait of a player without a picture: their initial on a disc whose colour comes from
// their name, so the same player always wears the same colour. It follows a name label: whenever
// the label's text changes, `initial` shows the name's first character (a letter in upper case; "?"
// for an empty name) and `disc` takes PortraitStandIn::ColorFor(name). Main thread only.
#include <string>
#include <string_view>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class PortraitStandIn : public bv::Behaviour {
  public:
    bv::Ref<bv::Text> name;     // the label the name is shown in
    bv::Ref<bv::Text> initial;  // optional: left alone when empty
    bv::Ref<bv::Image> disc;

    // One of the theme's portrait colours, chosen by a hash of the name's bytes.
    static bv::Color ColorFor(std::string_view name);
    // The first character with its marks, ASCII letters in upper case; "?" when there is none.
    static std::string Initial(std::string_view name);

    void Update() override;

  private:
    void Show(const std::string& text);
    std::string shown_;
    bool first_ = true;
};
