/*
 * Builds the server's services in dependency order, routes each request to one of them and takes
 * them down again in a fixed order. Start fills one Parts object on the heap, and the callbacks it
 * hands out keep a reference to it, so Parts has to outlive the HTTP server, the worker pool, the
 * listener and the sweeper. Requests enter at Parts::Handle; the HTTP server starts last, once
 * everything Handle calls exists. Request threads and the sweeper thread share the matchmaker
 * under matchmakerMutex, and with a shared store it is started only after this server has taken
 * the lead.
 */
#include "server/BrainvoyServer.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "backend/auth/AuthBackend.h"
#include "backend/auth/PgUserStore.h"
#include "backend/common/PgListener.h"
#include "backend/common/Postgres.h"
#include "backend/database/DatabaseRegistry.h"
#include "backend/database/SharedStore.h"
#include "backend/identity/IdentityBackend.h"
#include "backend/matchmaking/Matchmaker.h"
#include "backend/push/PgPushStore.h"
#include "backend/push/PushBackend.h"
#include "backend/social/SocialBackend.h"
#include "engine/Log.h"
#include "server/AccessLog.h"
#include "server/AuthApi.h"
#include "server/DatabaseApi.h"
#include "server/HttpServer.h"
#include "server/IdentityApi.h"
#include "server/Metrics.h"
#include "server/PushApi.h"
#include "server/SecurityRules.h"
#include "server/SessionCache.h"
#include "server/SocialApi.h"

namespace bv::server {

// Members are destroyed in reverse order of declaration, so `http` goes before the APIs, metrics
// and access log it refers to. Keep that in mind when adding or moving a member.
struct BrainvoyServer::Parts {
    ServerSettings settings;
    Metrics metrics;
    std::unique_ptr<AccessLog> accessLog;
    std::shared_ptr<backend::DatabaseRegistry> databases;
    std::shared_ptr<backend::AuthBackend> auth;
    std::shared_ptr<SessionCache> sessions;
    std::shared_ptr<SecurityRules> rules;
    std::unique_ptr<DatabaseApi> databaseApi;
    std::unique_ptr<AuthApi> authApi;
    std::unique_ptr<PushApi> pushApi;
    // With a shared store: sign-outs and posts announced by any server (own ones included).
    std::unique_ptr<backend::PgListener> announcements;
    std::unique_ptr<IdentityApi> identityApi;
    std::unique_ptr<SocialApi> socialApi;
    // Calls that wait on a store (sign-in) run here, so the I/O threads never do.
    boost::asio::thread_pool blocking{4};
    // With a shared store one server at a time serves the queue: the one holding the PostgreSQL
    // advisory lock on `lead` (the lock goes with its connection, so another server takes over
    // when this one dies). Every server sees the same queue in the same order, so one pairs all.
    std::string sharedStore;
    std::shared_ptr<backend::SharedStore> store;  // with a shared store
    backend::PgConnection lead;
    std::mutex matchmakerMutex;
    std::unique_ptr<backend::Matchmaker> matchmaker;
    std::shared_ptr<backend::Database> game;
    // Entries only grow old while the queue is quiet, so it is swept now and then.
    std::thread sweeper;
    std::mutex sweepMutex;
    std::condition_variable sweepWake;
    bool sweeping = true;
    std::unique_ptr<HttpServer> http;
    bool stopped = false;

    // Destroying a std::thread that is still joinable ends the process, so the sweeper is joined
    // here even if Stop was not called.
    ~Parts() { StopSweeper(); }

    // Called at startup and on each sweeper tick with a shared store. A server that leads checks
    // that it still does; one that doesn't tries to take the lock. After a lost connection both
    // happen in one call: the matchmaker is dropped, then the connection is reopened and the lock
    // tried again.
    void TakeLeadIfFree() {
        std::lock_guard lock(matchmakerMutex);
        if (matchmaker) {
            // The advisory lock lives as long as its database session, so a connection that still
            // answers means the lock is still held.
            if (lead.Run("SELECT 1").ok)
                return;
            Log::Error("Matchmaking lead lost with its PostgreSQL connection; another server takes over");
            matchmaker.reset();
            lead.Close();
        }
        std::string problem;
        // A healthy connection left from an earlier failed try is reused. If opening fails, the
        // next tick tries again.
        if (!lead.Healthy() && !lead.Open(sharedStore, &problem))
            return;
        // pg_try_advisory_lock returns at once with true or false instead of waiting, which
        // matters because matchmakerMutex is held here. The servers exclude each other only if
        // they all pass the same number.
        backend::PgRows taken = lead.Run("SELECT pg_try_advisory_lock(72011602)");
        if (!taken.ok) {
            lead.Close();
            return;
        }
        // PostgreSQL sends a boolean as the text "t" or "f". On "f" another session holds the
        // lock; the connection stays open for the next try.
        if (taken.rows.size() == 1 && taken.rows[0][0].value_or("") == "t")
            matchmaker = backend::Matchmaker::Start(game);
    }

