/*
 * Builds each service when it is first asked for and keeps it until the hub is destroyed. Except
 * for ads and time, an accessor picks a network adapter when the constructor made a server_, and
 * otherwise an embedded service over a store in the data folder. Embedded stores open through
 * OpenRecovering, databases through RecoverDatabase: both try the file as it is, then a fresh one
 * with the bad file moved away, then a store for this run. Auth, Identity and Social share one
 * AuthBackend when embedded, so the destructor releases members in a fixed order. Nothing here
 * takes a lock, so the calls belong on one thread.
 */
#include "services/hub/ServiceHub.h"

#include <stdlib.h>

#include <cstdlib>
#include <functional>
#include <system_error>
#include <vector>

#include "backend/auth/AuthBackend.h"
#include "backend/database/DatabaseRegistry.h"
#include "backend/identity/IdentityBackend.h"
#include "backend/push/PushBackend.h"
#include "backend/social/SocialBackend.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Resources.h"
#include "engine/Settings.h"
#include "engine/StorageHealth.h"
#include "services/ads/HouseAdsService.h"
#include "services/auth/InProcessAuthService.h"
#include "services/auth/NetworkAuthService.h"
#include "services/common/AccountBook.h"
#include "services/database/DatabaseProvider.h"
#include "services/database/InProcessDatabaseService.h"
#include "services/database/NetworkDatabaseService.h"
#include "services/identity/InProcessIdentityService.h"
#include "services/identity/NetworkIdentityService.h"
#include "services/matchmaking/InProcessMatchmakingService.h"
#include "services/matchmaking/NetworkMatchmakingService.h"
#include "services/net/ServerConnection.h"
#include "services/push/InProcessPushService.h"
#include "services/push/ServerPushRelay.h"
#include "services/social/InProcessSocialService.h"
#include "services/social/NetworkSocialService.h"
#include "services/time/SntpClient.h"

namespace bv::services {
namespace {

// Holds the one hub in a function-local static, built at the first call. The pointer is null
// before Current() and again after Close(), and the reference lets both of them replace it.
std::unique_ptr<ServiceHub>& Hub() {
    static std::unique_ptr<ServiceHub> hub;
    return hub;
}

namespace fs = std::filesystem;

// This device's own sign-in files in the data folder.
constexpr const char* kAuthSessionFile = "auth-session";
constexpr const char* kIdentityGrantFile = "identity-grant";
constexpr const char* kSocialTokenFile = "social-token";
// Unlike the session, grant and token files above, this one is used both with a server and
// embedded: both branches of Push() pass it on.
constexpr const char* kPushDeviceFile = "push-id";
// With a server: the kept session, and the providers' accounts of this device (AccountBook).
constexpr const char* kServerSessionFile = "server-session";
constexpr const char* kIdentityBookFile = "identity-accounts";
constexpr const char* kSocialBookFile = "social-accounts";

// Faults of the system rather than of the file (another process holds it, no permission, a
// read-only folder, a full disk, an I/O error): the file may be sound, so it is left where it is.
bool HeldOrRefused(const std::string& error) {
    // A case-sensitive search for any of these pieces in the error text. "attempt to write a
    // readonly database" contains "readonly" and gives true, so the file stays; "file is not a
    // database" contains none of them and gives false, so the file may be moved aside.
    for (const char* sign : {"locked", "busy", "readonly", "read-only", "unable to open", "cannot open",
                             "cannot create", "cannot write", "Permission denied", "disk is full",
                             "No space left", "disk I/O error", "Input/output error", "Disk quota"}) {
        if (error.find(sign) != std::string::npos)
            return true;
    }
    return false;
}

// Moves the named files of `dir` that exist, with SQLite's "-wal" and "-shm" companions (a fresh
// file must not replay an old journal), out of the way. False when one could not be moved.
bool KeepFilesAside(const fs::path& dir, const std::vector<std::string>& files, std::string& kept) {
    // One failed move does not end the loop: the remaining files are still moved and named in
    // `kept`, so `kept` can be filled even when the result is false.
    bool ok = true;
    for (const auto& name : files) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            fs::path path = dir / (name + suffix);
            std::error_code ec;
            // A missing file is skipped without counting as a failure, and so is one whose state
            // cannot be read. Key files therefore pass through the journal suffixes unharmed.
            if (!fs::exists(path, ec))
                continue;
            fs::path aside = Paths::KeepAside(path);
            if (aside.empty()) {
                ok = false;
            } else {
                kept += (kept.empty() ? "" : ", ") + aside.string();
            }
        }
    }
    return ok;
}

