#pragma once
// The dialog of a received challenge ("Dialogs/ChallangePopUp": accept or decline) and of an
// unanswered one ("Dialogs/ChallangeUnAnsweredPopUp": challenge again, a new search, or close).
// OnSetup fills it: the challenger's picture when they are a friend, the message without the
// "[id]" part, and whom to challenge when accepted. The close button and the back key decline.
// Lives with its scene; main thread only.
#include <string>

#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/UiComponents.h"

class ChallangePopUp : public bv::Behaviour {
  public:
    static constexpr const char* Resource = "Dialogs/ChallangePopUp";
    static constexpr const char* UnansweredResource = "Dialogs/ChallangeUnAnsweredPopUp";

    bv::Ref<bv::Text> content;
    bv::Ref<bv::Image> image;
    std::string challanger;

    void OnSetup(const std::string& message, const std::string& id);
    void OnAccept();
    void OnDecline();
    // A fresh matchmaking screen, when a match is open.
    void OnButtonClick();

    void OnEnable() override;
    void OnDisable() override;
};
