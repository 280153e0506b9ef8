// Sign-in, token checks and linking of the authentication service, with its files in a temp folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "backend/auth/AuthBackend.h"
#include "backend/common/Base64Url.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

// Runs the authentication backend in-process on a temp folder, under a clock the tests move.
// Provider tokens are mostly issued by the same backend that then checks them; a sign-in or link
// yields a session token, and reading the user back through it shows what was stored. The folder
// outlives any one backend object, so opening a second backend on it acts as a server restart. The
// folder has to exist before a backend opens, and a backend has to be open before the credential
// helpers are called.
constexpr int64_t kNow = 1800000000;

class AuthBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place with the name it picked.
        char pattern[] = "/tmp/bv-auth-XXXXXX";
        dir = mkdtemp(pattern);
        auth = Open();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use `auth`
        // without checking it.
        ASSERT_TRUE(auth);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // The clock captures `this` and reads `now` at each call, so a test that moves `now` also
    // moves time for a backend already open. In `auth = Open()` the new backend opens while the
    // old one still exists; the old pointer is let go only by the assignment. The check is an
    // EXPECT because ASSERT macros cannot be used in a function that returns a value.
    std::shared_ptr<AuthBackend> Open() {
        std::string error;
        auto backend = AuthBackend::Open({dir, "web-client-1", "app-1", [this] { return now; }}, &error);
        EXPECT_TRUE(backend) << error;
        return backend;
    }

    Credential Google(const std::string& account, const std::string& name = "Ada") {
        return {kGoogleProvider, auth->IssueIdToken(account, name, "https://pics/" + account)};
    }
    // The display name is derived from the account, "f-9" giving "Fb f-9", which the linking test
    // looks for.
    Credential Facebook(const std::string& account) {
        return {kFacebookProvider, auth->IssueAccessToken(account, "Fb " + account, "")};
    }

    std::string dir;
    // Declared before `auth`, so it is destroyed after the backend whose clock reads it.
    int64_t now = kNow;
    std::shared_ptr<AuthBackend> auth;
};

TEST_F(AuthBackendTest, CredentialSignInCreatesTheUserOnceAndFindsItAgain) {
    AuthResult first = auth->SignInWithCredential(Google("g-42"));
    ASSERT_TRUE(first.status.ok) << first.status.message;
    EXPECT_EQ(first.user.uid.size(), 28u);
    EXPECT_EQ(first.user.displayName, "Ada");
    EXPECT_EQ(first.user.photoUrl, "https://pics/g-42");
    EXPECT_FALSE(first.user.anonymous);
    ASSERT_FALSE(first.sessionToken.empty());

    // The same account later, through a reopened service: the same user.
    auth = Open();
    // The name differs on purpose: getting the same uid shows that the account, not the name,
    // finds the user.
    AuthResult again = auth->SignInWithCredential(Google("g-42", "Renamed"));
    ASSERT_TRUE(again.status.ok);
    EXPECT_EQ(again.user.uid, first.user.uid);
    // The session was made before the reopening, so it has to have been kept in the folder.
    EXPECT_EQ(auth->CurrentUser(first.sessionToken).user.uid, first.user.uid);
    EXPECT_NE(again.sessionToken, first.sessionToken);
}

