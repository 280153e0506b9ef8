/*
 * Answers logins, friend lists, app requests and graph calls from one SocialStore, with tokens and
 * the clock taken from AuthBackend. Open and OpenShared differ in the store they prepare; both end
 * in Make, which completes the object and reads the friends file before a caller can hold it.
 * Public methods that use the store take mutex_, after checking the token where they need one.
 * FindAccount, Friends and AppRequestsOf take no lock and rely on the caller's. The mutex is not
 * recursive, so code holding it must not call a public method that locks.
 */
#include "backend/social/SocialBackend.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "backend/common/Base64Url.h"
#include "backend/common/MovedFile.h"
#include "backend/common/SecureRandom.h"
#include "backend/social/PgSocialStore.h"
#include "backend/social/PortraitPainter.h"
#include "backend/social/SqliteSocialStore.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

using OrderedJson = nlohmann::ordered_json;

// In seconds: 60 * 24 * 3600 = 5,184,000, which is 60 days.
constexpr int64_t kTokenLifetime = 60 * 24 * 3600;
constexpr int kDefaultLimit = 25;
// The error text for a bad limit in Graph spells this number out, so the two have to change
// together.
constexpr int kMaxLimit = 5000;

// The ordered JSON type keeps the members in the order written here: message, type, code.
GraphResponse GraphError(int status, int code, const std::string& type, const std::string& message) {
    OrderedJson body;
    body["error"] = {{"message", message}, {"type", type}, {"code", code}};
    return {status, "application/json", body.dump()};
}

// Tells a reader that the store could not be asked, as opposed to the 404 for an account that is
// not there.
GraphResponse StoreUnavailable() {
    return GraphError(503, 2, "OAuthException", kStoreUnavailable);
}

// Seconds since 1970 as the graph service writes times: "2026-12-25T02:00:00+0000".
std::string GraphTime(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // gmtime_r fills the caller's own struct, where gmtime would share one static buffer between
    // threads. It gives UTC, which the fixed +0000 in the format depends on.
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+0000", &utc);
    return text;
}

GraphResponse BadToken() {
    return GraphError(400, 190, "OAuthException", "Invalid OAuth access token.");
}

// Turns "+" into a space and "%41" into "A". A "%" without two hex digits after it is kept as it
// stands, so stoi only sees valid hex and can't throw.
std::string UrlDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Splits at "&" and at the first "=" before decoding, so an encoded "%26" or "%3D" inside a value
// doesn't cut it. A key without "=" gets an empty value, and a repeated key keeps its last value.
std::map<std::string, std::string> ParseQuery(const std::string& query) {
    std::map<std::string, std::string> values;
    std::stringstream parts(query);
    std::string part;
    while (std::getline(parts, part, '&')) {
        if (part.empty())
            continue;
        size_t eq = part.find('=');
        values[UrlDecode(part.substr(0, eq))] = eq == std::string::npos ? "" : UrlDecode(part.substr(eq + 1));
    }
    return values;
}