// Opens a backend whose store is `files` in the data folder: as it is; else, for a bad file, with
// those files kept aside and fresh ones made; else in the scratch folder for this run only.
template <class T>
std::shared_ptr<T> OpenRecovering(
    const std::string& what, const fs::path& dataDir, const std::vector<std::string>& files,
    const std::function<std::shared_ptr<T>(const std::string&, std::string*)>& open,
    const std::function<fs::path()>& scratch) {
    // `open` returns null on failure and puts the reason in its second argument. That text then
    // steers the recovery: which files are suspect, and whether they may be moved at all.
    std::string error;
    if (auto opened = open(dataDir.string(), &error))
        return opened;
    // The file the error names (a key file does), else the SQLite stores: other files stay.
    std::vector<std::string> suspects;
    // The full path is searched for, not the bare name, so an error about a damaged key file picks
    // that key and leaves the SQLite store beside it in place.
    for (const auto& name : files)
        if (error.find((dataDir / name).string()) != std::string::npos)
            suspects.push_back(name);
    // For the sign-in service's three files this fallback picks auth.sqlite alone; its two ".key"
    // files are moved only when the error names them.
    if (suspects.empty())
        for (const auto& name : files)
            if (fs::path(name).extension() == ".sqlite")
                suspects.push_back(name);
    std::string kept;
    // The order matters: HeldOrRefused is asked first, so a locked or unwritable store is never
    // moved. When a suspect cannot be moved, the second try is skipped as well, since it would
    // meet the same bad file.
    if (!HeldOrRefused(error) && KeepFilesAside(dataDir, suspects, kept)) {
        std::string again;
        if (auto opened = open(dataDir.string(), &again)) {
            Log::Error("The " + what + " could not be opened (" + error + "); kept " +
                       (kept.empty() ? std::string("nothing") : kept) + " and opened a fresh one");
            return opened;
        }
        // The second reason is added to the first, so the check for a held or refused store
        // further down also sees a fault that only the fresh store met, such as a full disk.
        error += "; a fresh one failed too: " + again;
    }
    std::string last;
    // Reached when the store was held, a file could not be moved, or the fresh store failed. An
    // empty folder path means none could be made, and then `open` is not tried.
    fs::path dir = scratch();
    std::shared_ptr<T> opened = dir.empty() ? nullptr : open(dir.string(), &last);
    if (!opened) {
        // Not even a scratch folder: the embedded services have nowhere to run.
        Log::Error("Could not open the " + what + ": " + error + (last.empty() ? "" : "; " + last));
        std::abort();
    }
    // Only system faults are reported to StorageHealth; a damaged file is just logged.
    if (HeldOrRefused(error))
        StorageHealth::ReportWriteFailed(what);
    Log::Error("The " + what + " could not be opened (" + error + ")" +
               (kept.empty() ? "" : "; kept " + kept) +
               "; it runs for this run only, nothing it stores is kept");
    return opened;
}

}  // namespace

// Makes the hub again after a Close(), so a reference kept from before that call must not be used
// any more.
ServiceHub& ServiceHub::Current() {
    if (!Hub())
        Hub() = std::make_unique<ServiceHub>(Paths::DataDir());
    return *Hub();
}

// Runs the hub's destructor and leaves the pointer null; with no hub open it does nothing.
void ServiceHub::Close() {
    Hub().reset();
}

