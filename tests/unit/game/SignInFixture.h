#pragma once
// A running game for the sign-in tests: GameFixture plus steps that let the embedded services
// answer (their workers run on their own threads), taps on named buttons, the social network's
// friends file and a restart of the whole program (services closed and opened again).
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/HttpClient.h"
#include "engine/MainThreadQueue.h"
#include "engine/UiComponents.h"
#include "game/cloud/SplashScreenManager.h"
#include "tests/unit/game/GameFixture.h"

class SignInFixture : public GameFixture {
  protected:
    void TearDown() override {
        // Picture downloads still under way end before the next test's services open.
        engine.reset();
        bv::HttpClient::Shutdown();
        GameFixture::TearDown();
    }
    // Steps one frame at a time, each after the sign-in services ran what was asked of them,
    // until nothing is left to deliver (at most `maxFrames`).
    void Settle(int maxFrames = 600) {
        for (int i = 0; i < maxFrames; ++i) {
            SplashScreenManager::WaitForSignInServices();
            if (bv::MainThreadQueue::Instance().Empty())
                return;
            Frames(1);
        }
        ADD_FAILURE() << "the services did not settle";
    }
    // Steps until `done` holds, for work outside the sign-in services (picture downloads);
    // false when it did not within 20 s of real time.
    bool StepUntil(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            SplashScreenManager::WaitForSignInServices();
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Clicks the button of the node `name` (scene or persistent objects); false if there is none.
    bool Tap(const std::string& name) {
        bv::Node* node = engine->Find(name);
        bv::Button* button = node ? node->Get<bv::Button>() : nullptr;
        return button && button->Click();
    }
    bool Visible(const std::string& name) {
        bv::Node* node = engine->Find(name);
        return node && node->ActiveInHierarchy();
    }
    // Starts the game and lets the start-up's service requests finish.
    void StartSettled() {
        StartGame();
        Settle();
    }
    // Closes the program (objects and services) and starts it again on the same data folder.
    void Restart() {
        engine.reset();
        bv::HttpClient::Shutdown();
        bv::services::ServiceHub::Close();
        StartSettled();
    }
    // Logs in to the social network with a new account through its login screen.
    void LogInToSocialNetwork() {
        ASSERT_TRUE(Tap("FacebookBtn"));
        Settle();
        ASSERT_TRUE(Tap("SocialNewAccount"));
        Settle();
        ASSERT_TRUE(Tap("SocialContinue"));
        Settle();
    }
    void SignInWithNewGoogleAccount() {
        ASSERT_TRUE(Tap("GoogleBtn"));
        Settle();
        ASSERT_TRUE(Tap("IdentityNewAccount"));
        Settle();
        ASSERT_TRUE(Tap("IdentityContinue"));
        Settle();
    }
    void WriteFriendsFile(const std::string& json) { std::ofstream(dir / "social-friends.json") << json; }
    // `count` friends who play, named "Friend N" with IDs 100000000000001 upwards, and
    // `nonPlayers` who do not.
    void WriteFriends(int count, int nonPlayers = 0) {
        std::string json = R"({"friends":[)";
        for (int i = 1; i <= count + nonPlayers; ++i) {
            if (i > 1)
                json += ",";
            json += R"({"id":")" + std::to_string(100000000000000LL + i) + R"(","name":"Friend )" +
                    std::to_string(i) + R"(","plays":)" + (i <= count ? "true" : "false") + "}";
        }
        WriteFriendsFile(json + "]}");
    }
};