// Empty parts in the middle are kept, but a separator at the very end adds none: "me/" gives one
// part, "me//friends" three, and empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// The length limit is what lets callers convert the text without overflow. Signs, spaces and empty
// text fail.
bool AllDigits(const std::string& text, size_t maxLength) {
    return !text.empty() && text.size() <= maxLength &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A whole number in [low, high], or `fallback` when absent; nullopt when malformed or out of range.
std::optional<int> IntParameter(const std::map<std::string, std::string>& query, const std::string& key,
                                int low, int high, int fallback) {
    auto it = query.find(key);
    if (it == query.end())
        return fallback;
    // Six digits at most always fit an int, so stoi can't throw. A key that is present but empty,
    // as in "limit=", is malformed and does not get the fallback.
    if (!AllDigits(it->second, 6))
        return std::nullopt;
    int value = std::stoi(it->second);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// Without a space, find gives npos and substr returns the whole name.
std::string FirstWord(const std::string& name) {
    return name.substr(0, name.find(' '));
}

// Text of nothing but spaces and tabs becomes empty. For "  Anna " the first kept position is 2
// and the last is 5, so 5 - 2 + 1 = 4 characters stay.
std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The limit counts bytes, so a letter that takes two bytes in UTF-8 counts twice. Taking each byte
// as unsigned lets those above 0x7F pass instead of comparing as negative numbers below 0x20.
bool UsableName(const std::string& name) {
    if (name.empty() || name.size() > 40)
        return false;
    return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// One key always gives the same text, which is what allows LoginWithKey to find a row by hash.
// Changing the digest or its encoding would make the stored keys impossible to find.
std::string HashKey(const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr);
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// A cursor is a position in the list of playing friends, counted from 0 and encoded as text.
std::string Cursor(size_t index) {
    return Base64UrlEncode(std::to_string(index));
}

// At most nine digits are accepted, so the conversion can't overflow and neither can the + 1 that
// Graph adds.
std::optional<size_t> FromCursor(const std::string& cursor) {
    auto text = Base64UrlDecode(cursor);
    if (!text || !AllDigits(*text, 9))
        return std::nullopt;
    return static_cast<size_t>(std::stoul(*text));
}

// The reverse of UrlDecode for the paging addresses. A space becomes "%20", while commas stay, so
// a field list such as "id,name" remains readable.
std::string Quote(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == ',') {
            out.push_back(static_cast<char>(c));
        } else {
            // Room for "%", two hex digits and the closing zero.
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            out += buffer;
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<SocialBackend> SocialBackend::Open(SocialConfig config, std::shared_ptr<AuthBackend> auth,
                                                   std::string* error) {
    // With an error_code the call reports a failure instead of throwing. The result is not
    // examined; whether the store opens decides the outcome.
    std::error_code ec;
    std::filesystem::create_directories(config.dataDir, ec);
    auto store = SqliteSocialStore::Open(config.dataDir + "/social.sqlite", error);
    return store ? Make(std::move(store), std::move(config), std::move(auth), error) : nullptr;
}

std::shared_ptr<SocialBackend> SocialBackend::OpenShared(const std::string& url, SocialConfig config,
                                                         std::shared_ptr<AuthBackend> auth,
                                                         std::string* error) {
    // The shared store has to be open before the move, which writes into it. The test for null
    // comes first in the condition below, so *store is not reached without a store.
    auto store = PgSocialStore::Open(url, error);
    if (!store || !MoveIntoShared<SqliteSocialStore, SocialRecords>(config.dataDir + "/social.sqlite", *store,
                                                                    "The social network's", error))
        return nullptr;
    return Make(std::move(store), std::move(config), std::move(auth), error);
}

std::shared_ptr<SocialBackend> SocialBackend::Make(std::unique_ptr<SocialStore> store, SocialConfig config,
                                                   std::shared_ptr<AuthBackend> auth, std::string* error) {
    // The auth service issues and checks the tokens and also supplies the time for stored rows, so
    // nothing is built without it.
    if (!auth) {
        if (error)
            *error = "The social network needs the auth service to sign its tokens.";
        return nullptr;
    }
    // Addresses are made by appending an ID or "me" straight to the host, so it must end in "/".
    // The empty test comes first because back() on an empty string is undefined.
    if (config.graphHost.empty() || config.graphHost.back() != '/')
        config.graphHost += '/';
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<SocialBackend> social(new SocialBackend());
    social->config_ = std::move(config);
    social->auth_ = std::move(auth);
    social->store_ = std::move(store);
    // Must come after the three members above, since it uses all of them. It needs no lock, as the
    // object is not shared yet.
    social->ReadFriendsFile();
    return social;
}

// Fills fileFriends_ and brings the stored accounts up to date. The list is rebuilt from the file
// at each start, so an entry taken out of the file ends that friendship although its account stays
// stored.
void SocialBackend::ReadFriendsFile() {
    const std::string path = config_.dataDir + "/social-friends.json";
    std::ifstream in(path);
    // A file that is not there is the ordinary case of having no such friends, so nothing is
    // logged.
    if (!in)
        return;
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns exceptions off; broken JSON then gives a discarded value, tested
    // next.
    nlohmann::json file = nlohmann::json::parse(text.str(), nullptr, false);
    if (file.is_discarded() || !file.is_object() || !file.contains("friends") ||
        !file["friends"].is_array()) {
        Log::Error("social-friends.json is not an object with a \"friends\" list; no friends from it");
        return;
    }
    size_t index = 0;
    for (const auto& entry : file["friends"]) {
        // Counted before any check, so a logged number is the entry's place in the file, starting
        // at 1, with skipped entries included.
        ++index;
        SocialAccount account;
        // The order matters: each member's presence and type are tested before get, which throws
        // on a value of another type.
        if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string() ||
            !entry.contains("name") || !entry["name"].is_string() ||
            !AllDigits(entry["id"].get<std::string>(), 20) ||
            !UsableName(Trim(entry["name"].get<std::string>()))) {
            Log::Error("social-friends.json: friend " + std::to_string(index) +
                       " needs an \"id\" of 1 to 20 digits and a \"name\"; skipped");
            continue;
        }
        account.id = entry["id"].get<std::string>();
        account.name = Trim(entry["name"].get<std::string>());
        account.firstName = entry.contains("first_name") && entry["first_name"].is_string()
                                ? entry["first_name"].get<std::string>()
                                : FirstWord(account.name);
        // Only an explicit false makes a friend who does not play; a missing value or one that is
        // not a boolean counts as true.
        account.plays =
            !entry.contains("plays") || !entry["plays"].is_boolean() || entry["plays"].get<bool>();
        if (!store_->UpsertAccount(account, kFriendsFileOrigin, auth_->Now())) {
            Log::Error("social-friends.json: friend " + std::to_string(index) +
                       " could not be stored; skipped");
            continue;
        }
        // An ID listed twice updates the account again but stays once in the list, at its first
        // place.
        if (std::find(fileFriends_.begin(), fileFriends_.end(), account.id) == fileFriends_.end())
            fileFriends_.push_back(account.id);
    }
}

// The caller holds mutex_. An empty answer means either no such account or a store that failed, so
// callers that must tell the two apart ask store_->Failed() right afterwards.
std::optional<SocialAccount> SocialBackend::FindAccount(const std::string& id) {
    auto found = store_->FindAccount(id);
    if (!found)
        return std::nullopt;
    return found->account;
}

std::vector<SocialAccount> SocialBackend::DeviceAccounts() {
    std::lock_guard lock(mutex_);
    return store_->AccountsOf(kDeviceOrigin);
}

std::optional<SocialAccount> SocialBackend::CreateDeviceAccount(const std::string& name, Status* status) {
    std::lock_guard lock(mutex_);
    // Fills *status when the caller gave one, and returns the nullopt that the method answers
    // with.
    auto refuse = [status](Status why) {
        if (status)
            *status = std::move(why);
        return std::nullopt;
    };
    SocialAccount account;
    account.name = Trim(name);
    // A blank name is let through on purpose. It stays empty here, and the insert gets the account
    // by pointer so that it can fill in a name.
    if (!account.name.empty() && !UsableName(account.name))
        return refuse(
            Status::Error("An account name must have 1 to 40 characters and no control characters."));
    if (!account.name.empty())
        account.firstName = FirstWord(account.name);
    std::string digits = SecureRandomString(14, "0123456789");
    if (digits.empty())
        return refuse(Status::Error("The account could not be created."));
    // Gives 15 digits starting with 1. CreateAccount starts its own IDs with 2, so the two kinds
    // of generated account IDs can't meet.
    account.id = "1" + digits;
    // The ID is random, so an insert that fails is the store's fault: the same ask may work later.
    if (!store_->InsertAccount(&account, kDeviceOrigin, auth_->Now()))
        return refuse(Status::Unavailable(kStoreUnavailable));
    return account;
}

std::optional<SocialAccount> SocialBackend::CreateAccount(const SocialAccount& account, std::string* error) {
    std::lock_guard lock(mutex_);
    SocialAccount stored = account;
    stored.name = Trim(stored.name);
    // An ID given by the caller is kept. If no random digits come back, the ID stays empty and the
    // digit check below refuses it.
    if (stored.id.empty()) {
        std::string digits = SecureRandomString(14, "0123456789");
        stored.id = digits.empty() ? "" : "2" + digits;
    }
    if (!AllDigits(stored.id, 20) || !UsableName(stored.name)) {
        if (error)
            *error = "An account needs an ID of 1 to 20 digits and a name of 1 to 40 characters.";
        return std::nullopt;
    }
    if (stored.firstName.empty())
        stored.firstName = FirstWord(stored.name);
    if (!store_->InsertAccount(&stored, kElsewhereOrigin, auth_->Now())) {
        if (error)
            *error = "The account could not be created.";
        return std::nullopt;
    }
    return stored;
}

// Makes the two friends at once, without either having asked; RequestFriendship is the way that
// waits for both sides.
Status SocialBackend::AddFriendship(const std::string& a, const std::string& b) {
    std::lock_guard lock(mutex_);
    if (a == b || !FindAccount(a) || !FindAccount(b))
        return Status::Error("A friendship needs two different accounts.");
    if (!store_->AddFriendship(a, b))
        return Status::Error("The friendship could not be stored.");
    return Status::Ok();
}

// Joins two sources: the friends file, which links each of its entries with each device account in
// both directions, and the stored friendships. With device accounts D1 and D2 and a file entry F,
// D1 gets F, and F gets D1 and D2. The caller holds mutex_.
std::optional<std::vector<SocialAccount>> SocialBackend::Friends(const std::string& id) {
    std::vector<std::string> ids;
    auto self = store_->FindAccount(id);
    if (store_->Failed())
        return std::nullopt;
    if (self && self->origin == kDeviceOrigin)
        ids = fileFriends_;
    if (std::find(fileFriends_.begin(), fileFriends_.end(), id) != fileFriends_.end()) {
        for (const auto& device : store_->AccountsOf(kDeviceOrigin))
            ids.push_back(device.id);
        if (store_->Failed())
            return std::nullopt;
    }
    for (auto& friendId : store_->FriendIds(id))
        ids.push_back(std::move(friendId));
    if (store_->Failed())
        return std::nullopt;

    // Keeps the first place of each ID: F1, F2 from the file and F2, F3 from the store become F1,
    // F2, F3. Starting the set with the account's own ID keeps it out of its own list.
    std::vector<std::string> unique;
    std::set<std::string> seen{id};
    for (const auto& friendId : ids)
        if (seen.insert(friendId).second)
            unique.push_back(friendId);
    // An empty list is a good answer, which callers keep apart from the nullopt of a failed store.
    if (unique.empty())
        return std::vector<SocialAccount>{};
    std::vector<SocialAccount> friends = store_->FindAccounts(unique);
    if (store_->Failed())
        return std::nullopt;
    return friends;
}

// The ID alone is enough here. LoginWithKey first finds the ID through a key and then ends in this
// method.
SocialLogin SocialBackend::Login(const std::string& accountId, const std::vector<std::string>& permissions) {
    std::lock_guard lock(mutex_);
    SocialLogin login;
    auto account = FindAccount(accountId);
    if (!account) {
        login.status =
            store_->Failed() ? Status::Unavailable(kStoreUnavailable) : Status::Error("No such account.");
        return login;
    }
    // The address of the picture itself; a reader asks for its size with a query of its own.
    std::string picture = config_.graphHost + account->id + "/picture";
    login.accessToken = auth_->IssueAccessToken(account->id, account->name, picture, kTokenLifetime);
    login.userId = account->id;
    login.expiresAt = auth_->Now() + kTokenLifetime;
    // Handed back just as they were asked for; the token is issued without them.
    login.permissions = permissions;
    return login;
}

// The plain key exists only in the answer, since the store gets its hash. A lost key therefore
// can't be read back, only replaced by a new one.
std::string SocialBackend::IssueLoginKey(const std::string& accountId) {
    std::lock_guard lock(mutex_);
    if (!FindAccount(accountId))
        return {};
    // 43 characters out of 62 allow about 256 bits, as much as the SHA-256 hash that stands for
    // the key.
    std::string key =
        SecureRandomString(43, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    if (key.empty() || !store_->InsertLoginKey(HashKey(key), accountId, auth_->Now()))
        return {};
    Log::Redact(key);
    return key;
}

SocialLogin SocialBackend::LoginWithKey(const std::string& loginKey,
                                        const std::vector<std::string>& permissions) {
    std::optional<std::string> accountId;
    bool failed = false;
    if (!loginKey.empty()) {
        // The lock covers just this block because Login takes the same mutex and would otherwise
        // block forever. Failed() is read inside it, so that it speaks of this lookup and not of
        // another thread's.
        std::lock_guard lock(mutex_);
        accountId = store_->LoginKeyAccount(HashKey(loginKey));
        failed = !accountId && store_->Failed();
    }
    if (!accountId) {
        SocialLogin login;
        login.status =
            failed ? Status::Unavailable(kStoreUnavailable) : Status::Error("The login key is not valid.");
        return login;
    }
    Log::Redact(loginKey);
    return Login(*accountId, permissions);
}

Status SocialBackend::RequestFriendship(const std::string& accessToken, const std::string& to,
                                        bool* friends) {
    SocialLogin login = CheckToken(accessToken);
    if (!login.status.ok)
        return Status::Error("Invalid OAuth access token.");
    std::lock_guard lock(mutex_);
    if (to == login.userId)
        return Status::Error("A friendship needs two different accounts.");
    // The same empty answer has two causes: a failed store is reported as unavailable, so the
    // caller may try again, while an unknown ID is a plain refusal.
    if (!FindAccount(to))
        return store_->Failed() ? Status::Unavailable(kStoreUnavailable)
                                : Status::Error("A friendship needs two different accounts.");
    // Three outcomes: no value when the store could not do it, false while the other side has not
    // asked, true once both have.
    std::optional<bool> both = store_->RequestFriendship(login.userId, to, auth_->Now());
    if (!both)
        return Status::Unavailable("The friend request could not be stored.");
    if (friends)
        *friends = *both;
    return Status::Ok();
}

// Works from the token alone, without lock or store, so a good result does not prove that the
// account still exists. Callers that need the account look it up themselves.
SocialLogin SocialBackend::CheckToken(const std::string& accessToken) {
    SocialLogin login;
    TokenCheck check = auth_->Social().Verify(accessToken, auth_->Config().facebookAppId, auth_->Now());
    if (!check.status.ok) {
        login.status = check.status;
        return login;
    }
    login.accessToken = accessToken;
    login.userId = check.claims.subject;
    login.expiresAt = check.claims.expiresAt;
    return login;
}

GraphResponse SocialBackend::Graph(const std::string& pathAndQuery, const std::string& accessToken) {
    size_t mark = pathAndQuery.find('?');
    std::string path = pathAndQuery.substr(0, mark);
    auto query = ParseQuery(mark == std::string::npos ? "" : pathAndQuery.substr(mark + 1));
    // Makes "/me" and "me" the same path.
    while (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    std::vector<std::string> segments = Split(path, '/');
    if (segments.empty() || segments.size() > 2)
        return GraphError(400, 2500, "OAuthException", "Unknown path components: /" + path);

    // Handled before the token check, because a picture is served without one. The word "me" has
    // no meaning yet at this point and is looked up like any other ID.
    if (segments.size() == 2 && segments[1] == "picture") {
        auto width = IntParameter(query, "width", 1, 1024, 50);
        // A width given alone also sets the height: width=200 gives 200 x 200. The 50 for a
        // malformed width is never used, since the next test refuses the call.
        auto height = IntParameter(query, "height", 1, 1024, query.count("width") ? width.value_or(50) : 50);
        if (!width || !height)
            return GraphError(400, 100, "OAuthException", "(#100) width and height must be 1 to 1024");
        std::lock_guard lock(mutex_);
        if (!FindAccount(segments[0]))
            return GraphError(404, 803, "OAuthException",
                              "(#803) Some of the aliases you requested do not exist");
        std::string png = PaintPortrait(segments[0], *width, *height, config_.portraitsDir);
        if (png.empty())
            return GraphError(500, 1, "OAuthException", "The picture could not be made.");
        return {200, "image/png", std::move(png)};
    }

    SocialLogin login = CheckToken(accessToken);
    if (!login.status.ok)
        return BadToken();
    // From here on "me" and the user's own ID lead to the same account.
    std::string subject = segments[0] == "me" ? login.userId : segments[0];
    std::vector<std::string> fields = Split(query.count("fields") ? query["fields"] : "id,name", ',');
    // Fields are checked before the store is asked, so the last branch of describe can only mean
    // last_name.
    for (const auto& field : fields)
        if (field != "id" && field != "name" && field != "first_name" && field != "last_name")
            return GraphError(400, 100, "OAuthException",
                              "(#100) Tried accessing nonexisting field (" + field + ")");
    // Members appear in the order the fields were asked for. The last name is everything after the
    // first space: "Anna Maria Berg" gives "Maria Berg", and a name of one word gives an empty
    // text.
    auto describe = [&fields](const SocialAccount& account) {
        OrderedJson entry = OrderedJson::object();
        for (const auto& field : fields) {
            if (field == "id")
                entry["id"] = account.id;
            else if (field == "name")
                entry["name"] = account.name;
            else if (field == "first_name")
                entry["first_name"] = account.firstName;
            else
                entry["last_name"] = account.name.find(' ') == std::string::npos
                                         ? ""
                                         : account.name.substr(account.name.find(' ') + 1);
        }
        return entry;
    };

    std::lock_guard lock(mutex_);
    auto account = FindAccount(subject);
    if (!account && store_->Failed())
        return StoreUnavailable();
    if (!account)
        return GraphError(404, 803, "OAuthException",
                          "(#803) Some of the aliases you requested do not exist");
    if (segments.size() == 1)
        return {200, "application/json", describe(*account).dump()};
    if (segments[1] != "friends" && segments[1] != "apprequests")
        return GraphError(400, 2500, "OAuthException", "Unknown path components: /" + segments[1]);
    // With a good token the plain fields of any account can be read, but these two lists only by
    // the account they belong to.
    if (subject != login.userId)
        return GraphError(403, 200, "OAuthException",
                          "(#200) Only the user's own " + segments[1] + " can be read");
    if (segments[1] == "apprequests")
        return AppRequestsOf(subject);

    auto limit = IntParameter(query, "limit", 1, kMaxLimit, kDefaultLimit);
    if (!limit)
        return GraphError(400, 100, "OAuthException", "(#100) limit must be 1 to 5000");
    size_t start = 0;
    if (query.count("after") || query.count("before")) {
        bool after = query.count("after") > 0;
        auto cursor = FromCursor(after ? query["after"] : query["before"]);
        if (!cursor)
            return GraphError(400, 100, "OAuthException", "(#100) The cursor is not valid");
        // With limit 25, after=24 starts at 25, and before=50 starts at 50 - 25 = 25. The
        // comparison stops the unsigned subtraction from wrapping, so before=10 starts at 0. When
        // both cursors are given, "after" wins.
        start = after ? *cursor + 1 : (*cursor > static_cast<size_t>(*limit) ? *cursor - *limit : 0);
    }
    auto friends = Friends(account->id);
    if (!friends)
        return StoreUnavailable();
    // Friends who don't play are dropped before the page is cut, so cursors and total_count speak
    // of players only.
    std::vector<SocialAccount> players;
    for (auto& f : *friends)
        if (f.plays)
            players.push_back(std::move(f));
    // A cursor beyond the end of the list gives an empty page instead of an index out of range.
    start = std::min(start, players.size());
    size_t end = std::min(players.size(), start + static_cast<size_t>(*limit));

    OrderedJson body;
    body["data"] = OrderedJson::array();
    for (size_t i = start; i < end; ++i)
        body["data"].push_back(describe(players[i]));
    OrderedJson paging = OrderedJson::object();
    // An empty page has no first or last entry to point at, and end - 1 would wrap round when end
    // is 0.
    if (end > start)
        paging["cursors"] = {{"before", Cursor(start)}, {"after", Cursor(end - 1)}};
    // Repeats the caller's fields and limit, so that the next page has the same shape. The token
    // is not part of the address; the reader has to send it again.
    std::string base = config_.graphHost + segments[0] +
                       "/friends?fields=" + Quote(query.count("fields") ? query["fields"] : "id,name") +
                       "&limit=" + std::to_string(*limit);
    // With 60 players and limit 25, the first page ends at 25 and its next link carries the cursor
    // for 24, which starts the second page at 25.
    if (end < players.size())
        paging["next"] = base + "&after=" + Cursor(end - 1);
    if (start > 0)
        paging["previous"] = base + "&before=" + Cursor(start);
    body["paging"] = paging;
    body["summary"] = {{"total_count", players.size()}};
    return {200, "application/json", body.dump()};
}

// Graph calls this with mutex_ held and has already made sure that the recipient is the token's
// user.
GraphResponse SocialBackend::AppRequestsOf(const std::string& recipient) {
    std::vector<StoredAppRequest> requests = store_->AppRequestsTo(recipient);
    if (store_->Failed())
        return StoreUnavailable();
    auto to = FindAccount(recipient);
    OrderedJson body;
    body["data"] = OrderedJson::array();
    for (const auto& request : requests) {
        auto from = FindAccount(request.sender);
        OrderedJson entry;
        entry["id"] = request.id;
        // A sender whose account is not found still has the request listed, with an empty name.
        entry["from"] = {{"id", request.sender}, {"name", from ? from->name : ""}};
        entry["to"] = {{"id", recipient}, {"name", to ? to->name : ""}};
        entry["message"] = request.message;
        entry["data"] = request.data;
        entry["created_time"] = GraphTime(request.createdAt);
        body["data"].push_back(std::move(entry));
    }
    return {200, "application/json", body.dump()};
}

std::vector<SocialAccount> SocialBackend::RequestCandidates(const std::string& accessToken,
                                                            const std::string& filter, Status* status) {
    SocialLogin login = CheckToken(accessToken);
    if (!login.status.ok || (filter != "" && filter != "app_users" && filter != "app_non_users")) {
        if (status)
            *status = login.status.ok ? Status::Error("Unknown recipient filter \"" + filter + "\".")
                                      : Status::Error("Invalid OAuth access token.");
        return {};
    }
    std::lock_guard lock(mutex_);
    auto friends = Friends(login.userId);
    if (!friends) {
        if (status)
            *status = Status::Unavailable(kStoreUnavailable);
        return {};
    }
    std::vector<SocialAccount> candidates;
    // The comparison serves both filters: "app_users" keeps those whose plays is true,
    // "app_non_users" those whose plays is false.
    for (auto& f : *friends)
        if (filter.empty() || f.plays == (filter == "app_users"))
            candidates.push_back(std::move(f));
    if (status)
        *status = Status::Ok();
    return candidates;
}

// All or nothing: a single recipient who is not a friend refuses the whole request before anything
// is stored. The recipients are filled into the result only on success.
AppRequestResult SocialBackend::SendAppRequest(const std::string& accessToken, const AppRequest& request) {
    AppRequestResult result;
    SocialLogin login = CheckToken(accessToken);
    if (!login.status.ok) {
        result.status = Status::Error("Invalid OAuth access token.");
        return result;
    }
    if (request.to.empty() || request.message.empty()) {
        result.status = Status::Error("An app request needs a message and at least one recipient.");
        return result;
    }
    std::lock_guard lock(mutex_);
    auto known = Friends(login.userId);
    if (!known) {
        result.status = Status::Unavailable(kStoreUnavailable);
        return result;
    }
    std::set<std::string> friends;
    for (const auto& f : *known)
        friends.insert(f.id);
    for (const auto& id : request.to)
        if (!friends.count(id)) {
            result.status = Status::Error("Recipient " + id + " is not a friend.");
            return result;
        }
    std::string digits = SecureRandomString(15, "0123456789");
    result.requestId = "3" + digits;
    // The digits are tested, not the ID, because the ID already holds its leading "3" and is never
    // empty. The ID is cleared on failure, so that a refused request does not carry one.
    if (digits.empty() ||
        !store_->InsertAppRequest({result.requestId, login.userId, request.to, request.message, request.title,
                                   request.data, auth_->Now()})) {
        result.status = Status::Error("The app request could not be stored.");
        result.requestId.clear();
        return result;
    }
    result.to = request.to;
    return result;
}

}  // namespace bv::backend
