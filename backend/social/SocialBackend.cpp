#include "backend/social/SocialBackend.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "backend/common/Base64Url.h"
#include "backend/common/SecureRandom.h"
#include "backend/social/PortraitPainter.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr int64_t kTokenLifetime = 60 * 24 * 3600;
constexpr int kDefaultLimit = 25;
constexpr int kMaxLimit = 5000;
constexpr const char* kDevice = "device";
constexpr const char* kFriendsFile = "friends-file";
constexpr const char* kElsewhere = "elsewhere";

GraphResponse GraphError(int status, int code, const std::string& type, const std::string& message) {
    OrderedJson body;
    body["error"] = {{"message", message}, {"type", type}, {"code", code}};
    return {status, "application/json", body.dump()};
}

GraphResponse BadToken() {
    return GraphError(400, 190, "OAuthException", "Invalid OAuth access token.");
}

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

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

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
    if (!AllDigits(it->second, 6))
        return std::nullopt;
    int value = std::stoi(it->second);
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::string FirstWord(const std::string& name) {
    return name.substr(0, name.find(' '));
}

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

bool UsableName(const std::string& name) {
    if (name.empty() || name.size() > 40)
        return false;
    return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

std::string HashKey(const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr);
    return Base64UrlEncode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string Cursor(size_t index) {
    return Base64UrlEncode(std::to_string(index));
}

std::optional<size_t> FromCursor(const std::string& cursor) {
    auto text = Base64UrlDecode(cursor);
    if (!text || !AllDigits(*text, 9))
        return std::nullopt;
    return static_cast<size_t>(std::stoul(*text));
}

std::string Quote(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == ',') {
            out.push_back(static_cast<char>(c));
        } else {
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
    if (!auth) {
        if (error)
            *error = "The social network needs the auth service to sign its tokens.";
        return nullptr;
    }
    if (config.graphHost.empty() || config.graphHost.back() != '/')
        config.graphHost += '/';
    std::shared_ptr<SocialBackend> social(new SocialBackend());
    social->config_ = std::move(config);
    social->auth_ = std::move(auth);
    std::error_code ec;
    std::filesystem::create_directories(social->config_.dataDir, ec);
    if (!social->db_.Open(social->config_.dataDir + "/social.sqlite", "FULL", error) ||
        !social->db_.Exec(
            "CREATE TABLE IF NOT EXISTS accounts ("
            " seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
            " first_name TEXT NOT NULL, plays INTEGER NOT NULL, origin TEXT NOT NULL,"
            " created_at INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS friendships ("
            " seq INTEGER PRIMARY KEY AUTOINCREMENT, a TEXT NOT NULL, b TEXT NOT NULL, UNIQUE (a, b));"
            "CREATE TABLE IF NOT EXISTS login_keys ("
            " hash TEXT PRIMARY KEY, account_id TEXT NOT NULL, created_at INTEGER NOT NULL);"
            "CREATE TABLE IF NOT EXISTS friend_requests ("
            " sender TEXT NOT NULL, recipient TEXT NOT NULL, created_at INTEGER NOT NULL,"
            " PRIMARY KEY (sender, recipient));"
            "CREATE TABLE IF NOT EXISTS app_requests ("
            " id TEXT PRIMARY KEY, sender TEXT NOT NULL, recipients TEXT NOT NULL,"
            " message TEXT NOT NULL, title TEXT NOT NULL, data TEXT NOT NULL,"
            " created_at INTEGER NOT NULL);",
            error))
        return nullptr;
    social->ReadFriendsFile();
    return social;
}

void SocialBackend::ReadFriendsFile() {
    const std::string path = config_.dataDir + "/social-friends.json";
    std::ifstream in(path);
    if (!in)
        return;
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json file = nlohmann::json::parse(text.str(), nullptr, false);
    if (file.is_discarded() || !file.is_object() || !file.contains("friends") ||
        !file["friends"].is_array()) {
        Log::Error("social-friends.json is not an object with a \"friends\" list; no friends from it");
        return;
    }
    size_t index = 0;
    for (const auto& entry : file["friends"]) {
        ++index;
        SocialAccount account;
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
        account.plays =
            !entry.contains("plays") || !entry["plays"].is_boolean() || entry["plays"].get<bool>();
        if (!UpsertAccount(account, kFriendsFile)) {
            Log::Error("social-friends.json: friend " + std::to_string(index) +
                       " could not be stored; skipped");
            continue;
        }
        if (std::find(fileFriends_.begin(), fileFriends_.end(), account.id) == fileFriends_.end())
            fileFriends_.push_back(account.id);
    }
}

bool SocialBackend::UpsertAccount(const SocialAccount& account, const std::string& origin) {
    auto upsert = db_.Prepare(
        "INSERT INTO accounts (id, name, first_name, plays, origin, created_at) VALUES (?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (id) DO UPDATE SET name = excluded.name, first_name = excluded.first_name,"
        " plays = excluded.plays WHERE accounts.origin <> 'device'");
    return upsert.Valid() && upsert.Bind(1, account.id)
                                 .Bind(2, account.name)
                                 .Bind(3, account.firstName)
                                 .Bind(4, int64_t{account.plays ? 1 : 0})
                                 .Bind(5, origin)
                                 .Bind(6, auth_->Now())
                                 .Run();
}

std::optional<SocialAccount> SocialBackend::FindAccount(const std::string& id) {
    auto select = db_.Prepare("SELECT id, name, first_name, plays FROM accounts WHERE id = ?");
    if (!select.Valid() || !select.Bind(1, id).Step())
        return std::nullopt;
    return SocialAccount{select.ColumnText(0), select.ColumnText(1), select.ColumnText(2),
                         select.ColumnInt(3) != 0};
}

std::vector<SocialAccount> SocialBackend::DeviceAccounts() {
    std::lock_guard lock(mutex_);
    std::vector<SocialAccount> accounts;
    auto select =
        db_.Prepare("SELECT id, name, first_name, plays FROM accounts WHERE origin = ? ORDER BY seq");
    if (select.Valid())
        select.Bind(1, std::string_view(kDevice));
    while (select.Valid() && select.Step())
        accounts.push_back(
            {select.ColumnText(0), select.ColumnText(1), select.ColumnText(2), select.ColumnInt(3) != 0});
    return accounts;
}

std::optional<SocialAccount> SocialBackend::CreateDeviceAccount(const std::string& name, std::string* error) {
    std::lock_guard lock(mutex_);
    SocialAccount account;
    account.name = Trim(name);
    if (account.name.empty()) {
        std::set<std::string> taken;
        size_t count = 0;
        auto names = db_.Prepare("SELECT name FROM accounts WHERE origin = 'device'");
        while (names.Valid() && names.Step())
            taken.insert(names.ColumnText(0)), ++count;
        for (size_t n = count + 1;; ++n)
            if (account.name = "Player " + std::to_string(n); !taken.count(account.name))
                break;
    }
    if (!UsableName(account.name)) {
        if (error)
            *error = "An account name must have 1 to 40 characters and no control characters.";
        return std::nullopt;
    }
    account.firstName = FirstWord(account.name);
    std::string digits = SecureRandomString(14, "0123456789");
    account.id = "1" + digits;
    if (digits.empty() || FindAccount(account.id) || !UpsertAccount(account, kDevice)) {
        if (error)
            *error = "The account could not be created.";
        return std::nullopt;
    }
    return account;
}

std::optional<SocialAccount> SocialBackend::CreateAccount(const SocialAccount& account, std::string* error) {
    std::lock_guard lock(mutex_);
    SocialAccount stored = account;
    stored.name = Trim(stored.name);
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
    if (FindAccount(stored.id) || !UpsertAccount(stored, kElsewhere)) {
        if (error)
            *error = "The account could not be created.";
        return std::nullopt;
    }
    return stored;
}

Status SocialBackend::AddFriendship(const std::string& a, const std::string& b) {
    std::lock_guard lock(mutex_);
    if (a == b || !FindAccount(a) || !FindAccount(b))
        return Status::Error("A friendship needs two different accounts.");
    auto insert = db_.Prepare("INSERT OR IGNORE INTO friendships (a, b) VALUES (?, ?), (?, ?)");
    if (!insert.Valid() || !insert.Bind(1, a).Bind(2, b).Bind(3, b).Bind(4, a).Run())
        return Status::Error("The friendship could not be stored.");
    return Status::Ok();
}

std::vector<SocialAccount> SocialBackend::Friends(const std::string& id) {
    std::vector<std::string> ids;
    auto origin = db_.Prepare("SELECT origin FROM accounts WHERE id = ?");
    bool onDevice = origin.Valid() && origin.Bind(1, id).Step() && origin.ColumnText(0) == kDevice;
    if (onDevice)
        ids = fileFriends_;
    if (std::find(fileFriends_.begin(), fileFriends_.end(), id) != fileFriends_.end()) {
        auto device = db_.Prepare("SELECT id FROM accounts WHERE origin = 'device' ORDER BY seq");
        while (device.Valid() && device.Step())
            ids.push_back(device.ColumnText(0));
    }
    auto linked = db_.Prepare("SELECT b FROM friendships WHERE a = ? ORDER BY seq");
    if (linked.Valid())
        linked.Bind(1, id);
    while (linked.Valid() && linked.Step())
        ids.push_back(linked.ColumnText(0));

    std::vector<SocialAccount> friends;
    std::set<std::string> seen{id};
    for (const auto& friendId : ids)
        if (seen.insert(friendId).second)
            if (auto account = FindAccount(friendId))
                friends.push_back(*account);
    return friends;
}

SocialLogin SocialBackend::Login(const std::string& accountId, const std::vector<std::string>& permissions) {
    std::lock_guard lock(mutex_);
    SocialLogin login;
    auto account = FindAccount(accountId);
    if (!account) {
        login.status = Status::Error("No such account.");
        return login;
    }
    // The address of the picture itself; a reader asks for its size with a query of its own.
    std::string picture = config_.graphHost + account->id + "/picture";
    login.accessToken = auth_->IssueAccessToken(account->id, account->name, picture, kTokenLifetime);
    login.userId = account->id;
    login.expiresAt = auth_->Now() + kTokenLifetime;
    login.permissions = permissions;
    return login;
}

std::string SocialBackend::IssueLoginKey(const std::string& accountId) {
    std::lock_guard lock(mutex_);
    if (!FindAccount(accountId))
        return {};
    std::string key =
        SecureRandomString(43, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    auto insert = db_.Prepare("INSERT INTO login_keys (hash, account_id, created_at) VALUES (?, ?, ?)");
    if (key.empty() || !insert.Valid() ||
        !insert.Bind(1, HashKey(key)).Bind(2, accountId).Bind(3, auth_->Now()).Run())
        return {};
    Log::Redact(key);
    return key;
}

SocialLogin SocialBackend::LoginWithKey(const std::string& loginKey,
                                        const std::vector<std::string>& permissions) {
    std::string accountId;
    {
        std::lock_guard lock(mutex_);
        auto select = db_.Prepare("SELECT account_id FROM login_keys WHERE hash = ?");
        if (!loginKey.empty() && select.Valid() && select.Bind(1, HashKey(loginKey)).Step())
            accountId = select.ColumnText(0);
    }
    if (accountId.empty()) {
        SocialLogin login;
        login.status = Status::Error("The login key is not valid.");
        return login;
    }
    Log::Redact(loginKey);
    return Login(accountId, permissions);
}

Status SocialBackend::RequestFriendship(const std::string& accessToken, const std::string& to,
                                        bool* friends) {
    SocialLogin login = CheckToken(accessToken);
    if (!login.status.ok)
        return Status::Error("Invalid OAuth access token.");
    std::lock_guard lock(mutex_);
    if (to == login.userId || !FindAccount(to))
        return Status::Error("A friendship needs two different accounts.");
    auto ask =
        db_.Prepare("INSERT OR IGNORE INTO friend_requests (sender, recipient, created_at) VALUES (?, ?, ?)");
    auto answered = db_.Prepare("SELECT 1 FROM friend_requests WHERE sender = ? AND recipient = ?");
    if (!ask.Valid() || !ask.Bind(1, login.userId).Bind(2, to).Bind(3, auth_->Now()).Run() ||
        !answered.Valid())
        return Status::Error("The friend request could not be stored.");
    bool both = answered.Bind(1, to).Bind(2, login.userId).Step();
    if (both) {
        auto insert = db_.Prepare("INSERT OR IGNORE INTO friendships (a, b) VALUES (?, ?), (?, ?)");
        if (!insert.Valid() ||
            !insert.Bind(1, login.userId).Bind(2, to).Bind(3, to).Bind(4, login.userId).Run())
            return Status::Error("The friendship could not be stored.");
    }
    if (friends)
        *friends = both;
    return Status::Ok();
}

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
    while (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    std::vector<std::string> segments = Split(path, '/');
    if (segments.empty() || segments.size() > 2)
        return GraphError(400, 2500, "OAuthException", "Unknown path components: /" + path);

    if (segments.size() == 2 && segments[1] == "picture") {
        auto width = IntParameter(query, "width", 1, 1024, 50);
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
    std::string subject = segments[0] == "me" ? login.userId : segments[0];
    std::vector<std::string> fields = Split(query.count("fields") ? query["fields"] : "id,name", ',');
    for (const auto& field : fields)
        if (field != "id" && field != "name" && field != "first_name" && field != "last_name")
            return GraphError(400, 100, "OAuthException",
                              "(#100) Tried accessing nonexisting field (" + field + ")");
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
    if (!account)
        return GraphError(404, 803, "OAuthException",
                          "(#803) Some of the aliases you requested do not exist");
    if (segments.size() == 1)
        return {200, "application/json", describe(*account).dump()};
    if (segments[1] != "friends")
        return GraphError(400, 2500, "OAuthException", "Unknown path components: /" + segments[1]);
    if (subject != login.userId)
        return GraphError(403, 200, "OAuthException", "(#200) Only the user's own friends can be read");

    auto limit = IntParameter(query, "limit", 1, kMaxLimit, kDefaultLimit);
    if (!limit)
        return GraphError(400, 100, "OAuthException", "(#100) limit must be 1 to 5000");
    size_t start = 0;
    if (query.count("after") || query.count("before")) {
        bool after = query.count("after") > 0;
        auto cursor = FromCursor(after ? query["after"] : query["before"]);
        if (!cursor)
            return GraphError(400, 100, "OAuthException", "(#100) The cursor is not valid");
        start = after ? *cursor + 1 : (*cursor > static_cast<size_t>(*limit) ? *cursor - *limit : 0);
    }
    std::vector<SocialAccount> players;
    for (auto& f : Friends(account->id))
        if (f.plays)
            players.push_back(std::move(f));
    start = std::min(start, players.size());
    size_t end = std::min(players.size(), start + static_cast<size_t>(*limit));

    OrderedJson body;
    body["data"] = OrderedJson::array();
    for (size_t i = start; i < end; ++i)
        body["data"].push_back(describe(players[i]));
    OrderedJson paging = OrderedJson::object();
    if (end > start)
        paging["cursors"] = {{"before", Cursor(start)}, {"after", Cursor(end - 1)}};
    std::string base = config_.graphHost + segments[0] +
                       "/friends?fields=" + Quote(query.count("fields") ? query["fields"] : "id,name") +
                       "&limit=" + std::to_string(*limit);
    if (end < players.size())
        paging["next"] = base + "&after=" + Cursor(end - 1);
    if (start > 0)
        paging["previous"] = base + "&before=" + Cursor(start);
    body["paging"] = paging;
    body["summary"] = {{"total_count", players.size()}};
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
    std::vector<SocialAccount> candidates;
    for (auto& f : Friends(login.userId))
        if (filter.empty() || f.plays == (filter == "app_users"))
            candidates.push_back(std::move(f));
    if (status)
        *status = Status::Ok();
    return candidates;
}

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
    std::set<std::string> friends;
    for (const auto& f : Friends(login.userId))
        friends.insert(f.id);
    for (const auto& id : request.to)
        if (!friends.count(id)) {
            result.status = Status::Error("Recipient " + id + " is not a friend.");
            return result;
        }
    std::string digits = SecureRandomString(15, "0123456789");
    result.requestId = "3" + digits;
    auto insert = db_.Prepare(
        "INSERT INTO app_requests (id, sender, recipients, message, title, data, created_at) VALUES (?, ?, "
        "?, ?, ?, ?, ?)");
    if (digits.empty() || !insert.Valid() ||
        !insert.Bind(1, result.requestId)
             .Bind(2, login.userId)
             .Bind(3, nlohmann::json(request.to).dump())
             .Bind(4, request.message)
             .Bind(5, request.title)
             .Bind(6, request.data)
             .Bind(7, auth_->Now())
             .Run()) {
        result.status = Status::Error("The app request could not be stored.");
        result.requestId.clear();
        return result;
    }
    result.to = request.to;
    return result;
}

}  // namespace bv::backend
