// The auth client over the in-process service: results and events only on the main thread.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/MainThreadQueue.h"
#include "services/auth/InProcessAuthService.h"

namespace bv::services {
namespace {

// Holds what one auth callback delivered. The called flag is separate from user and error, so a
// test can tell a callback that has not run yet from one that ran.
struct Outcome {
    std::optional<AuthUser> user;
    std::optional<AuthError> error;
    bool called = false;
};

// The callback writes through a reference, so the Outcome must live until the drain that runs it.
// Each call replaces all three fields.
AuthCallback Into(Outcome& out) {
    return [&out](const std::optional<AuthUser>& user, const std::optional<AuthError>& error) {
        out = {user, error, true};
    };
}

// Gives each test a backend in a fresh directory and a client that keeps its session file there.
// Requests finish on the client's worker, which posts results to the main-thread queue; nothing
// reaches the test until it drains that queue.
class InProcessAuthServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array.
        char pattern[] = "/tmp/bv-authsvc-XXXXXX";
        dir = mkdtemp(pattern);
        std::string error;
        backend = backend::AuthBackend::Open({dir, "client", "app", {}}, &error);
        ASSERT_TRUE(backend) << error;
        service = std::make_unique<InProcessAuthService>(backend, dir + "/session");
        // The queue is shared by the whole process, so work left from construction or earlier
        // tests is run before the test starts counting.
        MainThreadQueue::Instance().Drain();
    }
    void TearDown() override {
        // The client goes first, then what it had queued, and last the directory holding its
        // session file.
        service.reset();
        MainThreadQueue::Instance().Drain();
        std::filesystem::remove_all(dir);
    }
    // Lets the worker finish, then runs what it posted.
    void Settle(InProcessAuthService& s) {
        s.WaitIdle();
        MainThreadQueue::Instance().Drain();
    }

    std::string dir;
    std::shared_ptr<backend::AuthBackend> backend;
    std::unique_ptr<InProcessAuthService> service;
};

TEST_F(InProcessAuthServiceTest, SignInResultAndStateChangeArriveOnlyWhenTheMainThreadDrains) {
    int changes = 0;
    std::string userAtChange;
    service->AddStateChangedListener([&] {
        ++changes;
        // Reading the user inside the listener shows that the new user is already in place when
        // the change is announced.
        userAtChange = service->CurrentUser() ? service->CurrentUser()->uid : "";
    });
    Outcome out;
    service->SignInAnonymously(Into(out));
    // The worker is done after this, so the checks below prove that a finished result waits in the
    // queue.
    service->WaitIdle();
    EXPECT_FALSE(out.called);
    EXPECT_FALSE(service->CurrentUser());
    EXPECT_EQ(changes, 0);

    MainThreadQueue::Instance().Drain();
    ASSERT_TRUE(out.called);
    ASSERT_TRUE(out.user) << out.error->message;
    EXPECT_TRUE(out.user->anonymous);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(userAtChange, out.user->uid);

    struct stat st {};
    ASSERT_EQ(stat((dir + "/session").c_str(), &st), 0);
    // The mask keeps the permission bits; 0600 lets the owner read and write and gives others
    // nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InProcessAuthServiceTest, TheSignedInUserIsRestoredAtTheNextStartUntilSignOut) {
    Outcome out;
    service->SignInWithCredential(GoogleCredential(backend->IssueIdToken("g-7", "Grace", "https://p/g-7")),
                                  Into(out));
    Settle(*service);
    ASSERT_TRUE(out.user);
    // The backend and the session file outlive this client, so the next one can pick the sign-in
    // up.
    service.reset();

    InProcessAuthService restarted(backend, dir + "/session");
    int changes = 0;
    restarted.AddStateChangedListener([&] { ++changes; });
    Settle(restarted);
    ASSERT_TRUE(restarted.CurrentUser());
    EXPECT_EQ(restarted.CurrentUser()->uid, out.user->uid);
    EXPECT_EQ(restarted.CurrentUser()->displayName, "Grace");
    // The restore counts as one change, even for a listener added after construction.
    EXPECT_EQ(changes, 1);

    restarted.SignOut();
    // The user is gone as soon as SignOut returns, while the listener count and the file are
    // checked after settling.
    EXPECT_FALSE(restarted.CurrentUser());
    Settle(restarted);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(std::filesystem::exists(dir + "/session"));

    InProcessAuthService afterSignOut(backend, dir + "/session");
    Settle(afterSignOut);
    EXPECT_FALSE(afterSignOut.CurrentUser());
}

TEST_F(InProcessAuthServiceTest, LinkingAnotherUsersCredentialFailsAndKeepsTheCurrentUser) {
    Credential owned = FacebookCredential(backend->IssueAccessToken("f-1", "Owner", ""));
    // Signing in directly on the backend gives the credential an owner before the client tries to
    // link it.
    ASSERT_TRUE(backend->SignInWithCredential(owned).status.ok);
    Outcome guest;
    service->SignInAnonymously(Into(guest));
    Settle(*service);
    ASSERT_TRUE(guest.user);

    Outcome link;
    service->LinkWithCredential(owned, Into(link));
    Settle(*service);
    ASSERT_TRUE(link.called);
    ASSERT_TRUE(link.error);
    EXPECT_EQ(link.error->message, "This credential is already associated with a different user account.");
    ASSERT_TRUE(service->CurrentUser());
    EXPECT_EQ(service->CurrentUser()->uid, guest.user->uid);
    EXPECT_TRUE(service->CurrentUser()->anonymous);

    Outcome fresh;
    // A credential without an owner turns the guest into a named account.
    service->LinkWithCredential(GoogleCredential(backend->IssueIdToken("g-2", "Guest Now", "")), Into(fresh));
    Settle(*service);
    ASSERT_TRUE(fresh.user);
    EXPECT_EQ(service->CurrentUser()->displayName, "Guest Now");
    EXPECT_FALSE(service->CurrentUser()->anonymous);
}

TEST_F(InProcessAuthServiceTest, ABadCredentialAndASignInOvertakenBySignOutReportErrors) {
    Outcome bad;
    service->SignInWithCredential(GoogleCredential("garbage.token.here"), Into(bad));
    Settle(*service);
    Outcome overtaken;
    service->SignInAnonymously(Into(overtaken));
    // No drain has happened since the sign-in started, so its result cannot have been applied; it
    // must end as canceled and leave no user.
    service->SignOut();
    Settle(*service);
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->message, "The token is malformed.");
    ASSERT_TRUE(overtaken.error);
    EXPECT_TRUE(overtaken.error->canceled);
    EXPECT_FALSE(service->CurrentUser());
}

}  // namespace
}  // namespace bv::services
