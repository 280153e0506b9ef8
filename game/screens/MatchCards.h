#pragma once
// Pieces the one-against-one screens share: a player's card (a ringed portrait "<prefix>Pic", the
// flag "<prefix>Flag" at its lower right, the name "<prefix>Name" on a pill "<prefix>Text" below)
// and the VS disc. Main thread only.
#include <string>

#include "engine/Node.h"
#include "engine/UiComponents.h"

namespace MatchCards {

struct Card {
    bv::Node* root = nullptr;
    bv::Image* pic = nullptr;
    bv::Image* flag = nullptr;
    bv::Text* name = nullptr;
    bv::Node* text = nullptr;  // the name's pill
};

// A card `name` of portrait diameter `size`, centred in `parent`; `portrait` is the picture shown
// until a real one arrives, `ring` the portrait's ring colour.
Card MakeCard(bv::Node& parent, const std::string& name, const std::string& prefix, float size,
              const std::string& portrait, bv::Color ring);

// The flag badge at the lower right of a portrait of diameter `size`: a frame "FlagFrame" around
// the image `name`; hidden until a flag is set (MultiplayerManager::ShowFlag), so no card shows an
// empty badge.
bv::Image* MakeFlag(bv::Node& portrait, const std::string& name, float size);

// A disc "VS" of diameter `size` with the letters in the child "VSLabel" and an empty countdown
// text `timerName` (when not empty) over it.
bv::Image* MakeVersus(bv::Node& parent, float size, const std::string& timerName);

// The search backdrop "BackgroundColor": rays of two purples filling `parent`, clear (alpha 0)
// until a search tints it to opaque white.
bv::Image* MakeBackdrop(bv::Node& parent);

}  // namespace MatchCards
