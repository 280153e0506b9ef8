// The OAuth sign-in client over the embedded identity provider: the account chooser on screen,
// cancellation, silent reuse of the last account and sign-out.
#include "services/identity/InProcessIdentityService.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/LogCaptureFixture.h"
#include "engine/MainThreadQueue.h"
#include "tests/unit/engine/TempDir.h"
#include "tests/unit/services/ServiceScreen.h"

namespace bv::services {
namespace {

// Runs the client against an identity backend and an auth backend that share one temporary
// directory. A test starts a sign-in, steps frames until the chooser shows, taps its widgets by
// name and steps again until the outcome callback has run. The auth backend then verifies the ID
// tokens that the identity backend issued.
class InProcessIdentityServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        // The client ID given here is the one Restart configures and the tests verify tokens
        // against.
        auth = backend::AuthBackend::Open({dir.Path().string(), "web-client", "social-app", {}}, &error);
        ASSERT_TRUE(auth) << error;
        identity = backend::IdentityBackend::Open(dir.Path().string(), auth, &error);
        ASSERT_TRUE(identity) << error;
        Restart();
    }
    void TearDown() override {
        service.reset();
        // The setting is static and would otherwise carry its name into the next test.
        IdentitySettings::NewAccountName.Reset();
        MainThreadQueue::Instance().Drain();
    }
    // Stands for relaunching the game: the backends stay, the client is replaced, and the grant
    // file is the same.
    void Restart() {
        // The old client is destroyed before the new one opens the same file.
        service.reset();
        service = std::make_unique<InProcessIdentityService>(identity, (dir / "identity-grant").string());
        service->Configure({"web-client", true, false});
        // The hook looks up service when it runs, so it waits for whichever client is current.
        screen.settle = [this] { service->WaitIdle(); };
    }
    // The outcome is written through a reference, so the optional must outlive the request.
    IdentityCallback Into(std::optional<IdentityOutcome>& out) {
        return [&out](const IdentityOutcome& outcome) { out = outcome; };
    }
    // Opens the chooser, adds a new account and continues with it.
    IdentityOutcome SignInWithNewAccount() {
        std::optional<IdentityOutcome> out;
        service->SignIn(Into(out));
        // EXPECT is used throughout because ASSERT returns without a value and cannot be used in a
        // method that returns one.
        EXPECT_TRUE(screen.Until([&] { return screen.Visible("IdentityNewAccount") != nullptr; }));
        // Counting visible rows before the tap gives the index the new account will get. With Anna
        // in row 0, rows ends at 1 and the new row is IdentityAccount1.
        int rows = 0;
        while (screen.Visible("IdentityAccount" + std::to_string(rows)))
            ++rows;
        EXPECT_TRUE(screen.Tap("IdentityNewAccount"));
        std::string added = "IdentityAccount" + std::to_string(rows);
        EXPECT_TRUE(screen.Until([&] { return screen.Visible(added) != nullptr; }));
        EXPECT_TRUE(screen.Tap(added));
        EXPECT_TRUE(screen.Tap("IdentityContinue"));
        EXPECT_TRUE(screen.Until([&] { return out.has_value(); }));
        // If no outcome arrived, the caller gets a default one instead of reading an empty
        // optional.
        return out.value_or(IdentityOutcome{});
    }

    LogCaptureFixture log;
    test::TempDir dir;
    test::ServiceScreen screen;
    std::shared_ptr<backend::AuthBackend> auth;
    std::shared_ptr<backend::IdentityBackend> identity;
    std::unique_ptr<InProcessIdentityService> service;
};

TEST_F(InProcessIdentityServiceTest, TappingThroughTheChooserSignsInWithAVerifiableIdToken) {
    IdentityOutcome outcome = SignInWithNewAccount();
    ASSERT_TRUE(outcome.Succeeded()) << outcome.message;
    EXPECT_EQ(outcome.displayName, "Player 1");
    // Verification uses the auth backend's own clock and the client ID the token was issued for.
    auto check = auth->Identity().Verify(outcome.idToken, "web-client", auth->Now());
    ASSERT_TRUE(check.status.ok) << check.status.message;
    EXPECT_EQ(check.claims.subject, outcome.userId);
    // The token is a credential and must not appear in the log.
    EXPECT_FALSE(log.capture.Contains(outcome.idToken));

    // The dialog is looked for one frame after the outcome, which gives it time to leave the
    // screen.
    screen.Frames(1);
    EXPECT_EQ(screen.engine.Find("IdentityDialog"), nullptr);
}

