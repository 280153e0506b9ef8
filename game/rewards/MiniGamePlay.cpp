/*
 * Runs the card-picking loop: SwipeNext builds a page, DrawPrizes fills it, a pick is reported to
 * OnButtonClick, and that banks the prize and schedules SwipeNext again. A deport card breaks the
 * loop, since it opens its dialog and schedules nothing. pageComing_ spans the waits between these
 * steps and, with the page's own Revealing state, decides whether the leave button answers.
 * ResetPlay has to come before the panel is enabled, because it would cancel the pending call with
 * which OnEnable starts the run.
 */
#include "game/rewards/MiniGamePlay.h"

#include "engine/Engine.h"
#include "engine/Random.h"
#include "engine/Tweens.h"
#include "game/rewards/GameCards.h"
#include "game/rewards/MiniGame.h"
#include "game/rewards/MiniGameCollectReward.h"
#include "game/rewards/MiniGameDeport.h"
#include "game/rewards/MiniGamePage.h"
#include "game/rewards/MiniGameQuit.h"
#include "game/rewards/PrizeItem.h"

namespace {

int R(int low, int high) {
    return bv::Random::Range(low, high);
}

// Where each animated part starts from, relative to its resting place: the top from above, the
// totals from the left, the bottom from below.
const bv::Vec2 kEntryOffsets[3] = {{0, 600}, {-1200, 0}, {0, -600}};

}  // namespace

std::array<MiniGamePrize, 4> MiniGamePlay::DrawPrizes(int n, bool& diamond) {
    std::vector<MiniGamePrize> prizes(4);
    if (!IsSafePage(n)) {
        // The high bound is left out, so the type is one of the enum values 2 to 5 and the amount
        // is 1 or 2.
        prizes[0].prizeType = static_cast<PrizeType>(R(2, 6));
        prizes[0].qty = R(1, 3);
        prizes[1] = {PrizeType::None, 0};
        // Pages 1 to 4 thus hold one deport card and later ordinary pages two; the early coins
        // here are 15 or 20.
        prizes[2] = n <= 5 ? MiniGamePrize{PrizeType::Coin, 5 * R(3, 5)} : MiniGamePrize{PrizeType::None, 0};
        prizes[3] = {PrizeType::Coin, n <= 5 ? 5 * R(1, 3) : 5 * R(1, 5)};
    } else {
        prizes[0] = {PrizeType::Coin, 5 * R(1, 5)};
        prizes[1].prizeType = static_cast<PrizeType>(R(2, 4));
        prizes[1].qty = R(1, 4);
        prizes[2] = {PrizeType::Power_Reveal, R(1, 4)};
        prizes[3] = {PrizeType::Power_Eliminate, R(1, 4)};
    }
    // Cleared before the test below, so page 20 can itself carry the next diamond card, while page
    // 10 cannot because n must exceed 10.
    if (n % 10 == 0)
        diamond = false;
    // 7, 8 and 9 pass, three of the ten possible values. The card replaced is coins on an ordinary
    // page and Power_Eliminate on a safe one, so the number of deport cards stays the same. This
    // must precede the shuffle, while slot 3 still has a known content.
    if (n > 10 && !diamond && R(0, 10) > 6) {
        prizes[3] = {PrizeType::Diamond, 3};
        diamond = true;
    }
    bv::Random::Shuffle(prizes);
    return {prizes[0], prizes[1], prizes[2], prizes[3]};
}

void MiniGamePlay::OnEnable() {
    // Resting places are read only on the first show. A later show may find a panel still
    // displaced by an interrupted entry, and reading it then would move its resting place for
    // good. With a rest at y = 100, the top part starts at 700 and moves back to 100.
    if (!restKnown_) {
        for (int i = 0; i < 3; ++i)
            if (bv::Node* panel = animationPanels[i].Get())
                panelRest_[i] = panel->transform.anchoredPosition;
        restKnown_ = true;
    }
    for (int i = 0; i < 3; ++i)
        if (bv::Node* panel = animationPanels[i].Get()) {
            panel->transform.anchoredPosition = panelRest_[i] + kEntryOffsets[i];
            bv::Tweens::Move(*panel, panelRest_[i], EntrySeconds).SetEase(bv::Ease::OutCubic);
        }
    pageComing_ = true;
    Invoke("SwipeNext", EntrySeconds, [this] { SwipeNext(); });
}

void MiniGamePlay::ResetPlay() {
    // Cancelling comes first so that no queued SwipeNext or Clickable acts on the run being
    // cleared. Emptying both references below makes the next SwipeNext find no old page and use
    // the zoom-in.
    CancelAllInvokes();
    pageComing_ = false;
    PlayCnt = 0;
    Diamond = false;
    auto& engine = bv::Engine::Current();
    for (bv::Ref<GameCards>* page : {&currentCard, &previousCard}) {
        if (GameCards* cards = page->Get())
            engine.Destroy(*cards->GetNode());
        *page = bv::Ref<GameCards>();
    }
    for (const bv::Ref<PrizeItem>& item : prizeItems)
        if (PrizeItem* total = item.Get())
            total->ResetItem();
    if (MiniGame::instance)
        MiniGame::instance->ResetBank();
    if (MiniGameDeport* deport = miniGameDeport.Get())
        deport->ResetDialog();
}

