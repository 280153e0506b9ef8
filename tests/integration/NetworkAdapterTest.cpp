// What only the network adapters do: the server's rules reach the game as the database's errors,
// a stream that drops comes back by itself with the current state, and a request that gets no
// answer moves on to the next server address.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "../unit/engine/TempDir.h"
#include "PumpMainThread.h"
#include "engine/MainThreadQueue.h"
#include "server/BrainvoyServer.h"
#include "services/auth/NetworkAuthService.h"
#include "services/database/DatabaseReference.h"
#include "services/database/NetworkDatabaseService.h"
#include "services/net/ServerConnection.h"
#include "services/push/ServerPushRelay.h"

namespace bv::services {
namespace {

using Clock = std::chrono::steady_clock;

// Adapter answers arrive as tasks on the main thread's queue, so a test that only slept would not
// see them. Waits for a callback go through here, and the 15 second default applies unless a call
// gives its own limit.
bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    return test::PumpMainThread(done, limit);
}

// One signed-in client. `auth` and `profile` are built on the same ServerConnection, so a test can
// take the session's token from `connection` and hand it to another one.
struct Player {
    std::shared_ptr<ServerConnection> connection;
    std::unique_ptr<NetworkAuthService> auth;
    std::shared_ptr<NetworkDatabaseService> profile;
    std::string uid;

    // Returns after the sign-in was answered or the wait ran out. An empty `uid` stands for "not
    // signed in yet": a failed sign-in leaves it empty, so the wait times out. Each player in a
    // test needs a `session` path of its own.
    Player(const std::string& url, const std::string& session) {
        connection = std::make_shared<ServerConnection>(url);
        auth = std::make_unique<NetworkAuthService>(connection, session);
        profile = std::make_shared<NetworkDatabaseService>(connection, "profile");
        auth->SignInAnonymously([this](const std::optional<AuthUser>& u, const std::optional<AuthError>&) {
            if (u)
                uid = u->uid;
        });
        // EXPECT rather than ASSERT, because ASSERT_TRUE returns from the function it stands in
        // and can't be used in a constructor.
        EXPECT_TRUE(Pump([this] { return !uid.empty(); }));
    }
    // Turns the callback into a blocking call. No value means the write was accepted. A timeout
    // gives no value either, but then the failed EXPECT has already marked the test.
    std::optional<DatabaseError> Write(const std::string& path, const std::string& json) {
        bool done = false;
        std::optional<DatabaseError> error;
        profile->Reference(path).SetRawJsonValue(json, [&](const std::optional<DatabaseError>& e) {
            error = e;
            done = true;
        });
        EXPECT_TRUE(Pump([&] { return done; }));
        return error;
    }
};

// A server that dies with every request: it takes the connection, reads what comes and closes it
// without an answer, or with `answer` when one is given.
class Dropper {
  public:
    // The zeroed `sin_port` lets the kernel choose a free port, which getsockname reads back for
    // the URL. The thread starts last because it uses `fd_` and `answer_` from its first moment.
    explicit Dropper(std::string answer = "") : answer_(std::move(answer)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&at), size), 0);
        EXPECT_EQ(listen(fd_, 16), 0);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size);
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(at.sin_port));
        thread_ = std::thread([this] {
            for (;;) {
                // Blocks until a client connects. The destructor's shutdown makes it fail, which
                // ends the loop and the thread.
                int c = accept(fd_, nullptr, nullptr);
                if (c < 0)
                    return;
                char buffer[4096];
                // One read is enough, since the content doesn't matter. A connection closed before
                // sending a byte isn't counted.
                if (read(c, buffer, sizeof buffer) > 0) {
                    // Counted before the answer or the close, so a client that has seen either one
                    // finds the count already raised.
                    ++requests_;
                    if (!answer_.empty())
                        EXPECT_EQ(write(c, answer_.data(), answer_.size()),
                                  static_cast<ssize_t>(answer_.size()));
                }
                close(c);
            }
        });
    }
    // The shutdown comes first because it wakes a thread blocked in accept; on Linux close alone
    // would leave it waiting and the join would hang.
    ~Dropper() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    const std::string& Url() const { return url_; }
    int Requests() const { return requests_; }

  private:
    std::string answer_;
    int fd_ = -1;
    std::string url_;
    // Raised on the accepting thread and read by the test's thread.
    std::atomic<int> requests_{0};
    std::thread thread_;
};

class NetworkAdapterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Runs what is still queued before this test has state of its own.
        MainThreadQueue::Instance().Drain();
        settings.accessLog = "";
        // Port 0 takes any free port for the first start only.
        settings.port = 0;
        Start();
        settings.port = server->Port();  // a restart comes back on the same port
    }
    // The test body's locals are gone by now, so a queued callback that captured them by reference
    // must not run later.
    void TearDown() override { MainThreadQueue::Instance().Clear(); }
    // Used for the first start and for restarts. The folder stays the same, so accounts and data
    // outlive a restart. Reset `server` before calling this again: the new server is made before
    // the assignment lets go of the old one, which would still hold the port.
    void Start() {
        std::string error;
        server = server::BrainvoyServer::Start(settings, dir.Path().string(), &error);
        ASSERT_TRUE(server) << error;
    }

    // Declared before `server`, so it is destroyed after it and the folder outlives the server
    // using it.
    test::TempDir dir;
    server::ServerSettings settings;
    std::unique_ptr<server::BrainvoyServer> server;
};

TEST_F(NetworkAdapterTest, TheRulesReachTheGameAsDatabaseErrors) {
    Player anna(server->Url(), (dir / "a").string());
    Player bob(server->Url(), (dir / "b").string());
    ASSERT_FALSE(anna.Write(anna.uid + "/Coin", "10"));
    // Bob writes under Anna's uid with his own session; the same path accepted Anna's write just
    // above.
    auto denied = bob.Write(anna.uid + "/Coin", "999999");
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->message, "Permission denied");

    std::vector<std::string> errors;
    int values = 0;
    // Counts refusals and values apart, to show that a refused listener gets one error and no
    // snapshot.
    auto handle = bob.profile->Reference(anna.uid).ListenForValueChanged([&](const DatabaseEvent& e) {
        if (e.error)
            errors.push_back(e.error->message);
        else
            ++values;
    });
    ASSERT_TRUE(Pump([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<std::string>{"Permission denied"});
    EXPECT_EQ(values, 0);
    // The refusal itself ended the listener, so there is nothing left to remove.
    EXPECT_FALSE(handle.Active());

    std::optional<DataSnapshot> read;
    std::optional<DatabaseError> readError;
    // A refused read calls back with a snapshot as well as the error. Waiting for `read` is
    // therefore enough, and the snapshot is empty although Anna's Coin is 10.
    bob.profile->Reference(anna.uid).GetValue(
        [&](const DataSnapshot& s, const std::optional<DatabaseError>& e) {
            read = s;
            readError = e;
        });
    ASSERT_TRUE(Pump([&] { return read.has_value(); }));
    ASSERT_TRUE(readError);
    EXPECT_FALSE(read->Exists());
}

TEST_F(NetworkAdapterTest, AStreamComesBackAfterTheServerRestartsAndShowsWhatChanged) {
    Player anna(server->Url(), (dir / "a").string());
    ASSERT_FALSE(anna.Write(anna.uid + "/XP", "1"));
    std::vector<std::string> values;
    auto handle =
        anna.profile->Reference(anna.uid + "/XP").ListenForValueChanged([&](const DatabaseEvent& e) {
            if (!e.error)
                values.push_back(e.snapshot.rawJson);
        });
    // The first value must be in before the restart, or "1" could be missed and the count of two
    // below would mean something else.
    ASSERT_TRUE(Pump([&] { return values.size() == 1; }));

    server.reset();  // every stream drops
    Start();
    // Written by another connection before this one's stream is back.
    {
        auto connection = std::make_shared<ServerConnection>(server->Url());
        // Anna's own token, issued before the restart, so the rules allow the write and the
        // session has to have survived in the data folder.
        connection->SetToken(anna.connection->Token());
        auto db = std::make_shared<NetworkDatabaseService>(connection, "profile");
        bool done = false;
        db->Reference(anna.uid + "/XP").SetRawJsonValue("2", [&](const std::optional<DatabaseError>&) {
            done = true;
        });
        ASSERT_TRUE(Pump([&] { return done; }));
    }
    // The stream came back without a new listen call and brought the current state: "2" follows
    // "1", with no repeat of the old value.
    ASSERT_TRUE(Pump([&] { return values.size() == 2; }));
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
    // A later write shows that the returned stream goes on delivering, beyond the state it brought
    // on reconnecting.
    ASSERT_FALSE(anna.Write(anna.uid + "/XP", "3"));
    ASSERT_TRUE(Pump([&] { return values.size() == 3; }));
    EXPECT_EQ(values.back(), "3");
    // The listener captured `values` by reference, so it is removed before that vector goes out of
    // scope.
    anna.profile->RemoveListener(handle);
}

TEST_F(NetworkAdapterTest, ARequestWithNoAnswerIsSentToTheNextAddressWhenSendingItAgainIsSafe) {
    Player anna(server->Url(), (dir / "a").string());
    std::string refused;  // an address where nothing listens any more
    {
        // A copy with port 0, because `settings.port` is now the live server's. The second server
        // stops at the end of this block, which leaves `refused` pointing at a port with no
        // listener.
        server::ServerSettings other = settings;
        other.port = 0;
        std::string error;
        auto gone = server::BrainvoyServer::Start(other, (dir / "gone").string(), &error);
        ASSERT_TRUE(gone) << error;
        refused = gone->Url();
    }
    // `answered` tells whether the caller is to get a good reply from the second address.
    struct Case {
        const char* method;
        bool viaDropper;  // else via the refused address, where nothing is ever sent
        bool answered;
    };
    const Case cases[] = {
        {"PUT", true, true},    {"GET", true, true},
        {"DELETE", true, true}, {"POST", true, false},  // it reached a server, which may have applied it
        {"POST", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) +
                     (c.viaDropper ? " via a server that drops it" : " via a refusal"));
        Dropper dropper;
        // The failing address is first, so every case begins with an attempt that gets no answer.
        ServerConnection connection({c.viaDropper ? dropper.Url() : refused, server->Url()});
        connection.SetToken(anna.connection->Token());
        // POST adds a child to the list at `log`, while the other methods name the child `k`
        // themselves. Sending PUT twice thus leaves one `k`, but sending POST twice could leave
        // two children.
        std::string target =
            "/profile/" + anna.uid + "/log" + (std::string(c.method) == "POST" ? "" : "/k") + ".json";
        std::optional<ServerReply> reply;
        connection.Request(c.method, target, "1", [&](const ServerReply& r) { reply = r; });
        ASSERT_TRUE(Pump([&] { return reply.has_value(); }));
        EXPECT_EQ(reply->Ok(), c.answered) << reply->status << " " << reply->error;
        // Exactly one request shows that the first address was not tried again. In the refusal
        // case the dropper runs unused and must count 0.
        EXPECT_EQ(dropper.Requests(), c.viaDropper ? 1 : 0);
        // The connection has moved on even after the POST that was given up, so the check below
        // reaches the live server.
        EXPECT_EQ(connection.Address(), server->Url());
        // What the live server holds: the request applied there exactly when it was answered.
        std::optional<ServerReply> log;
        connection.Request("GET", "/profile/" + anna.uid + "/log.json", "",
                           [&](const ServerReply& r) { log = r; });
        ASSERT_TRUE(Pump([&] { return log.has_value(); }));
        ASSERT_TRUE(log->Ok());
        // GET and DELETE leave the log empty, so only PUT and POST can make it anything but
        // "null". For the dropped POST, `applied` is true and `answered` false, so "null" is
        // expected.
        bool applied = std::string(c.method) == "POST" || std::string(c.method) == "PUT";
        EXPECT_EQ(log->body != "null", applied && c.answered) << log->body;
        // Empties the log for the next case, and WaitIdle holds the loop until the deletion is
        // through.
        connection.Request("DELETE", "/profile/" + anna.uid + "/log.json", "", [](const ServerReply&) {});
        ASSERT_TRUE(connection.WaitIdle());
    }
}