TEST_F(InProcessIdentityServiceTest, TheChooserListsAccountsAndPreselectsTheLastOneUsed) {
    // Created on the backend without a sign-in, so Anna is listed but does not count as last used.
    identity->CreateAccount("Anna");
    SignInWithNewAccount();  // "Player 2", signed in last
    std::optional<IdentityOutcome> out;
    service->SignIn(Into(out));
    ASSERT_TRUE(screen.Until([&] { return screen.Visible("IdentityContinue") != nullptr; }));
    EXPECT_EQ(screen.TextOf("IdentityAccount0"), "Anna");
    EXPECT_EQ(screen.TextOf("IdentityAccount1"), "Player 2");
    EXPECT_EQ(screen.TextOf("IdentityAccountName"), "Player 2");

    ASSERT_TRUE(screen.Tap("IdentityAccount0"));
    // Tapping a row changes the selection; the sign-in ends with Continue.
    EXPECT_EQ(screen.TextOf("IdentityAccountName"), "Anna");
    ASSERT_TRUE(screen.Tap("IdentityContinue"));
    ASSERT_TRUE(screen.Until([&] { return out.has_value(); }));
    EXPECT_EQ(out->displayName, "Anna");
}

TEST_F(InProcessIdentityServiceTest, ContinueNeedsAnAccountAndCancelEndsAsCanceled) {
    std::optional<IdentityOutcome> out;
    service->SignIn(Into(out));
    ASSERT_TRUE(screen.Until([&] { return screen.Visible("IdentityCancel") != nullptr; }));
    EXPECT_FALSE(screen.Tap("IdentityContinue"));  // no account exists yet, none is chosen

    std::optional<IdentityOutcome> second;
    // A second sign-in while the chooser is open is refused with its own callback. The first stays
    // pending and can still be canceled below.
    service->SignIn(Into(second));
    screen.Frames(2);
    ASSERT_TRUE(second && second->Failed());
    EXPECT_EQ(second->statusCode, IdentityStatusCode::SignInInProgress);

    ASSERT_TRUE(screen.Tap("IdentityCancel"));
    ASSERT_TRUE(screen.Until([&] { return out.has_value(); }));
    EXPECT_TRUE(out->Canceled());
    EXPECT_TRUE(out->idToken.empty());
    screen.Frames(1);
    EXPECT_EQ(screen.engine.Find("IdentityDialog"), nullptr);
    // Canceling must not create an account.
    EXPECT_TRUE(identity->ListAccounts().empty());
}

TEST_F(InProcessIdentityServiceTest, ANewAccountTakesTheNameSetting) {
    IdentitySettings::NewAccountName.Set("Marie Curie");
    IdentityOutcome outcome = SignInWithNewAccount();
    ASSERT_TRUE(outcome.Succeeded()) << outcome.message;
    EXPECT_EQ(outcome.displayName, "Marie Curie");
}

TEST_F(InProcessIdentityServiceTest, SilentSignInReusesTheLastAccountAcrossRestartsUntilSignOut) {
    std::optional<IdentityOutcome> silent;
    // With no earlier sign-in there is nothing to reuse, so the silent call fails instead of
    // opening the chooser.
    service->SignInSilently(Into(silent));
    ASSERT_TRUE(screen.Until([&] { return silent.has_value(); }));
    ASSERT_TRUE(silent->Failed());
    EXPECT_EQ(silent->statusCode, IdentityStatusCode::SignInRequired);

    IdentityOutcome first = SignInWithNewAccount();
    ASSERT_TRUE(first.Succeeded());
    Restart();
    // Without this reset the wait below would end at once on the previous answer.
    silent.reset();
    service->SignInSilently(Into(silent));
    ASSERT_TRUE(screen.Until([&] { return silent.has_value(); }));
    ASSERT_TRUE(silent->Succeeded()) << silent->message;
    EXPECT_EQ(silent->userId, first.userId);
    EXPECT_EQ(silent->displayName, "Player 1");
    EXPECT_TRUE(auth->Identity().Verify(silent->idToken, "web-client", auth->Now()).status.ok);
    EXPECT_EQ(screen.engine.Find("IdentityDialog"), nullptr);

    // The silent call follows with no wait between, so the sign-out must already count for it.
    service->SignOut();
    silent.reset();
    service->SignInSilently(Into(silent));
    ASSERT_TRUE(screen.Until([&] { return silent.has_value(); }));
    EXPECT_EQ(silent->statusCode, IdentityStatusCode::SignInRequired);
}

TEST_F(InProcessIdentityServiceTest, AnotherClientIdFailsWithDeveloperError) {
    identity->CreateAccount("Anna");
    // This ID differs from the one the auth backend was opened with. The chooser still opens and
    // lists accounts; the failure comes after Continue.
    service->Configure({"someone-elses-client", true, false});
    std::optional<IdentityOutcome> out;
    service->SignIn(Into(out));
    ASSERT_TRUE(screen.Until([&] { return screen.Visible("IdentityAccount0") != nullptr; }));
    ASSERT_TRUE(screen.Tap("IdentityAccount0"));
    ASSERT_TRUE(screen.Tap("IdentityContinue"));
    ASSERT_TRUE(screen.Until([&] { return out.has_value(); }));
    ASSERT_TRUE(out->Failed());
    EXPECT_EQ(out->statusCode, IdentityStatusCode::DeveloperError);
    EXPECT_STREQ(IdentityStatusName(out->statusCode), "DeveloperError");
    EXPECT_FALSE(out->message.empty());
}

}  // namespace
}  // namespace bv::services
