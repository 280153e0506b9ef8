/*
 * Turns the score tables into ranked lists of rows and works out how many coins the player can
 * claim. Showing the screen restarts two tasks: one lays out and rewinds the lists a frame later,
 * the other waits for the tables and passes them in turn to SetupTab. SetupTab puts the player's
 * entry into the table, ranks a copy by XP, fills the podium and adds rows through AddRow, then
 * has LayOutList stack them. The tables belong to GameManager and are changed in place, while a
 * container's child count tells whether its list was built before.
 */
#include "game/leaderboard/LeaderboardManager.h"

#include <algorithm>
#include <utility>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "game/leaderboard/LeaderboardItem.h"

namespace {

constexpr int FirstMilestoneCoins = 10;
constexpr int FirstMilestoneXP = 100;
constexpr int MilestoneCoins = 25;
constexpr int MilestoneXP = 250;

void SetShown(const bv::Ref<bv::Node>& node, bool shown) {
    if (bv::Node* n = node.Get())
        n->SetActive(shown);
}

// A missing GameManager counts as an empty table, so BuildTabs goes on waiting instead of building
// from nothing.
bool TableEmpty(const LeaderboardManager::Table GameManager::*table) {
    return !GameManager::instance || (GameManager::instance->*table).empty();
}
bool GlobalEmpty() {
    return TableEmpty(&GameManager::GlobalLeaderboard);
}
bool CountryEmpty() {
    return TableEmpty(&GameManager::CountryLeaderboard);
}

}  // namespace

// From 250 XP on, the xp - 1 means a milestone counts once XP has passed it: with nothing claimed,
// 250 gives 0, 251 gives 25 and 750 gives 25 * (749 / 250) = 50. A claim sets RewardedXP to the
// current XP, so asking again at the same XP gives 0.
int LeaderboardManager::CoinsDue(int xp, int rewardedXp) {
    if (xp < FirstMilestoneXP)
        return 0;
    if (xp < MilestoneXP)
        return rewardedXp < FirstMilestoneXP ? FirstMilestoneCoins : 0;
    // The milestones below XP are counted up to the first one the last claim had reached; that
    // is all of them while the last claim was below the first milestone, else none.
    if (rewardedXp >= MilestoneXP)
        return 0;
    return MilestoneCoins * ((xp - 1) / MilestoneXP);
}

void LeaderboardManager::OnEnable() {
    ActiveTab = GlobalTab;
    SetTab(GlobalTab);
    // Tasks left from an earlier showing must end first, or two build tasks could wait for the
    // same tables.
    StopAllTasks();
    StartTask(ResetScrolls());
    if (GameManager* game = GameManager::instance) {
        if (!game->GlobalLeaderboardLoaded)
            game->Profile.LoadGlobalLeaderboard();
        if (!game->CountryLeaderboardLoaded)
            game->Profile.LoadCountryLeaderboard();
    }
    StartTask(BuildTabs());
}

void LeaderboardManager::OnDisable() {
    StopAllTasks();
}

void LeaderboardManager::SetTab(int index) {
    for (const bv::Ref<bv::Node>& tab : Tabs)
        if (bv::Node* button = tab.Get(); button && !button->Children().empty())
            button->Children().front()->SetActive(false);
    for (const bv::Ref<bv::Node>& page : Content)
        SetShown(page, false);
    // The longer of the two lists sets the limit, so a tab with a button but no page is still
    // accepted, and each list's own size is checked again below. A refused index leaves ActiveTab
    // unchanged, with the pages already hidden.
    if (index < 0 || index >= static_cast<int>(std::max(Tabs.size(), Content.size()))) {
        bv::Log::Error("Leaderboard tab " + std::to_string(index) + " does not exist");
        return;
    }
    ActiveTab = index;
    if (index < static_cast<int>(Tabs.size()))
        if (bv::Node* button = Tabs[index].Get(); button && !button->Children().empty())
            button->Children().front()->SetActive(true);
    if (index < static_cast<int>(Content.size()))
        SetShown(Content[index], true);
}

bv::Task LeaderboardManager::ResetScrolls() {
    co_await bv::NextFrame();
    bv::Layout::Apply(*GetNode());
    std::vector<bv::ScrollView*> views;
    GetNode()->GetAllInChildren(views);
    for (bv::ScrollView* view : views) {
        if (view->content)
            LayOutList(*view->content);
        // Scrolling comes after LayOutList because that sets the content's length.
        view->ScrollToStart();
    }
}

bv::Task LeaderboardManager::BuildTabs() {
    // The waits run one after the other: a country table that arrives first is not shown until the
    // global one has an entry.
    co_await bv::While(GlobalEmpty);
    if (GameManager* game = GameManager::instance)
        SetupGlobalTab(game->GlobalLeaderboard);
    co_await bv::While(CountryEmpty);
    if (GameManager* game = GameManager::instance) {
        SetupCountryTab(game->CountryLeaderboard);
        // With an empty table SetupTab adds the player as the sole entry. That entry takes a
        // podium place and gets no row, so the container keeps its single child and this tab is
        // built afresh at the next showing.
        game->FriendsLeaderboard = Table{};
        SetupFriendsTab(game->FriendsLeaderboard);
    }
}

void LeaderboardManager::SetupGlobalTab(Table& table) {
    SetupTab(GlobalParent.Get(), table, true);
}

void LeaderboardManager::SetupCountryTab(Table& table) {
    SetupTab(CountryParent.Get(), table, false);
}

