#pragma once
// The hosted services the game talks to, one of each for the whole run. Without a server
// address they are the embedded backend in the data folder (every single-device feature works
// with no network); each service is opened on first use. Main thread only; every result and
// event of the services arrives on the main thread.
//
// Bad files never stop the game: when a backend's store in the data folder cannot be opened
// (a corrupt SQLite file, a damaged key file), the bad file (the one the error names, else the
// backend's SQLite files, with their journal companions) is moved aside as
// "<file>.corrupt-<unix seconds>" (never deleted) and a fresh store is opened, with an error
// logged. When that fails too, or when the store is held or refused by the system (locked,
// read-only, no permission; the file is then left as it is), the service runs for this run only:
// a database instance in memory, the other backends in a scratch folder that is removed when the
// hub closes. Only when even the scratch folder cannot be made does the game stop.
//
// With the setting server.url ("http://host:port") or server.urls (several servers on one data
// set, see ServerConnection), auth, the database instances, matchmaking, push, the identity
// provider and the social network are brainvoy-server's, through the network adapters; the ads
// stay in the game (house ads need no server).
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace bv::backend {
class AuthBackend;
class DatabaseRegistry;
}  // namespace bv::backend

namespace bv::services {

class AdsService;
class AuthService;
class DatabaseProvider;
class DatabaseService;
class IdentityService;
class MatchmakingService;
class NetworkTimeService;
class PushService;
class ServerConnection;
class SocialService;

class ServiceHub {
  public:
    // The hub of the running game, opened on the data folder at first use.
    static ServiceHub& Current();
    // Closes every open service (tests, and a game restart on another data folder).
    static void Close();
    // Closes every open service and removes the files that tie the data folder to this device's
    // sign-ins (the kept session, the identity provider's grant, the social login, the push ID).
    // The services' own stores stay, so the folder then starts as a new phone would on the same
    // hosted services (automation).
    static void CloseAsNewDevice(const std::filesystem::path& dataDir);

    explicit ServiceHub(std::filesystem::path dataDir);
    ~ServiceHub();

    AuthService& Auth();
    // A database client for an instance name and URL ("profile", "embedded://profile"); asking
    // again for a name gives the same client.
    std::shared_ptr<DatabaseService> Database(const std::string& instanceName, const std::string& url);
    IdentityService& Identity();
    // The service that pairs the players of the game database's queue (the embedded one serves
    // the instance that Database("game", Settings::GameDatabaseUrl) gives).
    MatchmakingService& Matchmaking();
    SocialService& Social();
    PushService& Push();
    AdsService& Ads();
    NetworkTimeService& Time();
    // The link to brainvoy-server; null when the services are embedded.
    ServerConnection* Server() { return server_.get(); }
    // The same client, shared with a worker thread that may outlive the hub.
    std::shared_ptr<NetworkTimeService> SharedTime();

  private:
    std::shared_ptr<backend::AuthBackend> AuthBackend();
    std::shared_ptr<DatabaseService> RecoverDatabase(const std::string& instanceName, const std::string& url,
                                                     const std::string& databaseName);
    // A folder of this run only, made on first use (empty when it cannot be made).
    const std::filesystem::path& ScratchDir();

    std::filesystem::path dataDir_;
    std::filesystem::path scratchDir_;
    std::shared_ptr<backend::AuthBackend> authBackend_;
    std::shared_ptr<backend::DatabaseRegistry> databases_;
    std::unique_ptr<DatabaseProvider> databaseProvider_;
    // Instances whose file could not be opened, kept in memory for the run, by instance name.
    std::shared_ptr<backend::DatabaseRegistry> memoryDatabases_;
    std::unique_ptr<DatabaseProvider> memoryDatabaseProvider_;
    std::map<std::string, std::shared_ptr<DatabaseService>> memoryClients_;
    std::set<std::string> memoryDatabaseNames_;
    std::unique_ptr<AuthService> auth_;
    std::unique_ptr<IdentityService> identity_;
    std::unique_ptr<MatchmakingService> matchmaking_;
    // With the setting server.url: the link to brainvoy-server, and its database clients by name.
    std::shared_ptr<ServerConnection> server_;
    std::map<std::string, std::shared_ptr<DatabaseService>> networkClients_;
    std::unique_ptr<SocialService> social_;
    std::unique_ptr<PushService> push_;
    std::unique_ptr<AdsService> ads_;
    std::shared_ptr<NetworkTimeService> time_;
};

}  // namespace bv::services
