// The leaderboard as a player sees it in a 540 x 960 window: ten players whose names mix Latin,
// CJK, Arabic and emoji (two of them 30 characters long) and the player under them. Read from the
// rendered pixels: every name is drawn with glyphs (its pixels differ from the same number of
// missing-glyph boxes), tall enough to read and clear of its score; every row shows its rank;
// five rows stand under the podium before any scrolling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/UiComponents.h"
#include "game/core/GameManager.h"
#include "game/core/LevelManager.h"
#include "game/leaderboard/LeaderboardItem.h"
#include "game/leaderboard/LeaderboardManager.h"
#include "game/menus/BottomMenuManager.h"
#include "game/menus/MainMenuManager.h"
#include "platform/NodeGeometry.h"
#include "platform/TextFit.h"
#include "platform/sdl/NodeRenderer.h"
#include "platform/sdl/OffscreenFrame.h"
#include "tests/unit/game/SignInFixture.h"

namespace {

constexpr const char* kMe = "me-0001";

struct Player {
    const char* id;
    const char* name;
    int xp;
    const char* country;
};
const Player kPlayers[] = {
    {"p01", "Maximiliane Alexandra Oberhaus", 990, "DE"},  // 30 characters
    {"p02", "王小明", 940, "CN"},
    {"p03", "さくら 🌸", 880, "JP"},
    {"p04", "محمد عبد الرحمن", 820, "EG"},
    {"p05", "김민준", 760, "KR"},
    {"p06", "João 🚀 Silva", 700, "BR"},
    {"p07", "محمد 😀 Mohammed Al-Rashid 王明!!", 640, "AE"},  // 30 characters
    {"p08", "李娜 Lina ⚽", 580, "CN"},
    {"p09", "Дмитрий 😀", 520, "RU"},
    {"p10", "小林さくら Sakura", 460, "JP"},
};

// Every character of `text` replaced by an unassigned one: what a name without glyphs looks like.
std::string Boxes(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size())
        out += bv::platform::NextCodepoint(text, i) == ' ' ? " " : "\u0378";
    return out;
}

class LeaderboardWindowTest : public SignInFixture {
  protected:
    bv::platform::OffscreenFrame frame{540, 960};

    void SetUp() override {
        SignInFixture::SetUp();
        ASSERT_TRUE(frame.Valid());
        StartSettled();
        GameManager& game = *GameManager::instance;
        game.PlayerId = kMe;
        game.Player.XP = 300;
        game.Player.Name = "Me";
        game.SavePlayer();
        game.GlobalLeaderboardLoaded = game.CountryLeaderboardLoaded = true;
        game.GlobalLeaderboard.clear();
        for (const Player& p : kPlayers)
            game.GlobalLeaderboard[p.id] = Leaderboard{p.name, p.xp, p.country, std::nullopt};
        game.CountryLeaderboard = game.GlobalLeaderboard;
        LevelManager::instance->LoadLevel("01_MainMenu");
        Frames(1);
        engine->Find("BottomBar")->Get<BottomMenuManager>()->OnLeaderboardBtnClick(0);
        Frames(40);
    }

    bv::Node& List() {
        return *MainMenuManager::instance->LeaderboardManager->Get<LeaderboardManager>()->GlobalParent;
    }
    bv::ScrollView& Scroll() { return *List().Parent()->Get<bv::ScrollView>(); }

    // The rows of the list and the places of the podium, in rank order.
    std::vector<LeaderboardItem*> Items() {
        std::vector<LeaderboardItem*> items, places;
        bv::Node& list = List();
        for (auto& place : list.Children().front()->Children())
            if (auto* item = place->Get<LeaderboardItem>())
                places.push_back(item);
        items = places;
        for (size_t i = 1; i < list.Children().size(); ++i)
            items.push_back(list.Children()[i]->Get<LeaderboardItem>());
        return items;
    }