void LeaderboardManager::SetupFriendsTab(Table& table) {
    SetupTab(FriendParent.Get(), table, false);
}

void LeaderboardManager::SetupTab(bv::Node* container, Table& table, bool withCoins) {
    GameManager* game = GameManager::instance;
    if (!container || !game || container->Children().size() > 1)
        return;
    // Collected before rows are added, so the first three items are the podium places.
    std::vector<LeaderboardItem*> places;
    container->GetAllInChildren(places);
    if (places.size() < 3) {
        bv::Log::Error("Leaderboard list " + container->Name() + " has no podium of three places");
        return;
    }
    const Player& profile = game->Player;
    const std::string& playerId = game->PlayerId;

    // The table's own order (by user ID) decides among equal XP, with an added player entry last.
    std::vector<std::pair<std::string, ::Leaderboard>> entries;
    auto own = table.find(playerId);
    const bool added = own == table.end();
    if (added) {
        table.emplace(playerId, game->Leaderboard);
    } else {
        own->second.XP = profile.XP;
        own->second.Name = profile.Name;
        own->second.Link = profile.ProfileLink;
        own->second.Country = profile.CountryCode;
    }
    entries.reserve(table.size());
    // An added player is skipped here and appended after the loop, since the map would sort them
    // in by ID. If a and z have 300 XP and m is added with 300, the order stays a, z, m; an m
    // already in the table would give a, m, z.
    for (const auto& [id, entry] : table)
        if (!added || id != playerId)
            entries.emplace_back(id, entry);
    if (added)
        entries.emplace_back(playerId, game->Leaderboard);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.XP > b.second.XP; });

    const int coins = withCoins ? CoinsDue(profile.XP, profile.RewardedXP) : 0;
    auto playerTemplate = [&] { return coins >= 1 ? MyScoreCardWithCoin : MyScoreCard; };
    // A missing country becomes an empty code, which SetupItem refuses, so the flag keeps its
    // picture.
    auto fill = [](LeaderboardItem& item, const ::Leaderboard& entry, const std::string& rank, int rowCoins) {
        item.SetupItem(entry.Name.value_or(""), std::to_string(entry.XP), rank, entry.Country.value_or(""),
                       rowCoins);
    };

    LeaderboardItem* playerRow = nullptr;
    // Points into entries, which must not grow or be reordered after this.
    const ::Leaderboard* playerEntry = nullptr;
    size_t playerPlace = 0;
    bool onPodium = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& [id, entry] = entries[i];
        const std::string rank = std::to_string(i + 1);
        const bool isPlayer = id == playerId;
        if (isPlayer)
            playerEntry = &entry, playerPlace = i + 1;
        if (i < 3) {
            places[i]->manager = this;
            // Podium places get 0 coins even when they hold the player; on the global tab the
            // extra row below carries the claim.
            fill(*places[i], entry, rank, 0);
            SetShown(places[i]->Highlight, isPlayer);
            onPodium = onPodium || isPlayer;
        } else if (isPlayer) {
            if ((playerRow = AddRow(withCoins ? playerTemplate() : MyScoreCard, *container)))
                fill(*playerRow, entry, rank, withCoins ? coins : 0);
        } else if (LeaderboardItem* row = AddRow(ScoreCard, *container)) {
            fill(*row, entry, rank, 0);
        }
    }
    // Places the table could not fill keep what the designer put there, unmarked.
    for (size_t i = entries.size(); i < 3; ++i)
        SetShown(places[i]->Highlight, false);

    // The extra row of a player on the podium shows the player's own place, as every row does.
    if (withCoins && onPodium && playerEntry)
        if ((playerRow = AddRow(playerTemplate(), *container)))
            fill(*playerRow, *playerEntry, std::to_string(playerPlace), coins);
    // Child 0 is the podium, so index 1 puts a player ranked 12 above the row ranked 4. LayOutList
    // stacks in child order and therefore has to run after this.
    if (playerRow)
        playerRow->GetNode()->SetSiblingIndex(1);

    LayOutList(*container);
    if (bv::Node* view = container->Parent())
        if (auto* scroll = view->Get<bv::ScrollView>(); scroll && scroll->content == container)
            scroll->ScrollBy({0, 0});  // keeps the offset within the new length
}

LeaderboardItem* LeaderboardManager::AddRow(const std::string& templateName, bv::Node& container) {
    bv::Node* node = bv::Engine::Current().Instantiate(templateName, container);
    LeaderboardItem* item = node ? node->Get<LeaderboardItem>() : nullptr;
    // An instance without a LeaderboardItem is destroyed again so that no unfilled row stays in
    // the list. Callers must expect null.
    if (!item) {
        bv::Log::Error("Leaderboard row template " + templateName + " is missing");
        if (node)
            bv::Engine::Current().Destroy(*node);
        return nullptr;
    }
    item->manager = this;
    return item;
}

// Offsets are negative because y points up from the top edge. Active children 300, 80 and 80 high
// land at 0, -314 and -408, and the container becomes 488 high; with no active child it becomes 0.
void LeaderboardManager::LayOutList(bv::Node& container) {
    float y = 0;
    bool first = true;
    for (const auto& child : container.Children()) {
        if (!child->ActiveSelf() || child->PendingDestroy())
            continue;
        if (!first)
            y += RowSpacing;
        first = false;
        auto& t = child->transform;
        t.anchorMin = t.anchorMax = {0.5f, 1};
        t.pivot = {0.5f, 1};
        t.anchoredPosition = {0, -y};
        y += t.sizeDelta.y;
    }
    container.transform.sizeDelta.y = y;
}
