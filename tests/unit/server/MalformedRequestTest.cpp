// Bad requests and bad peers get their errors; the server goes on serving everyone else.
#include <memory>
#include <thread>
#include <vector>

#include "ServerFixture.h"

namespace bv::test {
namespace {

// Starts a server with small limits and checks that it refuses or drops whoever goes past them
// while it still answers others. The table test sends single bad requests with Http; the other
// tests misbehave at the socket level with RawConnection, by sending garbage, leaving requests
// unfinished or not reading. ExpectStillServing signs in a new guest and writes once, so it fails
// if the server has stalled or died. This function counts the answers with status 200 in the raw
// bytes of a connection.
size_t Answers(const std::string& received) {
    size_t n = 0;
    for (size_t at = received.find("HTTP/1.1 200"); at != std::string::npos;
         at = received.find("HTTP/1.1 200", at + 1))
        ++n;
    return n;
}

class MalformedRequestTest : public ServerFixture {
  protected:
    // The limits have to be in `settings` before Start. They are low so that a test passes them
    // with little data: a body of about 5 KB is already too large, and a fourth stream is one too
    // many.
    void SetUp() override {
        settings.port = 0;
        settings.accessLog = "";
        settings.maxBodyBytes = 4096;
        settings.maxStreamsPerClient = 3;
        settings.streamBacklogBytes = 64 * 1024;
        Start();
    }
    void ExpectStillServing() {
        Guest g = SignIn();
        EXPECT_EQ(Http("PUT", url + "/leader/" + g.uid + ".json", R"({"XP":1})", g.token).status, 200);
    }
};

TEST_F(MalformedRequestTest, EachGetsItsStatusAndMessage) {
    Guest a = SignIn();
    const std::string mine = "/profile/" + a.uid;
    std::string deep;
    for (int i = 0; i < 40; ++i)
        deep += "/k";
    Guest gone = SignIn();
    ASSERT_EQ(Http("POST", url + "/auth/v1/signOut", "", gone.token).status, 200);
    struct Case {
        const char* what;
        std::string method, path, body, token;
        long status;
        const char* message;
    };
    // Several cases share a status, so the message tells them apart: a token that isn't valid and
    // a missing one both give 401, but with different texts. The oversized body is 5000 characters
    // and two quotes, over the limit of 4096 bytes. The message for %2E%2E names the key "..",
    // which shows that keys are checked after their escapes are decoded.
    const Case cases[] = {
        {"bad JSON", "PUT", mine + ".json", "{\"Coin\":", a.token, 400, "couldn't parse JSON"},
        {"oversized body", "PUT", mine + ".json", "\"" + std::string(5000, 'x') + "\"", a.token, 413,
         "over the limit"},
        {"bad key", "PUT", mine + "/a.b.json", "1", a.token, 400, "a.b"},
        {"dot-dot key", "PUT", mine + "/%2E%2E/x.json", "1", a.token, 400, R"(Key \"..\")"},
        {"key not UTF-8", "PUT", mine + "/%FF%FE.json", "1", a.token, 400, "not UTF-8"},
        {"key too long", "PUT", mine + "/" + std::string(1000, 'k') + ".json", "1", a.token, 400,
         "longer than"},
        {"bad escape", "GET", mine + "/%zz.json", "", a.token, 400, "Malformed escape"},
        {"too deep", "PUT", mine + deep + ".json", "1", a.token, 400, "deeper than"},
        {"bad token", "GET", mine + ".json", "", "not-a-token", 401, "Invalid or expired"},
        {"signed-out token", "GET", "/profile/" + gone.uid + ".json", "", gone.token, 401,
         "Invalid or expired"},
        {"no token", "GET", mine + ".json", "", "", 401, "Permission denied"},
        {"unknown instance", "GET", "/secrets/x.json", "", a.token, 404, "No database instance"},
        {"not a database path", "GET", "/profile/x", "", a.token, 404, "Not found"},
        {"bad method", "OPTIONS", mine + ".json", "", a.token, 405, "not allowed"},
        {"bad query", "GET", "/leader/.json?orderBy=XP", "", a.token, 400, "orderBy"},
        {"bad limit", "GET", "/leader/.json?orderBy=%22XP%22&limitToLast=-3", "", a.token, 400,
         "limitToLast"},
        {"bad credential", "POST", "/auth/v1/signInWithCredential",
         R"({"provider":"google","token":"x.y.z"})", "", 400, ""},
        {"patch not an object", "PATCH", mine + ".json", "[1,2]", a.token, 400, "PATCH needs"},
    };
    for (const auto& c : cases) {
        Reply r = Http(c.method, url + c.path, c.body, c.token);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        EXPECT_NE(r.body.find(c.message), std::string::npos) << c.what << ": " << r.body;
    }
    ExpectStillServing();
}

TEST_F(MalformedRequestTest, GarbageAndAbandonedConnectionsLeaveTheOthersServed) {
    {
        RawConnection garbage(server->Port());
        garbage.Send("NOT HTTP AT ALL\r\n\r\n");
        EXPECT_TRUE(garbage.ReadUntil("400 Bad Request"));
    }
    {
        // Headers promise more body than ever comes; the connection just waits, alone.
        RawConnection partial(server->Port());
        partial.Send("PUT /leader/x.json HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
        ExpectStillServing();
    }
    std::vector<std::unique_ptr<RawConnection>> dropped;
    // The connections are held open together and dropped at once. Every second one has sent
    // headers without the blank line that ends them, so the server is left with 500 unfinished
    // requests and 500 silent peers.
    for (int i = 0; i < 1000; ++i) {
        dropped.push_back(std::make_unique<RawConnection>(server->Port()));
        if (i % 2)
            dropped.back()->Send("GET /health HTTP/1.1\r\nHost: x\r\n");
    }
    dropped.clear();
    ExpectStillServing();
}

TEST_F(MalformedRequestTest, APeerThatSendsRequestsButNeverReadsIsDropped) {
    // The server is started again because this test needs a one-second idle timeout, which the
    // shared setup doesn't set.
    server.reset();
    settings.idleTimeoutSeconds = 1;
    Start();
    Guest a = SignIn();
    const std::string path = "/profile/" + a.uid + "/Big.json";
    // The value is built from 20 children of 3000 characters, as one write of 60 KB would be over
    // the body limit. Reading the parent then returns them together, and 400 such reads come to
    // about 24 MB.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Http("PUT", url + "/profile/" + a.uid + "/Big/" + std::to_string(i) + ".json",
                       "\"" + std::string(3000, 'n') + "\"", a.token)
                      .status,
                  200);
    // Far more answers than any socket buffer holds (400 of 60 KB), and it reads none of them.
    RawConnection greedy(server->Port(), 4096);
    std::string reads;
    for (int i = 0; i < 400; ++i)
        reads += "GET " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + a.token + "\r\n\r\n";
    greedy.Send(reads);
    ExpectStillServing();
    // The peer reads nothing for three times the idle timeout. ClosedByPeer does read, so calling
    // it at once would drain the socket and let the server make progress.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // The bound only guards against a hang: a loaded sanitizer build can take seconds to fill the socket.
    EXPECT_TRUE(greedy.ClosedByPeer(std::chrono::seconds(20)));
    // Fewer than 400 answers shows that the server gave up on the peer and didn't just finish the
    // work and close.
    EXPECT_LT(Answers(greedy.Received()), 400);
    ExpectStillServing();
}

TEST_F(MalformedRequestTest, StreamsPerClientAreLimited) {
    Guest a = SignIn();
    std::vector<std::unique_ptr<RawConnection>> streams;
    // Waiting for the first event makes sure a stream is open and counted before the next one
    // asks. These three fill the limit set in SetUp.
    for (int i = 0; i < 3; ++i) {
        streams.push_back(std::make_unique<RawConnection>(server->Port()));
        streams.back()->Send(StreamRequest("/leader/.json", a.token));
        ASSERT_TRUE(streams.back()->ReadUntil("event: put"));
    }
    RawConnection fourth(server->Port());
    fourth.Send(StreamRequest("/leader/.json", a.token));
    EXPECT_TRUE(fourth.ReadUntil("429 Too Many Requests"));
    EXPECT_TRUE(fourth.ReadUntil("Too many event streams"));
    // Another player is counted on its own.
    Guest b = SignIn();
    // Both players connect from the loopback address, so a limit counted by address would refuse
    // this stream too.
    RawConnection other(server->Port());
    other.Send(StreamRequest("/leader/.json", b.token));
    EXPECT_TRUE(other.ReadUntil("event: put"));
}

TEST_F(MalformedRequestTest, AStreamThatIsNeverReadIsClosedAndOthersGoOn) {
    Guest a = SignIn();
    const std::string path = "/profile/" + a.uid + "/Name.json";
    // This stream has a small receive buffer and is not read again, so events pile up on the
    // server's side until they pass the backlog limit of 64 KB. At about 3 KB an event, that takes
    // some 21 more than the sockets hold.
    RawConnection slow(server->Port(), 4096);
    slow.Send(StreamRequest(path, a.token));
    RawConnection reader(server->Port());
    reader.Send(StreamRequest(path, a.token));
    ASSERT_TRUE(reader.ReadUntil("event: put"));
    bool readAll = false;
    // Reading happens on its own thread because the writes below block this one, and a second
    // unread stream would be closed as well.
    std::thread reading(
        [&] { readAll = reader.ReadUntil(std::string(3000, 'n') + "2999\"", std::chrono::seconds(60)); });
    const std::string big = "\"" + std::string(3000, 'n');
    bool closed = false;
    for (int i = 0; i < 3000 && !closed; ++i) {
        ASSERT_EQ(Http("PUT", url + path, big + std::to_string(i) + "\"", a.token).status, 200);
        // The metric is asked for after every 50th write only, to keep the loop quick. One open
        // stream means that the slow one is gone and the reader is left.
        if (i % 50 == 49)
            closed = Metric("brainvoy_open_streams") == 1;
    }
    // If the writes end first, the server gets about five more seconds to notice: 100 tries, 50 ms
    // apart.
    if (!closed)
        for (int i = 0; i < 100 && !closed; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(50)))
            closed = Metric("brainvoy_open_streams") == 1;
    EXPECT_TRUE(closed) << "the slow stream stays open";
    // The loop may stop long before its last round, so the value that the reader waits for is
    // written here in either case.
    ASSERT_EQ(Http("PUT", url + path, big + "2999\"", a.token).status, 200);
    // The join comes before `readAll` is looked at, since the other thread writes it.
    reading.join();
    EXPECT_TRUE(readAll) << "the reading stream missed the last value";
    ExpectStillServing();
}

}  // namespace
}  // namespace bv::test