    // A canvas rectangle in the frame's pixels, as the last frame drew the canvas (the banner's
    // strip above the scene makes the canvas taller than the reference).
    bv::Rect Out(bv::Rect r) {
        const bv::platform::Affine& map = frame.Renderer().CanvasToOutput();
        bv::Vec2 a = map.Apply({r.x, r.y}), b = map.Apply({r.x + r.w, r.y + r.h});
        return {a.x * 2, a.y * 2, (b.x - a.x) * 2, (b.y - a.y) * 2};
    }
    // The window pixels of a canvas rectangle.
    std::vector<bv::platform::OffscreenFrame::Pixel> Crop(bv::Rect r) {
        r = Out(r);
        std::vector<bv::platform::OffscreenFrame::Pixel> out;
        for (int y = int(r.y / 2); y < int((r.y + r.h) / 2); ++y)
            for (int x = int(r.x / 2); x < int((r.x + r.w) / 2); ++x)
                out.push_back(frame.At(x, y));
        return out;
    }
    // Columns and rows of a crop whose pixels stand out from the crop's first pixel (its ground).
    struct Ink {
        int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1, count = 0;
    };
    Ink InkOf(bv::Rect r) {
        r = Out(r);
        Ink ink;
        auto ground = frame.At(int(r.x / 2), int(r.y / 2));
        for (int y = int(r.y / 2); y < int((r.y + r.h) / 2); ++y)
            for (int x = int(r.x / 2); x < int((r.x + r.w) / 2); ++x) {
                auto p = frame.At(x, y);
                if (std::abs(p.r - ground.r) + std::abs(p.g - ground.g) + std::abs(p.b - ground.b) < 90)
                    continue;
                ++ink.count;
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
        return ink;
    }
    static int Differing(const std::vector<bv::platform::OffscreenFrame::Pixel>& a,
                         const std::vector<bv::platform::OffscreenFrame::Pixel>& b) {
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            n += std::abs(a[i].r - b[i].r) + std::abs(a[i].g - b[i].g) + std::abs(a[i].b - b[i].b) > 60;
        return n;
    }
    bool InView(bv::Node& node) {
        bv::Rect view = List().Parent()->WorldRect(), r = node.WorldRect();
        return r.y >= view.y && r.y + r.h <= view.y + view.h;
    }
};

TEST_F(LeaderboardWindowTest, TenPlayersOfMixedScriptsAreDrawnWithGlyphsAndEveryRankShows) {
    std::vector<LeaderboardItem*> items = Items();
    ASSERT_EQ(items.size(), 11u);  // three places and eight rows (the player's first)
    EXPECT_EQ(items[3]->Name->text, "Me");

    // Before any scrolling, five whole rows stand under the podium.
    frame.Render(*engine);
    int rowsInView = 0;
    for (size_t i = 3; i < items.size(); ++i)
        rowsInView += InView(*items[i]->GetNode());
    EXPECT_GE(rowsInView, 5);

    for (LeaderboardItem* item : items) {
        // Scrolled until the row is in view.
        Scroll().ScrollToStart();
        while (!InView(*item->GetNode()) && Scroll().offset.y < Scroll().MaxOffset().y)
            Scroll().ScrollBy({0, 100});
        ASSERT_TRUE(InView(*item->GetNode())) << item->Name->text;
        frame.Render(*engine);
        const std::string name = item->Name->text;
        const bv::Rect nameBox = item->Name->GetNode()->WorldRect();
        const auto drawn = Crop(nameBox);
        const Ink ink = InkOf(nameBox);
        const Ink rank = InkOf(item->Rank->GetNode()->WorldRect());
        const Ink score = InkOf(item->Score->GetNode()->WorldRect());

        item->Name->text = Boxes(name);
        frame.Render(*engine);
        const auto boxes = Crop(nameBox);
        item->Name->text = name;

        EXPECT_GT(Differing(drawn, boxes), 40) << name << " is drawn as empty boxes";
        EXPECT_GE(ink.bottom - ink.top + 1, 9) << name << " is too small to read";
        EXPECT_GT(rank.count, 15) << "no rank on " << name;
        EXPECT_EQ(item->Rank->text.empty(), false) << name;
        // The name stays within its box, clear of the score on the rows (the podium stacks them).
        if (item->GetNode()->Name() != "Place1" && item->GetNode()->Name() != "Place2" &&
            item->GetNode()->Name() != "Place3") {
            EXPECT_LT(ink.right, score.left - 2) << name << " touches its score";
            EXPECT_LE(ink.right, int((Out(nameBox).x + Out(nameBox).w) / 2)) << name;
        }
    }
}

}  // namespace
