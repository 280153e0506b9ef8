// The embedded identity provider: accounts, interactive and silent sign-in, tokens the auth
// service accepts, refusals with their status codes, and what survives a restart.
#include "backend/identity/IdentityBackend.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/integration/TestPostgres.h"
#include "tests/unit/engine/TempDir.h"

namespace bv::backend {
namespace {

// On the data folder's SQLite file, and on PostgreSQL as servers sharing it use it.
class IdentityBackendTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            // An empty result has to skip the test here, because an empty store makes Open() use
            // the folder's file and the PostgreSQL variant would then test SQLite.
            store = test::FreshPostgresDatabase();
            if (store.empty())
                GTEST_SKIP() << "BRAINVOY_TEST_POSTGRESQL names no cluster (ctest starts one)";
        }
        Open();
    }
    // Serves both as first start and as restart. The folder, the store and the time are kept, so
    // whatever is still known after a second call came from stored data.
    void Open() {
        // The identity side goes first because it was given the auth service; both are released
        // before the same folder is opened again.
        identity.reset();
        auth.reset();
        std::string error;
        // The clock reads the member on each call, so tests and services share one fixed time.
        auth = AuthBackend::Open({dir.Path().string(), "web-client", "social-app", [this] { return now; }},
                                 &error);
        ASSERT_TRUE(auth) << error;
        // The shared variant still receives the data folder as well as the database, so both
        // variants work with the same auth instance and folder.
        identity = store.empty() ? IdentityBackend::Open(dir.Path().string(), auth, &error)
                                 : IdentityBackend::OpenShared(store, dir.Path().string(), auth, &error);
        ASSERT_TRUE(identity) << error;
    }

    // Declared before the services and so destroyed after them, which keeps the folder in place
    // until both are released.
    test::TempDir dir;
    std::string store;  // "" for the data folder's file
    int64_t now = 1'700'000'000;
    std::shared_ptr<AuthBackend> auth;
    std::shared_ptr<IdentityBackend> identity;
};

TEST_P(IdentityBackendTest, NewAccountsAreNamedPlayerNUnlessANameIsGiven) {
    EXPECT_EQ(identity->CreateAccount("").account.displayName, "Player 1");
    // Spaces around the name are trimmed while the one inside it stays.
    EXPECT_EQ(identity->CreateAccount("  Anna Berg ").account.displayName, "Anna Berg");
    EXPECT_EQ(identity->CreateAccount("Player 4").account.displayName, "Player 4");
    // Numbering starts at the account count + 1 and skips a name already in use.
    EXPECT_EQ(identity->CreateAccount("").account.displayName, "Player 5");

    auto accounts = identity->ListAccounts();
    ASSERT_EQ(accounts.size(), 4u);
    // Accounts are listed in the order they were created, which the index-based checks here rely
    // on.
    EXPECT_EQ(accounts[1].displayName, "Anna Berg");
    EXPECT_EQ(accounts[0].accountId.size(), 21u);
    EXPECT_NE(accounts[0].accountId, accounts[1].accountId);
}

TEST_P(IdentityBackendTest, UnusableNamesAreRefusedAndCreateNothing) {
    // One name is too long at 41 characters; the others contain control characters, a tab and a
    // byte of value 1.
    for (const std::string& name : {std::string(41, 'a'), std::string("Tab\there"), std::string("Nul\x01")}) {
        SCOPED_TRACE(name);
        auto result = identity->CreateAccount(name);
        EXPECT_EQ(result.code, IdentityStatusCode::InvalidAccount);
        EXPECT_FALSE(result.message.empty());
    }
    // Checked once after the loop, so a single account created by one of the refused names would
    // show.
    EXPECT_TRUE(identity->ListAccounts().empty());
}

TEST_P(IdentityBackendTest, SignInAnswersAnIdTokenTheAuthServiceAccepts) {
    auto account = identity->CreateAccount("Anna").account;
    auto result = identity->SignIn(account.accountId, "web-client");
    ASSERT_TRUE(result.Ok()) << result.message;
    EXPECT_EQ(result.account.displayName, "Anna");
    EXPECT_FALSE(result.grant.empty());

    // Verify takes the time as an argument, so expiry can be tested without moving the shared
    // clock.
    TokenCheck check = auth->Identity().Verify(result.idToken, "web-client", now);
    ASSERT_TRUE(check.status.ok) << check.status.message;
    EXPECT_EQ(check.claims.subject, account.accountId);
    EXPECT_EQ(check.claims.name, "Anna");
    // The same token is refused 3601 seconds later, one second past an hour.
    EXPECT_FALSE(auth->Identity().Verify(result.idToken, "web-client", now + 3601).status.ok);

    // Takes the token through the ordinary credential sign-in as well, so the display name has to
    // survive from account to user.
    AuthResult user = auth->SignInWithCredential({kGoogleProvider, result.idToken});
    ASSERT_TRUE(user.status.ok) << user.status.message;
    EXPECT_EQ(user.user.displayName, "Anna");
    // The identity backend is handed no clock when it is opened, so this equality requires it to
    // take its time through the auth service.
    EXPECT_EQ(identity->ListAccounts()[0].lastSignInAt, now);
}