// The hub is closed first, so its services are released before the files they were given are
// deleted or rewritten.
void ServiceHub::CloseAsNewDevice(const std::filesystem::path& dataDir) {
    Close();
    for (const char* file :
         {kAuthSessionFile, kServerSessionFile, kIdentityGrantFile, kSocialTokenFile, kPushDeviceFile}) {
        // The error code overload keeps a failed removal from throwing; a file that does not exist
        // is no error, and the loop goes on to the next one.
        std::error_code ec;
        fs::remove(dataDir / file, ec);
    }
    // The providers' accounts stay known to the phone; only which one is signed in goes.
    for (const char* file : {kIdentityBookFile, kSocialBookFile}) {
        std::string path = (dataDir / file).string();
        AccountBook book = AccountBook::Read(path);
        // With neither a current account nor a token there is nothing to clear, so the book is not
        // rewritten.
        if (book.current.empty() && book.token.empty())
            continue;
        book.current.clear();
        book.token.clear();
        book.Write(path);
    }
}

ServiceHub::ServiceHub(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {
    std::vector<std::string> addresses = Settings::ServerUrls.Get();
    if (!Settings::ServerUrl.Get().empty())
        addresses.insert(addresses.begin(), Settings::ServerUrl.Get());
    if (!addresses.empty()) {
        // The text for the log is built before the addresses are moved into the connection, as the
        // vector must not be relied on after that.
        std::string list;
        for (const auto& a : addresses)
            list += (list.empty() ? "" : ", ") + a;
        server_ = std::make_shared<ServerConnection>(std::move(addresses));
        Log::Info("Using brainvoy-server at " + list);
    }
}

// The order is written out because the members depend on each other. Matchmaking holds a callback
// into this hub's Database(), so it goes before the database clients and providers; the identity
// and social backends were given authBackend_, so it goes after their services. Each reset of a
// shared pointer drops only the hub's share.
ServiceHub::~ServiceHub() {
    // Clients before the backends they call.
    time_.reset();
    ads_.reset();
    push_.reset();
    social_.reset();
    matchmaking_.reset();
    identity_.reset();
    auth_.reset();
    networkClients_.clear();
    server_.reset();
    memoryClients_.clear();
    memoryDatabaseProvider_.reset();
    databaseProvider_.reset();
    authBackend_.reset();
    databases_.reset();
    memoryDatabases_.reset();
    // Last, because backends opened in the scratch folder keep their files there until the resets
    // above release them.
    if (!scratchDir_.empty()) {
        std::error_code ec;
        fs::remove_all(scratchDir_, ec);
    }
}

// All backends that fall back share this one folder. A failed attempt leaves scratchDir_ empty, so
// the next call tries again.
const fs::path& ServiceHub::ScratchDir() {
    if (scratchDir_.empty()) {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "brainvoy-run-XXXXXX").string();
        // mkdtemp replaces the X characters in place, hence the writable string, and makes the
        // folder. Without the test of `ec`, a failed lookup of the temporary folder would leave a
        // relative path and put the scratch folder in the working directory.
        if (!ec && ::mkdtemp(pattern.data()))
            scratchDir_ = pattern;
    }
    return scratchDir_;
}

// Opened once and handed to Auth(), Identity() and Social() alike, so the three work on one
// sign-in store, whether that is the data folder's or the scratch one.
std::shared_ptr<backend::AuthBackend> ServiceHub::AuthBackend() {
    if (!authBackend_) {
        authBackend_ = OpenRecovering<backend::AuthBackend>(
            "sign-in service", dataDir_,
            {"auth.sqlite", std::string(backend::kIdentityIssuer) + ".key",
             std::string(backend::kSocialIssuer) + ".key"},
            [](const std::string& dir, std::string* error) {
                backend::AuthConfig config{
                    dir, Settings::OAuthWebClientId.Get(), Settings::SocialAppId.Get(), {}};
                return backend::AuthBackend::Open(config, error);
            },
            [this] { return ScratchDir(); });
    }
    return authBackend_;
}

// The second test is reached with auth_ still null only when there is no server. The two adapters
// keep their sessions in different files, so neither reads the other's.
AuthService& ServiceHub::Auth() {
    if (!auth_ && server_)
        auth_ = std::make_unique<NetworkAuthService>(server_, (dataDir_ / kServerSessionFile).string());
    if (!auth_)
        auth_ = std::make_unique<InProcessAuthService>(AuthBackend(), (dataDir_ / kAuthSessionFile).string());
    return *auth_;
}

