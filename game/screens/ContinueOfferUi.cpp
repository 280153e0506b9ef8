/*
 * Builds the hidden continue offer and wires it to its AdInGamePopup. Build makes the themed
 * dialog, hides it, adds the controller and then fills the body from top to bottom, storing in the
 * controller each part it has to update. Taps travel back through handlers made by Call. The
 * caller gets the root node and shows the offer by activating it.
 */
#include "game/screens/ContinueOfferUi.h"

#include <string>

#include "engine/Node.h"
#include "engine/Tweens.h"
#include "engine/UiComponents.h"
#include "game/quiz/AdInGamePopup.h"
#include "game/screens/Theme.h"

using bv::Node;
using bv::Vec2;

namespace ContinueOfferUi {
namespace {

// Wraps an action so that it runs only while the controller still exists. The action is a plain
// function pointer, so the lambdas passed in cannot capture anything.
std::function<void()> Call(AdInGamePopup* offer, void (*action)(AdInGamePopup&)) {
    bv::Ref<AdInGamePopup> self(offer);
    return [self, action] {
        if (AdInGamePopup* o = self.Get())
            action(*o);
    };
}

// Positions count from the top centre of the parent, with y growing downwards.
void PlaceAt(Node& node, float y, Vec2 size, float x = 0) {
    Theme::Place(node, {0.5f, 0}, {x, y}, size);
}

// A small coin (or play) mark at the left of a button, before its label.
void ButtonIcon(Node& button, const std::string& picture, bv::Color fallback) {
    Node* icon = Theme::Place(*button.CreateChild("Icon"), {0, 0.5f}, {80, -4}, {90, 90});
    Theme::MakePicture(*icon, picture, fallback);
}

}  // namespace

Node* Build(Node& canvas) {
    auto decline = [](AdInGamePopup& o) { o.OnClose(true); };
    // The controller sits on the root this call creates, so there is no handler to pass yet; the
    // close button gets its own once the controller exists.
    Theme::Dialog dialog =
        Theme::MakeDialog(canvas, "AdPopUp", "CONTINUE?", {880, 1200}, "OnClose(true)", nullptr);
    Node& root = *dialog.root;
    // Hidden before the controller comes: on a live screen it would run a showing at once.
    root.SetActive(false);
    auto* offer = root.Add<AdInGamePopup>();
    dialog.close->Get<bv::Button>()->onClick = Call(offer, decline);
    Node& body = *dialog.body;

    bv::Text* pitch =
        Theme::MakeLabel(body, "PitchTxt", "Keep your streak alive!", Theme::BodySize, {760, 70});
    PlaceAt(*pitch->GetNode(), 70, {760, 70});

    Node* clockSpot = body.CreateChild("AdTimerSpot");
    PlaceAt(*clockSpot, 290, {300, 300});
    bv::Image* fill = Theme::MakeClock(*clockSpot, "AdTimer", "AdTimerTxt", 300);
    fill->fillAmount = 1;
    offer->TimerFiller = fill;
    // The lookup depends on the text name passed to MakeClock above, so change the two together.
    offer->TimerTxt = clockSpot->Find("AdTimerTxt")->Get<bv::Text>();
    // An endless pulse: half a second up to 1.05 and half a second back.
    bv::Tweens::Scale(*clockSpot, 1.05f, 0.5).SetEase(bv::Ease::InOutSine).SetLoops(-1, bv::LoopType::Yoyo);

    Node* coins =
        Theme::MakeCounter(body, "OfferCoins", "ui/coin", "OfferCoinTxt", "0", Theme::Accent, {300, 96});
    PlaceAt(*coins, 500, {300, 96});
    offer->CoinTxt = coins->Find("OfferCoinTxt")->Get<bv::Text>();

    Node* coinBtn = Theme::MakeButton(body, "CoinBtn", "", "OnCoinBtnClick",
                                      Call(offer, [](AdInGamePopup& o) { o.OnCoinBtnClick(); }),
                                      Theme::ButtonStyle::Orange, {620, 160});
    PlaceAt(*coinBtn, 650, {620, 160});
    ButtonIcon(*coinBtn, "ui/coin", Theme::Accent);
    bv::Text* price = coinBtn->Find("Label")->Get<bv::Text>();
    // The text is looked up as "Label" first and renamed afterwards; in the other order the lookup
    // would miss it.
    price->GetNode()->SetName("PriceTxt");
    // Shifted right to leave room for the coin icon at the button's left.
    price->GetNode()->transform.anchoredPosition = {40, 4};
    offer->CoinBtn = coinBtn;

    Node* video = Theme::MakeButton(body, "WatchVideoBtn", "WATCH A VIDEO", "OnWatchVideoBtnClick",
                                    Call(offer, [](AdInGamePopup& o) { o.OnWatchVideoBtnClick(); }),
                                    Theme::ButtonStyle::Green, {620, 160});
    PlaceAt(*video, 830, {620, 160});
    offer->WatchVideoBtn = video;

    Node* noThanks = Theme::MakeButton(body, "NoThanksBtn", "NO, THANKS", "OnClose(true)",
                                       Call(offer, decline), Theme::ButtonStyle::Grey, {420, 110});
    PlaceAt(*noThanks, 990, {420, 110});

    // The price has to stay first, because it is addressed by its index.
    offer->Texts = {price, pitch, video->Find("Label")->Get<bv::Text>(),
                    noThanks->Find("Label")->Get<bv::Text>()};
    return &root;
}

}  // namespace ContinueOfferUi
