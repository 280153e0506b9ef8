// The sign-in's texts as a player sees them in a 540 x 960 window: drawn whole on two lines rather
// than cut short on one (the note under the method choice, and the message under the providers'
// "New account" that says why no account was made, their "try again later" among them); and the
// account chooser's buttons reading as what they do (a usable one's label clear on its ground, an
// unusable one's faint).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "backend/social/SocialBackend.h"
#include "engine/UiComponents.h"
#include "platform/NodeGeometry.h"
#include "tests/unit/window/WindowFixture.h"

namespace {

class SignInTextsWindowTest : public WindowFixture {
  protected:
    // The output rows of `node`'s rectangle holding a pixel that stands out from its first one.
    int InkRows(bv::Node& node) {
        const bv::Rect r = node.WorldRect();
        const bv::platform::Affine& map = frame->Renderer().CanvasToOutput();
        bv::Vec2 a = map.Apply({r.x, r.y}), b = map.Apply({r.x + r.w, r.y + r.h});
        auto ground = frame->At(int(a.x), int(a.y));
        int rows = 0;
        for (int y = int(a.y); y < int(b.y); ++y)
            for (int x = int(a.x); x < int(b.x); ++x) {
                auto p = frame->At(x, y);
                if (std::abs(p.r - ground.r) + std::abs(p.g - ground.g) + std::abs(p.b - ground.b) > 90) {
                    ++rows;
                    break;
                }
            }
        return rows;
    }
    // The strongest contrast (WCAG ratio, 1 to 21) of a pixel of `node`'s rectangle against the
    // ground at its left edge: its label against its fill.
    double LabelContrast(bv::Node& node) {
        const bv::Rect r = node.WorldRect();
        const bv::platform::Affine& map = frame->Renderer().CanvasToOutput();
        bv::Vec2 a = map.Apply({r.x, r.y}), b = map.Apply({r.x + r.w, r.y + r.h});
        auto luminance = [](auto p) {
            auto channel = [](int c) {
                double s = c / 255.0;
                return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * channel(p.r) + 0.7152 * channel(p.g) + 0.0722 * channel(p.b);
        };
        const double ground = luminance(frame->At(int(a.x) + 12, int((a.y + b.y) / 2)));
        double best = 1;
        for (int y = int(a.y); y < int(b.y); ++y)
            for (int x = int(a.x); x < int(b.x); ++x) {
                double l = luminance(frame->At(x, y));
                best = std::max(best, (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05));
            }
        return best;
    }
};

TEST_F(SignInTextsWindowTest, TheNoteUnderTheMethodChoiceIsDrawnWholeOnTwoLines) {
    StartSettled();
    OpenWindow(540, 960);
    FramesDrawn(30);
    bv::Node* node = engine->Find("Note");
    ASSERT_NE(node, nullptr);
    auto* note = node->Get<bv::Text>();
    const std::string text = note->text;
    const int drawn = InkRows(*node);
    note->text = "Try";
    Draw();
    const int line = InkRows(*node);
    ASSERT_GT(line, 5);
    EXPECT_GT(drawn, line * 3 / 2) << text << " is cut to one line";
}

TEST_F(SignInTextsWindowTest, AProvidersTryAgainLaterIsDrawnWholeOnTwoLines) {
    StartSettled();
    OpenWindow(540, 960);
    ASSERT_TRUE(Tap("GoogleBtn"));
    Settle();
    FramesDrawn(30);
    bv::Node* node = engine->Find("IdentityMessage");
    ASSERT_NE(node, nullptr);
    auto* message = node->Get<bv::Text>();
    message->text = "Try";
    Draw();
    const int line = InkRows(*node);
    ASSERT_GT(line, 5);
    for (const std::string text :
         {std::string("The identity provider cannot reach its accounts; try again later."),
          std::string(bv::backend::kStoreUnavailable)}) {
        message->text = text;
        Draw();
        EXPECT_GT(InkRows(*node), line * 3 / 2) << text << " is cut to one line";
    }
}

TEST_F(SignInTextsWindowTest, TheAccountChoosersButtonsReadAsWhatTheyDo) {
    StartSettled();
    OpenWindow(540, 960);
    ASSERT_TRUE(Tap("GoogleBtn"));
    Settle();
    FramesDrawn(30);
    bv::Node* newAccount = engine->Find("IdentityNewAccount");
    bv::Node* next = engine->Find("IdentityContinue");
    ASSERT_TRUE(newAccount && next);
    EXPECT_GE(LabelContrast(*newAccount), 4.5) << "New account reads as unusable";
    EXPECT_LT(LabelContrast(*next), 2.0) << "Continue reads as usable with no account chosen";

    ASSERT_TRUE(Tap("IdentityNewAccount"));
    Settle();
    FramesDrawn(30);
    bv::Node* row = engine->Find("IdentityAccount0");
    ASSERT_NE(row, nullptr);
    EXPECT_GE(LabelContrast(*next), 3.0) << "Continue reads as unusable with an account chosen";
    EXPECT_GE(LabelContrast(*row), 3.0) << "the chosen account's name is faint";
}

}  // namespace
