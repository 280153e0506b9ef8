// The result screen once a rematch is asked, as a player sees it in a 540 x 960 window: the two
// cards one above the other with the VS tag between them, clear of the first card's name and the
// second card's portrait, and the title with its stars gone.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/multiplayer/MultiplayerGameOver.h"
#include "platform/NodeGeometry.h"
#include "platform/sdl/OffscreenFrame.h"
#include "tests/unit/game/MatchFixture.h"

namespace {

class RematchWindowTest : public MatchFixture {
  protected:
    bv::platform::OffscreenFrame frame{540, 960};

    // Where each named node is drawn, in canvas pixels (empty when it is not drawn).
    std::map<std::string, bv::Rect> Drawn() {
        std::map<std::string, bv::Rect> drawn;
        bv::platform::VisitDrawn(*engine, {}, [&](bv::Node& node, const bv::platform::NodeFrame& f) {
            drawn[node.Name()] = bv::platform::Bounds(f.world, f.rect);
            return true;
        });
        return drawn;
    }
    static bool Overlap(const bv::Rect& a, const bv::Rect& b) {
        bv::Rect both = bv::platform::Intersect(a, b);
        return both.w > 0 && both.h > 0;
    }
};

TEST_F(RematchWindowTest, TheVsTagStandsClearBetweenTheCardsAndTheStarsLeaveWithTheTitle) {
    ASSERT_TRUE(frame.Valid());
    ShowBotResult(60, 30);
    ASSERT_TRUE(Tap("RevengeBtn"));
    Seconds(1.5);  // press feedback and the rematch animation
    ASSERT_TRUE(MultiplayerGameOver::Instance->ChallangeStarted);
    frame.Render(*engine);

    std::map<std::string, bv::Rect> drawn = Drawn();
    for (const char* name : {"VSTag", "P1_Text", "P2_Pic"})
        ASSERT_TRUE(drawn.contains(name)) << name;
    const bv::Rect vs = drawn["VSTag"];
    EXPECT_GT(vs.w, 100);
    EXPECT_FALSE(Overlap(vs, drawn["P1_Text"])) << "the VS tag covers the player's name";
    EXPECT_FALSE(Overlap(vs, drawn["P2_Pic"])) << "the VS tag covers the opponent's portrait";
    for (const char* star : {"Star1", "Star2", "Star3"})
        EXPECT_TRUE(!drawn.contains(star) || drawn[star].w * drawn[star].h < 1) << star << " is still shown";
}

}  // namespace