void MiniGamePlay::SwipeNext() {
    bv::Node* area = cardArea.Get();
    if (!area)
        return;
    auto& engine = bv::Engine::Current();
    bv::Node* pageNode = engine.Instantiate(PageResource, *area);
    GameCards* cards = pageNode ? pageNode->Get<GameCards>() : nullptr;
    if (!cards)
        return;
    cards->play = this;
    // A page still held here is two pages behind and must go before the reference moves on, or
    // nothing in this class would reach it again.
    if (GameCards* old = previousCard.Get())
        engine.Destroy(*old->GetNode());
    previousCard = currentCard;
    currentCard = cards;

    PlayCnt += 1;
    const int n = PlayCnt;
    if (MiniGamePage* strip = miniGamePage.Get())
        strip->Advance(n);
    // Diamond goes in by reference, so a diamond card drawn now blocks further ones until a
    // multiple of 10 clears it.
    cards->OnSetup(DrawPrizes(n, Diamond), IsSafePage(n));
    cards->SetClickable(false);
    pageComing_ = true;

    bv::Ref<GameCards> current(cards);
    GameCards* old = previousCard.Get();
    if (!old) {
        double at = 0;
        for (const bv::Ref<PrizeCard>& ref : cards->prizeCards)
            if (PrizeCard* card = ref.Get()) {
                bv::Node& node = *card->GetNode();
                node.transform.scale = {0, 0};
                bv::Tweens::Scale(node, 1.f, ZoomSeconds).SetDelay(at);
                at += ZoomInterval;
            }
        // `at` is one interval past the last card's start. Four cards leave it at 0.2, so taps
        // open at 0.2 - 0.05 + 0.1 = 0.25 s, just as the last card reaches full size.
        Invoke("Clickable", at - ZoomInterval + ZoomSeconds, [this, current] {
            pageComing_ = false;
            if (GameCards* page = current.Get())
                page->SetClickable(true);
        });
        return;
    }
    bv::Node& oldNode = *old->GetNode();
    bv::Tweens::Move(oldNode, oldNode.transform.anchoredPosition + bv::Vec2{-screenWidth, 0}, SlideSeconds);
    // Read before the page is moved off to the right, since the tween needs the resting place as
    // its target.
    const bv::Vec2 rest = pageNode->transform.anchoredPosition;
    pageNode->transform.anchoredPosition = rest + bv::Vec2{screenWidth, 0};
    bv::Tweens::Move(*pageNode, rest, SlideSeconds).SetDelay(SlideInDelay);
    bv::Ref<GameCards> leaving(old);
    // Runs 0.2 + 0.32 + 0.35 = 0.87 s after the page was built. Both pages are looked up again
    // through references, as either may be gone by then.
    Invoke("Clickable", SlideInDelay + SlideSeconds + ClickableAfter, [this, current, leaving] {
        pageComing_ = false;
        if (GameCards* page = current.Get())
            page->SetClickable(true);
        if (GameCards* page = leaving.Get())
            bv::Engine::Current().Destroy(*page->GetNode());
    });
}

void MiniGamePlay::OnButtonClick(MiniGamePrize prize) {
    if (prize.IsDeport()) {
        if (MiniGameDeport* deport = miniGameDeport.Get())
            deport->Show(MiniGame::instance ? MiniGame::instance->miniGamePrizes
                                            : std::array<MiniGamePrize, MiniGame::PrizeKinds>{});
        return;
    }
    // The enum value doubles as the index into prizeItems, so the array's order must follow
    // PrizeType. A value outside the array shows no total but still reaches AddToBank.
    const int index = static_cast<int>(prize.prizeType);
    if (index >= 0 && index < static_cast<int>(prizeItems.size()))
        if (PrizeItem* total = prizeItems[index].Get())
            total->Add(prize.qty);
    if (MiniGame::instance)
        MiniGame::instance->AddToBank(prize);
    // Raised at once, so the leave button stays shut during the 0.75 s before SwipeNext runs.
    pageComing_ = true;
    Invoke("SwipeNext", NextPageDelay, [this] { SwipeNext(); });
}

bool MiniGamePlay::Busy() const {
    if (pageComing_)
        return true;
    GameCards* cards = currentCard.Get();
    return cards && cards->Revealing();
}

void MiniGamePlay::OnCollectBtnClick() {
    if (Busy())
        return;
    if (MiniGameQuit* quit = QuitPopUp.Get())
        quit->GetNode()->SetActive(true);
}

void MiniGamePlay::OnLeaveGame() {
    // Without a MiniGame instance the dialog gets an array of default prizes, each of amount 0.
    if (MiniGameCollectReward* collect = miniGameCollectReward.Get())
        collect->Show(MiniGame::instance ? MiniGame::instance->miniGamePrizes
                                         : std::array<MiniGamePrize, MiniGame::PrizeKinds>{});
}