    // May be called repeatedly: once joined, the thread is no longer joinable and the call has
    // nothing left to wait for.
    void StopSweeper() {
        {
            // Changing the flag under the mutex keeps the sweeper from testing it, missing the
            // notification and then sleeping a whole period.
            std::lock_guard lock(sweepMutex);
            sweeping = false;
        }
        sweepWake.notify_all();
        if (sweeper.joinable())
            sweeper.join();
    }

    // Fixed paths are answered here. For the others each API's Handle returns whether it took the
    // request, and the first that does ends the chain. The database API comes last because it
    // answers whatever reaches it, with a 404 if the path is no database path.
    void Handle(const HttpRequest& request, const std::shared_ptr<Exchange>& exchange) {
        // Refreshed before routing, so a /metrics request reports the state as of that same
        // request.
        if (store)
            metrics.SetStoreUp(store->Connected());
        if (request.path == "/health") {
            // Reads go on from memory while the shared store is away; writes are refused.
            if (store && !store->Connected())
                exchange->Respond(JsonResponse(
                    R"({"status":"unavailable","store":"PostgreSQL unreachable: writes are refused"})", 503));
            else
                exchange->Respond(JsonResponse(R"({"status":"ok"})"));
        } else if (request.path == "/metrics") {
            HttpResponse r;
            r.contentType = "text/plain; version=0.0.4";
            r.body = metrics.Text();
            exchange->Respond(std::move(r));
        } else if (request.path == "/matchmaking/v1/status") {
            // Copied under the lock and answered outside it. A server without the lead has no
            // matchmaker and reports the values of a freshly made MatchmakerStats.
            backend::MatchmakerStats stats;
            {
                std::lock_guard lock(matchmakerMutex);
                if (matchmaker)
                    stats = matchmaker->Stats();
            }
            exchange->Respond(JsonResponse(nlohmann::json{
                {"serving", true}, {"waiting", stats.waiting}, {"gamesCreated", stats.gamesCreated}}
                                               .dump()));
        } else if (!authApi->Handle(request, exchange) && !pushApi->Handle(request, exchange) &&
                   !identityApi->Handle(request, exchange) && !socialApi->Handle(request, exchange)) {
            databaseApi->Handle(request, exchange);
        }
    }
};

// Each failure returns nullptr, which also destroys the half-built server. `error` is written
// without a check, so callers must pass a valid pointer.
std::unique_ptr<BrainvoyServer> BrainvoyServer::Start(const ServerSettings& settings,
                                                      const std::string& dataDir, std::string* error) {
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<BrainvoyServer> server(new BrainvoyServer());
    server->parts_ = std::make_unique<Parts>();
    Parts& p = *server->parts_;
    p.settings = settings;

    std::string rulesText = SecurityRules::DefaultText();
    // A rules file that is named but can't be read fails the start; the default rules apply only
    // when no file is named.
    if (!settings.rulesFile.empty()) {
        std::ifstream in(settings.rulesFile);
        if (!in) {
            *error = "Could not read the rules file " + settings.rulesFile;
            return nullptr;
        }
        std::stringstream text;
        text << in.rdbuf();
        rulesText = text.str();
    }
    p.rules = SecurityRules::Parse(rulesText, error);
    if (!p.rules)
        return nullptr;

    if (!dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec);
    }
    p.accessLog = std::make_unique<AccessLog>(settings.accessLog);
    if (!p.accessLog->Ok()) {
        *error = "Could not open the access log " + settings.accessLog;
        return nullptr;
    }
    // An empty store setting selects local files. Otherwise p.store is set, and Handle later uses
    // it to tell whether there is a PostgreSQL connection to report on.
    if (settings.store.empty()) {
        p.databases = std::make_shared<backend::DatabaseRegistry>(dataDir);
    } else {
        p.store = backend::SharedStore::Open(settings.store, error);
        if (!p.store)
            return nullptr;
        p.databases = std::make_shared<backend::DatabaseRegistry>(p.store);
    }
    backend::AuthConfig authConfig{dataDir, settings.googleClientId, settings.socialAppId,
                                   {},      settings.store,          settings.signingKeyFile};
    if (dataDir.empty()) {
        *error = "brainvoy-server needs a data folder (--data-dir)";
        return nullptr;
    }
    p.auth = backend::AuthBackend::Open(authConfig, error);
    if (!p.auth)
        return nullptr;
    p.sessions = std::make_shared<SessionCache>(p.auth);
    DatabaseLimits limits{settings.maxPathDepth, settings.maxKeyBytes, settings.maxStreamsPerClient};
    p.databaseApi = std::make_unique<DatabaseApi>(p.databases, p.rules, p.sessions, p.metrics, limits);
    DatabaseApi* databaseApi = p.databaseApi.get();
    // The last callback receives the raw token, while streams are filed under its hash, hence the
    // SessionHash step. It checks pushApi for null because that API is created further down.
    p.authApi = std::make_unique<AuthApi>(
        p.auth, p.sessions,
        [&p](std::function<void()> work) { boost::asio::post(p.blocking, std::move(work)); },
        [databaseApi, &p](const std::string& token) {
            const std::string session = backend::AuthBackend::SessionHash(token);
            databaseApi->RevokeSession(session);
            if (p.pushApi)
                p.pushApi->RevokeSession(session);
        });

