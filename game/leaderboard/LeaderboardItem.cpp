#include "game/leaderboard/LeaderboardItem.h"

#include <memory>
#include <vector>

#include "engine/Engine.h"
#include "engine/Resources.h"
#include "engine/Tweens.h"
#include "game/core/GameManager.h"
#include "game/leaderboard/LeaderboardManager.h"
#include "game/menus/MainMenuManager.h"

namespace {

// The centre of a node in the coordinates of `canvas` as an anchored position from its top-left
// corner (y up, as the rect transform counts it).
bv::Vec2 PositionOn(const bv::Node& canvas, const bv::Node& node) {
    bv::Rect area = canvas.WorldRect();
    bv::Rect rect = node.WorldRect();
    return {rect.x + rect.w / 2 - area.x, -(rect.y + rect.h / 2 - area.y)};
}

}  // namespace

bool LeaderboardItem::IsFlagCode(const std::string& country) {
    if (country.empty() || country.size() > 8)
        return false;
    for (char c : country) {
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_')
            return false;
    }
    return true;
}

void LeaderboardItem::SetupItem(const std::string& name, const std::string& score, const std::string& rank,
                                const std::string& country, int rewardedCoins) {
    if (bv::Text* text = Name.Get())
        text->text = name;
    if (bv::Text* text = Score.Get())
        text->text = score;
    if (bv::Text* text = Rank.Get())
        text->text = rank;
    if (bv::Node* node = Vacant.Get())
        node->SetActive(false);
    if (bv::Node* node = Occupied.Get())
        node->SetActive(true);
    if (bv::Image* flag = Country.Get(); flag && IsFlagCode(country)) {
        const std::string picture = "flags/" + country;
        // A code without a picture keeps the old flag, quietly: downloaded codes may be anything.
        if (!bv::Resources::AssetPath(picture).empty() && flag->SetPicture(picture))
            flag->color = {1, 1, 1, 1};
    }
    Coins = rewardedCoins;
    if (bv::Text* text = CoinTxt.Get(); text && rewardedCoins >= 1)
        text->text = std::to_string(rewardedCoins);
}

void LeaderboardItem::OnClaim() {
    if (claiming_ || !GameManager::instance)
        return;
    // The flight may end at once (no coin counter) and clear Coins: pay what was due before it.
    const int due = Coins;
    if (due > 0 && CoinTxt)
        StartCoinFlight();
    else
        Coins = 0;
    Player& player = GameManager::instance->Player;
    player.RewardedXP = player.XP;
    player.Coin += due;
    GameManager::instance->SavePlayer();
}

void LeaderboardItem::StartCoinFlight() {
    LeaderboardManager* screen = manager.Get();
    bv::Node* target = screen ? screen->CoinIcon.Get() : nullptr;
    bv::Image* coin = Coin.Get();
    bv::Node* canvas = screen && screen->canvas ? screen->canvas.Get() : GetNode()->Root();
    if (!target || !coin || !canvas) {
        UpdateState();
        return;
    }
    claiming_ = true;
    const bv::Vec2 start = PositionOn(*canvas, *coin->GetNode());
    const bv::Vec2 end = PositionOn(*canvas, *target);
    const bv::Rect coinRect = coin->GetNode()->WorldRect();
    const bv::Vec2 shifts[] = {
        {CoinCopyOffset, 0}, {0, CoinCopyOffset}, {-CoinCopyOffset, 0}, {0, -CoinCopyOffset}};

    auto copies = std::make_shared<std::vector<bv::Ref<bv::Node>>>();
    for (const bv::Vec2& shift : shifts) {
        bv::Node* copy = canvas->CreateChild("FlyingCoin");
        copy->transform.anchorMin = copy->transform.anchorMax = {0, 1};
        copy->transform.anchoredPosition = {start.x + shift.x, start.y + shift.y};
        copy->transform.sizeDelta = {coinRect.w, coinRect.h};
        copy->transform.scale = {CoinCopyScale, CoinCopyScale};
        auto* image = copy->Add<bv::Image>();
        image->SetPicture(coin->picture, coin->pictureName);
        image->color = coin->color;
        image->shape = coin->shape;
        image->preserveAspect = coin->preserveAspect;
        image->raycastTarget = false;
        copies->push_back(copy);
    }
    // The flight belongs to the row (the coins are already paid): a row destroyed mid-flight needs
    // no used look, and its canvas (the same scene) takes the copies with it.
    auto flight = bv::Tweens::NewSequence(*this);
    for (auto& copy : *copies)
        flight->Insert(0, bv::Tweens::Move(*copy.Get(), end, CoinFlightSeconds).shared_from_this());
    bv::Ref<LeaderboardItem> self(this);
    flight->OnComplete([self, copies] {
        for (auto& copy : *copies)
            if (bv::Node* node = copy.Get())
                bv::Engine::Current().Destroy(*node);
        if (LeaderboardItem* item = self.Get())
            item->UpdateState();
    });
}

void LeaderboardItem::UpdateState() {
    claiming_ = false;
    if (bv::Text* text = CoinTxt.Get())
        text->text = std::to_string(Coins + UsedCoinTextBonus);
    Coins = 0;
    if (bv::Image* button = CoinBtn.Get())
        button->SetPicture(DisabledBtn);
    if (bv::Image* icon = CoinIcon.Get()) {
        icon->SetPicture(DisabledCoin);
        icon->color = {0.62f, 0.6f, 0.7f, 1};  // the used coin is greyed
    }
    if (MainMenuManager::instance)
        MainMenuManager::instance->Refresh();
}