TEST_F(AuthBackendTest, BadTokensAreRefusedWithAMessage) {
    const std::string good = auth->IssueIdToken("g-1", "Ada", "");
    // The first and last dots enclose the payload. With "abc.def.ghi" they are at 3 and 7, so
    // "abc." and ".ghi" are kept around the new payload.
    const size_t dot1 = good.find('.');
    const size_t dot2 = good.rfind('.');
    // The forged payload has the right audience and expires after kNow, which leaves the signature
    // as the reason to refuse it.
    std::string tamperedPayload =
        good.substr(0, dot1 + 1) +
        Base64UrlEncode(R"({"iss":"brainvoy-identity","sub":"g-2","aud":"web-client-1",)"
                        R"("iat":1800000000,"exp":1900000000})") +
        good.substr(dot2);
    // A character inside the signature: the last one also carries padding bits, and changing
    // it can make the text malformed rather than wrongly signed.
    std::string tamperedMac = good;
    char& inside = tamperedMac[dot2 + 5];
    // Swapping to 'B' only when the character is 'A' guarantees a change, and both letters belong
    // to the Base64Url alphabet, so the text stays well formed.
    inside = inside == 'A' ? 'B' : 'A';
    // Same issuer name as the real authority, so a token from it differs by its key.
    TokenAuthority otherKey(kIdentityIssuer, std::string(32, 'k'));

    struct BadToken {
        const char* what;
        Credential credential;
        const char* message;
    };
    // A lifetime of -1 sets the expiry one second before kNow. The social token has both a foreign
    // key and a foreign audience, and the expected message shows that the signature is judged
    // first.
    const BadToken cases[] = {
        {"expired", {kGoogleProvider, auth->IssueIdToken("g-1", "Ada", "", -1)}, "The token has expired."},
        {"tampered payload", {kGoogleProvider, tamperedPayload}, "The token's signature is invalid."},
        {"tampered signature", {kGoogleProvider, tamperedMac}, "The token's signature is invalid."},
        {"signed with another key",
         {kGoogleProvider, otherKey.Issue("g-1", "web-client-1", kNow, 3600)},
         "The token's signature is invalid."},
        {"wrong audience",
         {kGoogleProvider, auth->Identity().Issue("g-1", "other-client", kNow, 3600)},
         "The token was issued for another audience."},
        {"social token as an ID token",
         {kGoogleProvider, auth->IssueAccessToken("f-1", "", "")},
         "The token's signature is invalid."},
        {"wrong audience for the app",
         {kFacebookProvider, auth->Social().Issue("f-1", "app-2", kNow, 3600)},
         "The token was issued for another audience."},
        {"not a token", {kGoogleProvider, "not-a-token"}, "The token is malformed."},
        {"four parts", {kGoogleProvider, good + ".x"}, "The token is malformed."},
        {"unknown provider", {"myspace", good}, "Unknown credential provider \"myspace\"."},
    };
    // Has to exist before the loop to catch what the refused sign-ins log.
    LogCapture log;
    for (const auto& c : cases) {
        AuthResult result = auth->SignInWithCredential(c.credential);
        EXPECT_FALSE(result.status.ok) << c.what;
        EXPECT_EQ(result.status.message, c.message) << c.what;
        EXPECT_TRUE(result.sessionToken.empty());
    }
    for (const auto& line : log.Lines())
        EXPECT_EQ(line.find(good), std::string::npos) << "a token reached the log";
    // The unaltered token still works, so the refusals above came from the alterations, and failed
    // attempts do not use a token up.
    EXPECT_TRUE(auth->SignInWithCredential({kGoogleProvider, good}).status.ok);
}

TEST_F(AuthBackendTest, ExpiryFollowsTheClock) {
    Credential credential{kGoogleProvider, auth->IssueIdToken("g-1", "Ada", "", 60)};
    // Issued at kNow for 60 seconds: second 59 is the last valid one, and second 60 itself is
    // already too late.
    now = kNow + 59;
    EXPECT_TRUE(auth->SignInWithCredential(credential).status.ok);
    now = kNow + 60;
    EXPECT_EQ(auth->SignInWithCredential(credential).status.message, "The token has expired.");
}

TEST_F(AuthBackendTest, LinkingTurnsAGuestIntoTheProvidersUser) {
    AuthResult guest = auth->SignInAnonymously();
    ASSERT_TRUE(guest.status.ok);
    EXPECT_TRUE(guest.user.anonymous);
    AuthResult linked = auth->LinkWithCredential(guest.sessionToken, Facebook("f-9"));
    ASSERT_TRUE(linked.status.ok) << linked.status.message;
    // Linking keeps the guest's uid, so whatever is stored under that uid stays with the player.
    EXPECT_EQ(linked.user.uid, guest.user.uid);
    EXPECT_FALSE(linked.user.anonymous);
    EXPECT_EQ(linked.user.displayName, "Fb f-9");
    ASSERT_EQ(linked.user.providers.size(), 1u);
    EXPECT_EQ(linked.user.providers[0].subject, "f-9");
    // Signing in with that account now finds the former guest.
    EXPECT_EQ(auth->SignInWithCredential(Facebook("f-9")).user.uid, guest.user.uid);
    // Refused even though the credential's owner is this very user: a second link is not a silent
    // success.
    EXPECT_FALSE(auth->LinkWithCredential(guest.sessionToken, Facebook("f-9")).status.ok);
}

TEST_F(AuthBackendTest, LinkingACredentialOwnedByAnotherUserChangesNeitherUser) {
    AuthResult owner = auth->SignInWithCredential(Google("g-owner", "Owner"));
    AuthResult other = auth->SignInAnonymously();
    ASSERT_TRUE(owner.status.ok && other.status.ok);

    AuthResult refused = auth->LinkWithCredential(other.sessionToken, Google("g-owner", "Owner"));
    EXPECT_FALSE(refused.status.ok);
    EXPECT_EQ(refused.status.message, "This credential is already associated with a different user account.");

    // Both users are read again through their sessions, since the refused result alone would not
    // reveal a half-made change.
    AuthUser ownerAfter = auth->CurrentUser(owner.sessionToken).user;
    AuthUser otherAfter = auth->CurrentUser(other.sessionToken).user;
    EXPECT_EQ(ownerAfter.uid, owner.user.uid);
    ASSERT_EQ(ownerAfter.providers.size(), 1u);
    EXPECT_EQ(ownerAfter.providers[0].subject, "g-owner");
    EXPECT_EQ(otherAfter.uid, other.user.uid);
    EXPECT_TRUE(otherAfter.anonymous);
    EXPECT_TRUE(otherAfter.providers.empty());
    EXPECT_EQ(otherAfter.displayName, "");
    EXPECT_EQ(auth->SignInWithCredential(Google("g-owner")).user.uid, owner.user.uid);
}