    auto push = settings.store.empty() ? backend::PushBackend::Open(dataDir, error)
                                       : backend::PushBackend::OpenShared(settings.store, error);
    if (!push)
        return nullptr;
    p.pushApi = std::make_unique<PushApi>(push, p.sessions, [&p](std::function<void()> work) {
        boost::asio::post(p.blocking, std::move(work));
    });
    if (!settings.store.empty()) {
        // Created only after the push API, since both callbacks use p.pushApi without checking it.
        p.announcements = std::make_unique<backend::PgListener>(
            settings.store, std::vector<std::string>{backend::kSignOutChannel, backend::kPushChannel},
            [&p](const std::string& channel, const std::string& payload) {
                if (channel == backend::kPushChannel) {
                    p.pushApi->Wake();
                } else if (channel == backend::kSignOutChannel) {
                    // The cached session goes before its streams are closed; otherwise a client
                    // that reconnects at once could still be recognised from the cache.
                    p.sessions->ForgetSession(payload);
                    p.databaseApi->RevokeSession(payload);
                    p.pushApi->RevokeSession(payload);
                }
            },
            // Sign-outs may have been missed meanwhile: every session is asked again, and the
            // streams of the ones that ended are revoked.
            [&p] {
                p.sessions->Clear();
                for (const auto& session : p.databaseApi->StreamedSessions()) {
                    std::optional<bool> signedIn = p.auth->HasSession(session);
                    // An empty optional means the question got no answer. Only a definite "not
                    // signed in" closes streams, so a store outage doesn't cut off everyone.
                    if (signedIn && !*signedIn)
                        p.databaseApi->RevokeSession(session);
                }
                // Announcements of posts may have been missed in the gap as well.
                p.pushApi->Wake();
            });
    }

    auto offload = [&p](std::function<void()> work) { boost::asio::post(p.blocking, std::move(work)); };
    const backend::IdentityPhotos photos{settings.identityPhotoHost, settings.portraitsDir};
    auto identity = settings.store.empty() ? backend::IdentityBackend::Open(dataDir, p.auth, error, photos)
                                           : backend::IdentityBackend::OpenShared(settings.store, dataDir,
                                                                                  p.auth, error, photos);
    if (!identity)
        return nullptr;
    p.identityApi = std::make_unique<IdentityApi>(identity, offload);
    const backend::SocialConfig socialConfig{dataDir, settings.socialGraphHost, settings.portraitsDir};
    auto social = settings.store.empty()
                      ? backend::SocialBackend::Open(socialConfig, p.auth, error)
                      : backend::SocialBackend::OpenShared(settings.store, socialConfig, p.auth, error);
    if (!social)
        return nullptr;
    p.socialApi = std::make_unique<SocialApi>(social, offload);