std::shared_ptr<DatabaseService> ServiceHub::Database(const std::string& instanceName,
                                                      const std::string& url) {
    if (server_) {
        // operator[] adds a null entry for a new name; the error branch erases it again so that no
        // empty client stays in the map. The instance name alone is the key: a later call with the
        // same name and another URL gets the first client.
        auto& client = networkClients_[instanceName];
        if (!client) {
            std::string name = InProcessDatabaseProvider::DatabaseNameFromUrl(url);
            if (name.empty()) {
                Log::Error("Database URL \"" + url + "\" names no database");
                networkClients_.erase(instanceName);
                return nullptr;
            }
            client = std::make_shared<NetworkDatabaseService>(server_, name);
        }
        return client;
    }
    if (!databaseProvider_) {
        databases_ = std::make_shared<backend::DatabaseRegistry>(dataDir_.string());
        databaseProvider_ = std::make_unique<InProcessDatabaseProvider>(databases_);
    }
    // Looked up before the provider, so an instance that fell back to memory stays there for the
    // run. Otherwise a file that becomes readable later would give a second client with different
    // data.
    auto memory = memoryClients_.find(instanceName);
    if (memory != memoryClients_.end())
        return memory->second;
    if (auto client = databaseProvider_->GetInstance(instanceName, url))
        return client;
    // A URL that names no database is the configuration's fault (logged by the provider).
    std::string databaseName = InProcessDatabaseProvider::DatabaseNameFromUrl(url);
    if (databaseName.empty())
        return nullptr;
    return RecoverDatabase(instanceName, url, databaseName);
}

// Called only after the provider gave no client for a URL that does name a database. Instances are
// looked up by instanceName, the file and its fallback by databaseName.
std::shared_ptr<DatabaseService> ServiceHub::RecoverDatabase(const std::string& instanceName,
                                                             const std::string& url,
                                                             const std::string& databaseName) {
    std::string file = fs::path(databases_->FileFor(databaseName)).filename().string();
    // Once a database has fallen back, another instance name for it goes straight to memory,
    // without a second try at the file, a second move or a second log entry.
    if (!memoryDatabaseNames_.count(databaseName)) {
        std::string error;
        // Asked again for the reason; a fault that has passed opens the file after all.
        if (databases_->Instance(databaseName, &error))
            return databaseProvider_->GetInstance(instanceName, url);
        std::string kept;
        // As in OpenRecovering, a held or refused file is not touched; here the single database
        // file is the only suspect.
        if (!HeldOrRefused(error) && KeepFilesAside(dataDir_, {file}, kept)) {
            if (auto client = databaseProvider_->GetInstance(instanceName, url)) {
                Log::Error("Database " + file + " could not be opened (" + error + "); kept as " + kept +
                           " and opened a fresh one");
                return client;
            }
        }
        // Recorded before the memory client is made, so the decision holds for the rest of the
        // run.
        memoryDatabaseNames_.insert(databaseName);
        if (HeldOrRefused(error))
            StorageHealth::ReportWriteFailed(file);
        Log::Error("Database " + file + " could not be opened (" + error + ")" +
                   (kept.empty() ? "" : "; kept as " + kept) +
                   "; it runs in memory for this run, nothing written to it is kept");
    }
    // A separate registry and provider, so the instances in memory never mix with those that
    // databases_ opened from the data folder.
    if (!memoryDatabaseProvider_) {
        memoryDatabases_ = std::make_shared<backend::DatabaseRegistry>(std::string());
        memoryDatabaseProvider_ = std::make_unique<InProcessDatabaseProvider>(memoryDatabases_);
    }
    auto client = memoryDatabaseProvider_->GetInstance(instanceName, url);
    // Stored by instance name, where Database() finds it on the next call before it asks the
    // file-based provider.
    if (client)
        memoryClients_.emplace(instanceName, client);
    return client;
}