TEST_F(NetworkAdapterTest, ARefusalReachesTheCallerWithAMessage) {
    struct Case {
        const char* answer;
        long status;
        const char* error;
    };
    // The message comes from the body's "error" field if it is JSON, else from the body's text. An
    // empty body, or one of only a line break, falls back to a sentence with the status. The first
    // Content-Length is 19: 9 for the key and colon, 9 for the quoted text and 2 braces less the
    // one already counted.
    const Case cases[] = {
        {"HTTP/1.1 400 Bad Request\r\nContent-Length: 19\r\n\r\n{\"error\":\"No such\"}", 400, "No such"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", 404, "not found"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", 404, "The server answered HTTP 404"},
        {"HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\n\r\n", 500, "The server answered HTTP 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Dropper refuser(c.answer);
        ServerConnection connection(refuser.Url());
        std::optional<ServerReply> reply;
        connection.Request("POST", "/social/v1/requestCandidates", "{}",
                           [&](const ServerReply& r) { reply = r; });
        ASSERT_TRUE(Pump([&] { return reply.has_value(); }));
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->error, c.error);
    }
}

TEST_F(NetworkAdapterTest, AWriteMadeWhileTheServerIsDownLandsOnceItIsBack) {
    Player anna(server->Url(), (dir / "a").string());
    server.reset();
    // The outer optional says that the callback ran, the inner one holds its error. A single
    // optional couldn't tell "no answer yet" from "written without error".
    std::optional<std::optional<DatabaseError>> result;
    anna.profile->Reference(anna.uid + "/Coin")
        .SetRawJsonValue("42", [&](const std::optional<DatabaseError>& e) { result = e; });
    // Leaves time for the write to be tried and fail while nothing listens on the port.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Start();
    ASSERT_TRUE(Pump([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    std::optional<DataSnapshot> read;
    anna.profile->Reference(anna.uid + "/Coin").GetValue([&](const DataSnapshot& s, const auto&) {
        read = s;
    });
    ASSERT_TRUE(Pump([&] { return read.has_value(); }));
    EXPECT_EQ(read->rawJson, "42");
}

TEST_F(NetworkAdapterTest, PushNotificationsReachTheRecipientThroughItsStream) {
    Player bob(server->Url(), (dir / "b").string());
    auto recipient = std::make_shared<ServerPushRelay>(bob.connection);
    std::string error;
    auto device = recipient->RegisterDevice("brainvoy-push", "", &error);
    ASSERT_TRUE(device) << error;
    ASSERT_TRUE(recipient->SetSubscribed(device->playerId, true).ok);

    Player guest(server->Url(), (dir / "g").string());
    auto sender = std::make_shared<ServerPushRelay>(guest.connection);
    // In these initializer lists `{{"en", text}}` becomes a JSON object and `{device->playerId}`
    // an array of one id.
    auto post = [&](const std::string& text) {
        return sender->Post(nlohmann::json{{"app_id", "brainvoy-push"},
                                           {"contents", {{"en", text}}},
                                           {"include_player_ids", {device->playerId}}}
                                .dump(),
                            0);
    };
    // The text names Anna and carries an id, but the guest's session sends it, so the post is
    // refused with the reason. A text without such an id passes below.
    backend::PushPostResult forged = post("You have a challenge from Anna\n[100000000000123]");
    EXPECT_FALSE(forged.ok);
    EXPECT_NE(forged.response.find("not the sender's own"), std::string::npos) << forged.response;
    ASSERT_TRUE(post("Your lives are full").ok);

    std::vector<backend::PushMessage> due;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // TakeDue returns its messages directly instead of through the main thread's queue, so this
    // polls without Pump.
    while (due.empty() && Clock::now() < deadline) {
        due = recipient->TakeDue(device->playerId, INT32_MAX);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Just one message: the refused post left nothing for the device.
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].body, "Your lives are full");
    EXPECT_TRUE(recipient->MarkOpened(device->playerId, due[0].notificationId).ok);
}

}  // namespace
}  // namespace bv::services