TEST_F(AuthBackendTest, SignOutEndsTheSession) {
    AuthResult guest = auth->SignInAnonymously();
    EXPECT_TRUE(auth->CurrentUser(guest.sessionToken).status.ok);
    EXPECT_TRUE(auth->SignOut(guest.sessionToken).ok);
    EXPECT_EQ(auth->CurrentUser(guest.sessionToken).status.message, "No user is signed in.");
    // The credential itself is good, so the ended session is what causes the refusal.
    EXPECT_FALSE(auth->LinkWithCredential(guest.sessionToken, Google("g-1")).status.ok);
    EXPECT_FALSE(auth->CurrentUser("").status.ok);
}

TEST_F(AuthBackendTest, KeysArePrivateFilesKeptAcrossStartsAndNeverReplaced) {
    for (const char* issuer : {kIdentityIssuer, kSocialIssuer}) {
        struct stat st {};
        ASSERT_EQ(stat((dir + "/" + issuer + ".key").c_str(), &st), 0);
        // The mask drops the file type bits from st_mode and leaves the permissions.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 32);
    }
    Credential credential = Google("g-1");
    auth = Open();  // a second start reads the same keys
    EXPECT_TRUE(auth->SignInWithCredential(credential).status.ok);

    // A damaged key has to stop the start and stay as it is: a fresh key in its place would make
    // the tokens already issued fail their signature check.
    std::filesystem::resize_file(dir + "/" + kSocialIssuer + ".key", 5);
    std::string error;
    EXPECT_FALSE(AuthBackend::Open({dir, "web-client-1", "app-1", {}}, &error));
    EXPECT_NE(error.find("32-byte"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(dir + "/" + kSocialIssuer + ".key"), 5u);
}

// Servers reading one signing key file accept each other's credentials; a server with its own
// key, or a key file that is weak or readable by others, does not.
TEST_F(AuthBackendTest, ASharedSigningKeyFileMakesCredentialsValidOnEveryServerReadingIt) {
    auto write = [&](const std::string& name, const std::string& bytes, mode_t mode) {
        std::string path = dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before the mode changes, and a 0400 file can still be written.
        std::ofstream(path, std::ios::binary) << bytes;
        ::chmod(path.c_str(), mode);
        return path;
    };
    const std::string secret = "0123456789abcdef0123456789abcdef-shared";
    const std::string keyFile = write("signing.key", secret + "\n", 0600);
    // An empty `file` makes the backend keep keys of its own in `dataDir`. These backends do not
    // get the fixture's clock, so the credentials below are issued by `one` and not by the
    // fixture's helpers.
    auto server = [&](const std::string& dataDir, const std::string& file) {
        std::filesystem::create_directories(dataDir);
        std::string error;
        auto backend = AuthBackend::Open({dataDir, "web-client-1", "app-1", {}, "", file}, &error);
        EXPECT_TRUE(backend) << error;
        return backend;
    };
    auto one = server(dir + "/one", keyFile);
    auto two = server(dir + "/two", write("copy.key", secret, 0400));  // a copy without the line break
    auto alone = server(dir + "/alone", "");
    ASSERT_TRUE(one && two && alone);
    Credential google{kGoogleProvider, one->IssueIdToken("g-7", "Ada", "")};
    Credential facebook{kFacebookProvider, one->IssueAccessToken("f-7", "Ada", "")};
    // One file serves both providers: the ID token and the access token are each accepted by the
    // other server.
    EXPECT_TRUE(two->SignInWithCredential(google).status.ok);
    EXPECT_TRUE(two->SignInWithCredential(facebook).status.ok);
    EXPECT_EQ(alone->SignInWithCredential(google).status.message, "The token's signature is invalid.");
    EXPECT_FALSE(std::filesystem::exists(dir + "/one/" + kIdentityIssuer + ".key"));  // no key of its own

    struct Case {
        const char* what;
        std::string file;
        const char* message;
    };
    // The short key is 32 bytes on disk but 31 without its line break, which does not count. The
    // long one is a single byte over the limit. The open one has a valid length, so its mode alone
    // is at fault.
    const Case refused[] = {
        {"missing", dir + "/none.key", "cannot read"},
        {"shorter than 32 bytes", write("short.key", std::string(31, 'k') + "\n", 0600), "32 to 4096"},
        {"longer than 4096 bytes", write("long.key", std::string(4097, 'k'), 0600), "32 to 4096"},
        {"readable by others", write("open.key", secret, 0644), "owner only"},
        {"a folder", dir + "/one", "owner only"},
    };
    for (const auto& c : refused) {
        std::string error;
        EXPECT_FALSE(AuthBackend::Open({dir + "/three", "web-client-1", "app-1", {}, "", c.file}, &error))
            << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        // Matters for the file readable by others, the refused one that holds the secret: the
        // error may name the problem but not quote the key.
        EXPECT_EQ(error.find(secret), std::string::npos) << c.what;
    }
}

}  // namespace
}  // namespace bv::backend
