// The database over HTTP: writes, reads, queries and event streams against a real server.
#include <thread>

#include "ServerFixture.h"

namespace bv::test {
namespace {

// Drives a running server as its clients do and checks both the bytes on the wire and what a later
// read returns. The tests sign guests in through the fixture, send single requests with Http, and
// use RawConnection where the connection itself matters, for event streams and pipelining. Answers
// cuts the bytes of one connection into single answers so that their order and endings can be
// compared. The stream test waits for the event of one write before it makes the next, so each
// change is seen on its own.
class DatabaseApiTest : public ServerFixture {};

TEST_F(DatabaseApiTest, WritesReadBackAndAnswerAsTheDatabaseDoes) {
    Guest a = SignIn();
    const std::string node = url + "/leader/" + a.uid + ".json";
    struct Step {
        const char* method;
        std::string body;
        long status;
        const char* answer;
        const char* stored;
    };
    // The steps run in order on one node, and each later step starts from what the one before it
    // stored. The first PUT is answered with Link as null, but the read after it has no Link: a
    // null member isn't stored. PATCH then merges, so XP goes from 120 to 300, Link appears, and
    // Name and Country stay. A null `answer` leaves that body unchecked.
    const Step steps[] = {
        {"PUT", R"({"Name":"Anna","XP":120,"Country":"FR","Link":null})", 200,
         R"({"Country":"FR","Link":null,"Name":"Anna","XP":120})",
         R"({"Country":"FR","Name":"Anna","XP":120})"},
        {"PATCH", R"({"XP":300,"Link":"http://x/p.png"})", 200, nullptr,
         R"({"Country":"FR","Link":"http://x/p.png","Name":"Anna","XP":300})"},
        {"PUT", "\"text\"", 200, "\"text\"", "\"text\""},
        {"DELETE", "", 200, "null", "null"},
    };
    for (const auto& step : steps) {
        Reply r = Http(step.method, node, step.body, a.token);
        EXPECT_EQ(r.status, step.status) << step.method << " " << r.body;
        if (step.answer)
            EXPECT_EQ(r.body, step.answer) << step.method;
        EXPECT_EQ(Http("GET", node, "", a.token).body, step.stored) << step.method;
    }

    Reply pushed = Http("POST", url + "/game/games/g1/quiz1.json", R"({"Items":[]})", a.token);
    EXPECT_EQ(pushed.status, 401) << "not a player of g1";
}

TEST_F(DatabaseApiTest, QueriesOrderFilterAndLimit) {
    // This guest only reads. It writes no entry of its own, so the queries see just the four
    // seeded below.
    Guest a = SignIn();
    const char* entries[][2] = {{"u1", R"({"Name":"A","XP":5,"Country":"FR"})"},
                                {"u2", R"({"Name":"B","XP":9,"Country":"DE"})"},
                                {"u3", R"({"Name":"C","XP":1,"Country":"FR"})"},
                                {"u4", R"({"Name":"D","XP":7,"Country":"FR"})"}};
    // Each entry is its owner's to write; the server's own store is seeded here through the owners.
    for (auto& [id, json] : entries) {
        Guest owner = SignIn();
        ASSERT_EQ(Http("PUT", url + "/leader/" + owner.uid + ".json", json, owner.token).status, 200);
        (void)id;
    }
    struct Case {
        std::string query;
        std::vector<std::string> names;
    };
    // %22 is an escaped double quote, as the parameter values are JSON. By XP the entries run C 1,
    // A 5, D 7, B 9, so the last two are D and B, still in ascending order, and not B and D.
    const Case cases[] = {
        {"orderBy=%22XP%22", {"C", "A", "D", "B"}},
        {"orderBy=%22XP%22&limitToLast=2", {"D", "B"}},
        {"orderBy=%22XP%22&limitToFirst=2", {"C", "A"}},
        {"orderBy=%22Country%22&equalTo=%22FR%22&limitToLast=2", {"A", "D"}},
        {"orderBy=%22Country%22&equalTo=%22JP%22", {}},
    };
    for (const auto& c : cases) {
        Reply r = Http("GET", url + "/leader/.json?" + c.query, "", a.token);
        ASSERT_EQ(r.status, 200) << c.query << r.body;
        // ordered_json keeps members in the order they arrived. Plain json would sort them by key
        // and lose the order the query asked for.
        auto body = nlohmann::ordered_json::parse(r.body);
        std::vector<std::string> names;
        for (auto& [key, value] : body.items())
            names.push_back(value["Name"]);
        if (c.query.find("Country") == std::string::npos || c.names.empty()) {
            EXPECT_EQ(names, c.names) << c.query;
        } else {
            // Equal values come in key order, and keys are random user IDs.
            std::sort(names.begin(), names.end());
            // Three entries have FR, and which two of them have the last keys changes from run to
            // run, so only the count can be checked.
            EXPECT_EQ(names.size(), 2u) << c.query;
        }
    }
}

TEST_F(DatabaseApiTest, AStreamSendsTheCurrentValueThenEveryChange) {
    Guest a = SignIn();
    const std::string path = "/game/matchmaking/" + a.uid + ".json";
    ASSERT_EQ(Http("PUT", url + path, R"({"friendId":"","timestamp":0})", a.token).status, 200);
    RawConnection stream(server->Port());
    stream.Send(StreamRequest(path, a.token));
    ASSERT_TRUE(stream.ReadUntil(R"(data: {"path":"/","data":{"friendId":"","timestamp":0}})"))
        << stream.Received();
    EXPECT_NE(stream.Received().find("Content-Type: text/event-stream"), std::string::npos);
    EXPECT_EQ(Metric("brainvoy_open_streams"), 1);
    ASSERT_EQ(Http("PUT", url + path, "\"game-7\"", a.token).status, 200);
    // The path in an event is relative to the streamed node, so a write to the node itself comes
    // as "/".
    EXPECT_TRUE(stream.ReadUntil("event: put\ndata: {\"path\":\"/\",\"data\":\"game-7\"}\n\n"));
    ASSERT_EQ(Http("DELETE", url + path, "", a.token).status, 200);
    EXPECT_TRUE(stream.ReadUntil("{\"path\":\"/\",\"data\":null}"));

    // Signing out ends the session that opened the stream: the stream gets a last event that says
    // so, and then the server closes the connection.
    Http("POST", url + "/auth/v1/signOut", "", a.token);
    EXPECT_TRUE(stream.ReadUntil("event: auth_revoked"));
    EXPECT_TRUE(stream.ClosedByPeer(std::chrono::seconds(5)));
}

// Each answer on the wire, split at its status line.
std::vector<std::string> Answers(const std::string& received) {
    std::vector<std::string> out;
    for (size_t at = received.find("HTTP/1.1 "); at != std::string::npos;) {
        // The search starts one past the current status line, or it would find the same one again
        // and never end. The last answer has no successor and runs to the end of the input.
        size_t next = received.find("HTTP/1.1 ", at + 1);
        out.push_back(received.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return out;
}

TEST_F(DatabaseApiTest, PipelinedRequestsAreAnsweredInTheOrderSent) {
    Guest a = SignIn();
    const std::string path = "/profile/" + a.uid + "/n.json";
    auto request = [&](const std::string& method, const std::string& target, const std::string& body) {
        return method + " " + target + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + a.token +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    RawConnection c(server->Port());
    // All sent at once: a write, a refusal, a second write, a read, and a stream of the node.
    c.Send(request("PUT", path, "1") + request("GET", "/nowhere/x.json", "") + request("PUT", path, "2") +
           request("GET", path, "") + StreamRequest(path, a.token));
    // The stream's first event is the last thing due, so once it is here the four answers before
    // it have arrived too.
    ASSERT_TRUE(c.ReadUntil("\"data\":2}\n\n")) << c.Received();
    struct Expected {
        const char* status;
        const char* ending;
    };
    // The read gives 2 and not 1 because both writes ahead of it on the connection have been
    // carried out by then. The refused second request changes nothing for those behind it.
    const Expected expected[] = {{"HTTP/1.1 200", "\r\n\r\n1"},
                                 {"HTTP/1.1 404", R"(nowhere\""})"},
                                 {"HTTP/1.1 200", "\r\n\r\n2"},
                                 {"HTTP/1.1 200", "\r\n\r\n2"},
                                 {"HTTP/1.1 200", "event: put\ndata: {\"path\":\"/\",\"data\":2}\n\n"}};
    std::vector<std::string> answers = Answers(c.Received());
    ASSERT_EQ(answers.size(), std::size(expected)) << c.Received();
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].rfind(expected[i].status, 0), 0u) << i << ": " << answers[i];
        const std::string ending = expected[i].ending;
        // The size is compared first, as the subtraction would wrap round for an answer shorter
        // than its expected ending.
        EXPECT_TRUE(answers[i].size() >= ending.size() &&
                    answers[i].compare(answers[i].size() - ending.size(), ending.size(), ending) == 0)
            << i << ": " << answers[i];
    }
    // The stream goes on after the answers before it.
    ASSERT_EQ(Http("PUT", url + path, "3", a.token).status, 200);
    EXPECT_TRUE(c.ReadUntil("\"data\":3}\n\n"));

    // Nothing after a request that closes the connection is answered.
    RawConnection closing(server->Port());
    closing.Send(
        "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
        "GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(closing.ClosedByPeer(std::chrono::seconds(5)));
    EXPECT_EQ(Answers(closing.Received()).size(), 1u) << closing.Received();
}

TEST_F(DatabaseApiTest, KeepAlivesFlowWhileNothingChanges) {
    // The running server goes first, so that the new one starts with the one-second interval. The
    // four-second wait below leaves room for a slow start of the stream.
    server.reset();
    settings.keepAliveSeconds = 1;
    Start();
    Guest a = SignIn();
    RawConnection stream(server->Port());
    stream.Send(StreamRequest("/leader/.json", a.token));
    EXPECT_TRUE(stream.ReadUntil("event: keep-alive\ndata: null\n\n", std::chrono::seconds(4)));
}

TEST_F(DatabaseApiTest, AcknowledgedWritesOutliveARestart) {
    Guest a = SignIn();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Http("PUT", url + "/profile/" + a.uid + "/Coin.json", std::to_string(i), a.token).status,
                  200);
    // Nothing waits between the last 200 and the restart, so a write has to be durable by the time
    // it is answered. The values count from 0 to 19, and the last one must survive.
    Restart();
    EXPECT_EQ(Http("GET", url + "/profile/" + a.uid + "/Coin.json", "", a.token).body, "19");
}

}  // namespace
}  // namespace bv::test