TEST_P(IdentityBackendTest, RefusalsCarryTheirStatusCodes) {
    auto account = identity->CreateAccount("Anna").account;
    // A genuine grant is needed for the last case, so that the client ID is the one thing wrong
    // with it.
    auto grant = identity->SignIn(account.accountId, "web-client").grant;
    struct Case {
        const char* what;
        IdentitySignInResult result;
        IdentityStatusCode code;
    };
    // The calls run while this array is built, before the loop checks them. A wrong client ID
    // gives DeveloperError even with a real account or a valid grant, while an empty or unknown
    // grant asks for a new interactive sign-in.
    const Case cases[] = {
        {"another client ID", identity->SignIn(account.accountId, "other-client"),
         IdentityStatusCode::DeveloperError},
        {"unknown account", identity->SignIn("1234", "web-client"), IdentityStatusCode::InvalidAccount},
        {"silent without grant", identity->SignInSilently("", "web-client"),
         IdentityStatusCode::SignInRequired},
        {"silent with a made-up grant", identity->SignInSilently("not-a-grant", "web-client"),
         IdentityStatusCode::SignInRequired},
        {"silent for another client", identity->SignInSilently(grant, "other-client"),
         IdentityStatusCode::DeveloperError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result.code, c.code);
        EXPECT_FALSE(c.result.message.empty());
        // A refusal must not hand out a token alongside its error code.
        EXPECT_TRUE(c.result.idToken.empty());
    }
    EXPECT_STREQ(IdentityStatusName(IdentityStatusCode::SignInRequired), "SignInRequired");
}

TEST_P(IdentityBackendTest, SilentSignInReusesTheGrantAcrossRestartsUntilRevoked) {
    auto account = identity->CreateAccount("").account;
    std::string grant = identity->SignIn(account.accountId, "web-client").grant;
    // Reopens both services on the same data, so a grant held only in memory would be lost here.
    Open();
    auto silent = identity->SignInSilently(grant, "web-client");
    ASSERT_TRUE(silent.Ok()) << silent.message;
    EXPECT_EQ(silent.account.accountId, account.accountId);
    // The token comes from the reopened identity backend and is checked by the reopened auth
    // service, so the two must still agree after the restart.
    EXPECT_TRUE(auth->Identity().Verify(silent.idToken, "web-client", now).status.ok);

    // Revoking ends silent sign-in for this grant but leaves the account, as the list below still
    // holds one entry.
    EXPECT_TRUE(identity->RevokeGrant(grant).ok);
    EXPECT_EQ(identity->SignInSilently(grant, "web-client").code, IdentityStatusCode::SignInRequired);
    EXPECT_EQ(identity->ListAccounts().size(), 1u);
}

// The parameter itself becomes the test name's suffix, so it must be unique and consist of
// characters allowed in test names.
INSTANTIATE_TEST_SUITE_P(Stores, IdentityBackendTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace bv::backend

namespace bv::backend {
namespace {

TEST(IdentityPhotosTest, AccountsCarryAPhotoAddressThatIsPaintedOnRequest) {
    test::TempDir dir;
    std::string error;
    auto auth = AuthBackend::Open({dir.Path().string(), "web-client", "social-app", {}}, &error);
    ASSERT_TRUE(auth) << error;
    // The last argument gives the base address for photos; the account ID is appended to it
    // unchanged, as the user's photo address shows below.
    auto identity = IdentityBackend::Open(dir.Path().string(), auth, &error, {"https://photos.test/", ""});
    ASSERT_TRUE(identity) << error;
    const std::string id = identity->CreateAccount("Anna").account.accountId;
    auto signIn = identity->SignIn(id, "web-client");
    ASSERT_TRUE(signIn.Ok());
    AuthResult user = auth->SignInWithCredential({kGoogleProvider, signIn.idToken});
    ASSERT_TRUE(user.status.ok) << user.status.message;
    EXPECT_EQ(user.user.photoUrl, "https://photos.test/" + id);

    struct Case {
        std::string account;
        int width, height;
        bool painted;
    };
    // Both sizes up to 512 are painted. An unknown account, a zero width and a height of 2000 each
    // give an empty string rather than an error.
    for (const Case& c : {Case{id, 64, 64, true}, Case{id, 512, 512, true}, Case{"nobody", 64, 64, false},
                          Case{id, 0, 64, false}, Case{id, 64, 2000, false}}) {
        SCOPED_TRACE(c.account + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string png = identity->Photo(c.account, c.width, c.height);
        EXPECT_EQ(!png.empty(), c.painted);
        // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset
        // of 1. The condition also matters for empty results, where substr(1, 3) would throw.
        if (c.painted)
            EXPECT_EQ(png.substr(1, 3), "PNG");
    }
}

}  // namespace
}  // namespace bv::backend