// The embedded branch opens the AuthBackend first, because the identity backend is opened with it;
// the lambda holds its own share, so the second and third tries use the same one.
IdentityService& ServiceHub::Identity() {
    if (!identity_ && server_)
        identity_ =
            std::make_unique<NetworkIdentityService>(server_, (dataDir_ / kIdentityBookFile).string());
    if (!identity_) {
        auto auth = AuthBackend();
        auto backend = OpenRecovering<backend::IdentityBackend>(
            "identity provider", dataDir_, {"identity.sqlite"},
            [auth](const std::string& dir, std::string* error) {
                backend::IdentityPhotos photos{IdentitySettings::PhotoHost.Get(),
                                               (Resources::Root() / "assets" / "DummyPics").string()};
                return backend::IdentityBackend::Open(dir, auth, error, photos);
            },
            [this] { return ScratchDir(); });
        identity_ =
            std::make_unique<InProcessIdentityService>(backend, (dataDir_ / kIdentityGrantFile).string());
    }
    return *identity_;
}

// The embedded service gets a function instead of a database, so building it opens no file. Each
// call of the function goes through Database(), and so reaches the same client as the game,
// including one that fell back to memory.
MatchmakingService& ServiceHub::Matchmaking() {
    if (!matchmaking_ && server_)
        matchmaking_ = std::make_unique<NetworkMatchmakingService>(server_);
    if (!matchmaking_) {
        matchmaking_ =
            std::make_unique<InProcessMatchmakingService>([this]() -> std::shared_ptr<backend::Database> {
                auto client = Database("game", Settings::GameDatabaseUrl.Get());
                // The cast gives null for a missing client as well as for one of another type, and
                // the function then returns no backend.
                auto* inProcess = dynamic_cast<InProcessDatabaseService*>(client.get());
                return inProcess ? inProcess->Backend() : nullptr;
            });
    }
    return *matchmaking_;
}

// Built like Identity(): the account book with a server, else a social backend opened with the
// shared AuthBackend and a token file.
SocialService& ServiceHub::Social() {
    if (!social_ && server_)
        social_ = std::make_unique<NetworkSocialService>(server_, (dataDir_ / kSocialBookFile).string());
    if (!social_) {
        auto auth = AuthBackend();
        auto backend = OpenRecovering<backend::SocialBackend>(
            "social network", dataDir_, {"social.sqlite"},
            [auth](const std::string& dir, std::string* error) {
                backend::SocialConfig config{dir, Settings::SocialGraphHost.Get(),
                                             (Resources::Root() / "assets" / "DummyPics").string()};
                return backend::SocialBackend::Open(config, auth, error);
            },
            [this] { return ScratchDir(); });
        social_ = std::make_unique<InProcessSocialService>(backend, (dataDir_ / kSocialTokenFile).string());
    }
    return *social_;
}

// Both branches build the same InProcessPushService with the same device file; only what stands
// behind it differs, a relay to the server or the local push store.
PushService& ServiceHub::Push() {
    if (!push_ && server_) {
        InProcessPushOptions options;
        options.deviceFile = (dataDir_ / kPushDeviceFile).string();
        push_ = std::make_unique<InProcessPushService>(std::make_shared<ServerPushRelay>(server_), options);
    }
    if (!push_) {
        auto backend = OpenRecovering<backend::PushBackend>(
            "push service", dataDir_, {"push.sqlite"},
            [](const std::string& dir, std::string* error) { return backend::PushBackend::Open(dir, error); },
            [this] { return ScratchDir(); });
        InProcessPushOptions options;
        options.deviceFile = (dataDir_ / kPushDeviceFile).string();
        push_ = std::make_unique<InProcessPushService>(backend, options);
    }
    return *push_;
}

// Has no server branch and opens no store, so it needs no recovery.
AdsService& ServiceHub::Ads() {
    if (!ads_)
        ads_ = std::make_unique<HouseAdsService>();
    return *ads_;
}

// Gives the object that SharedTime() owns; the reference is good only while the hub or another
// holder keeps it.
NetworkTimeService& ServiceHub::Time() {
    return *SharedTime();
}

// A caller's copy keeps the client alive after the destructor has reset time_.
std::shared_ptr<NetworkTimeService> ServiceHub::SharedTime() {
    if (!time_)
        time_ = std::make_shared<SntpClient>();
    return time_;
}

}  // namespace bv::services