    p.game = p.databases->Instance("game", error);
    if (!p.game)
        return nullptr;
    // Set before TakeLeadIfFree, which opens its connection with it. Not getting the lead is no
    // startup error: the sweeper keeps trying.
    p.sharedStore = settings.store;
    if (p.sharedStore.empty())
        p.matchmaker = backend::Matchmaker::Start(p.game);
    else
        p.TakeLeadIfFree();
    // wait_for returns false when the period runs out, which runs one pass, and true once
    // `sweeping` is cleared, which ends the loop. sweepMutex is held during a pass, so StopSweeper
    // waits for a running pass to finish.
    p.sweeper = std::thread([&p] {
        std::unique_lock lock(p.sweepMutex);
        // With a shared store the short period lets a free lead be noticed within about a second.
        // Sweeping stays at five seconds, on every fifth tick.
        auto period = p.sharedStore.empty() ? std::chrono::seconds(5) : std::chrono::seconds(1);
        int ticks = 0;
        while (!p.sweepWake.wait_for(lock, period, [&p] { return !p.sweeping; })) {
            if (!p.sharedStore.empty())
                p.TakeLeadIfFree();
            // Taken only after TakeLeadIfFree has returned, because that method locks the same
            // non-recursive mutex.
            std::lock_guard serving(p.matchmakerMutex);
            // `ticks` advances only while this server has a matchmaker. Ticks 1 to 4 skip the
            // sweep and tick 5 does it.
            if (p.matchmaker && (p.sharedStore.empty() || ++ticks % 5 == 0))
                p.matchmaker->Sweep();
        }
    });

    HttpServerOptions options;
    options.address = settings.address;
    options.port = settings.port;
    options.threads = settings.threads;
    options.maxBodyBytes = settings.maxBodyBytes;
    options.maxStreamBacklogBytes = settings.streamBacklogBytes;
    // A setting of 0 or less becomes one second, so the HTTP server never gets a zero or negative
    // interval.
    options.keepAliveInterval = std::chrono::seconds(std::max(1, settings.keepAliveSeconds));
    options.idleTimeout = std::chrono::seconds(std::max(1, settings.idleTimeoutSeconds));
    options.certificateFile = settings.certificateFile;
    options.privateKeyFile = settings.privateKeyFile;
    p.http = std::make_unique<HttpServer>(
        options, [&p](const HttpRequest& r, const std::shared_ptr<Exchange>& e) { p.Handle(r, e); },
        p.metrics, *p.accessLog);
    if (!p.http->Start(error))
        return nullptr;
    return server;
}

// Stop ends the threads that use Parts before its members go. The destructor is defined here
// because the header only declares Parts, and unique_ptr needs the complete type to delete it.
BrainvoyServer::~BrainvoyServer() {
    Stop();
    // The instances commit every accepted write as they close.
    parts_.reset();
}

// Needs the HTTP server, which exists on every object Start returned; Stop leaves it in place.
uint16_t BrainvoyServer::Port() const {
    return parts_->http->Port();
}

std::string BrainvoyServer::Url() const {
    std::string host = parts_->settings.address;
    if (host == "0.0.0.0")
        host = "127.0.0.1";
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return (parts_->http->Tls() ? "https://" : "http://") + host + ":" + std::to_string(Port());
}

// Runs its steps once; the destructor's call after an explicit Stop returns at the first check.
// Requests are cut off first, then the background sources of work, then the pool.
void BrainvoyServer::Stop() {
    if (!parts_ || parts_->stopped)
        return;
    parts_->stopped = true;
    if (parts_->http)
        parts_->http->Stop();
    // Must come before the matchmaker is reset, or a last tick could take the lead again and start
    // a new one.
    parts_->StopSweeper();
    // The listener's callbacks wake the push API, so it goes before that API stops.
    parts_->announcements.reset();
    if (parts_->pushApi)
        parts_->pushApi->Stop();
    {
        std::lock_guard lock(parts_->matchmakerMutex);
        parts_->matchmaker.reset();
    }
    // Closing the connection gives up the advisory lock. The matchmaker is already gone by then,
    // so the next leader doesn't pair alongside this one.
    parts_->lead.Close();
    // Waits for tasks already posted; they use members of Parts, which must still exist.
    parts_->blocking.join();
    parts_->accessLog->Flush();
}

}  // namespace bv::server
