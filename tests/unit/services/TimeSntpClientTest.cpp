// The SNTP client against real UDP servers on loopback: the order hosts are tried in, the
// failures that move on to the next host (no address, no answer, refused, short reply), and the
// transmit timestamp's conversion to a UTC time.
#include "services/time/SntpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/LogCaptureFixture.h"
#include "tests/unit/services/TimeTestServers.h"

namespace bv::services {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr std::uint32_t kNewYear2024 = 3'913'056'000;  // 2024-01-01 00:00:00 UTC since 1900

class TimeSntpClientTest : public ::testing::Test {
  protected:
    std::vector<std::string> SocketExceptions() const {
        std::vector<std::string> found;
        for (const auto& line : log.capture.Lines())
            if (line.starts_with("Socket Exception :"))
                found.push_back(line);
        return found;
    }

    LogCaptureFixture log;
    test::SameTimePort servers{2};
    // A short timeout keeps the silent servers' cases quick; the game waits 3000 ms.
    SntpClient client{{.port = servers.Port(), .receiveTimeout = 150ms}};
};

TEST_F(TimeSntpClientTest, AnUnresolvableAndASilentHostAreLoggedAndTheThirdHostsTimeIsUsed) {
    servers.responder->AnswerWith(kNewYear2024, 0x8000'0000);

    NetworkTime time = client.GetNetworkTime({"no-such-host.invalid", "127.0.0.2", "127.0.0.1"});

    EXPECT_EQ(time, sys_days{2024y / January / 1} + 500ms);
    auto errors = SocketExceptions();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("no-such-host.invalid"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("127.0.0.2"), std::string::npos) << errors[1];
    EXPECT_NE(errors[1].find("no answer within 150 ms"), std::string::npos) << errors[1];
    EXPECT_EQ(servers.silent[0]->Received(), 1);

    auto requests = servers.responder->ReceivedRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].size(), 48u);
    EXPECT_EQ(requests[0][0], 0x1B);
    EXPECT_TRUE(std::all_of(requests[0].begin() + 1, requests[0].end(), [](auto b) { return b == 0; }));
}

TEST_F(TimeSntpClientTest, TheFirstHostThatAnswersEndsTheFetch) {
    servers.responder->AnswerWith(kNewYear2024, 0);

    NetworkTime time = client.GetNetworkTime({"127.0.0.1", "127.0.0.2", "127.0.0.3"});

    EXPECT_EQ(time, NetworkTime{sys_days{2024y / January / 1}});
    EXPECT_TRUE(SocketExceptions().empty());
    EXPECT_EQ(servers.responder->Requests(), 1);
    EXPECT_EQ(servers.silent[0]->Received(), 0);
    EXPECT_EQ(servers.silent[1]->Received(), 0);
}

TEST_F(TimeSntpClientTest, NoHostAnsweringGivesTheZeroDate) {
    // 127.0.0.9 has nothing bound on the port: the socket reports the refusal.
    NetworkTime time = client.GetNetworkTime({"no-such-host.invalid", "127.0.0.2", "127.0.0.3", "127.0.0.9"});

    EXPECT_EQ(time, kZeroDate);
    EXPECT_EQ(time, NetworkTime{sys_days{year{1} / January / 1}});
    auto errors = SocketExceptions();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_NE(errors[3].find("127.0.0.9"), std::string::npos) << errors[3];
    EXPECT_EQ(client.GetNetworkTime({}), kZeroDate);
}

TEST_F(TimeSntpClientTest, AShortReplyIsAFailureOfThatHost) {
    servers.responder->AnswerWith(kNewYear2024, 0);
    servers.responder->CutRepliesTo(44);

    EXPECT_EQ(client.GetNetworkTime({"127.0.0.1"}), kZeroDate);
    auto errors = SocketExceptions();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("44 of 48 bytes"), std::string::npos) << errors[0];

    // The next host in the list still gets its turn.
    test::SntpResponder whole("127.0.0.4", servers.Port());
    whole.AnswerWith(kNewYear2024, 0);
    EXPECT_EQ(client.GetNetworkTime({"127.0.0.1", "127.0.0.4"}), NetworkTime{sys_days{2024y / January / 1}});
}

// A stop requested while a silent host keeps the client waiting ends the wait: the zero date, no
// error for the host cut short, and the host after it is never asked.
TEST_F(TimeSntpClientTest, AStopRequestEndsTheWaitAndAsksNoFurtherHost) {
    SntpClient patient{{.port = servers.Port(), .receiveTimeout = 60s}};
    servers.responder->AnswerWith(kNewYear2024, 0);
    std::stop_source stop;
    std::thread stopper([&] {
        while (servers.silent[0]->Received() == 0)
            std::this_thread::sleep_for(1ms);
        stop.request_stop();
    });

    NetworkTime time = patient.GetNetworkTime({"127.0.0.2", "127.0.0.1"}, stop.get_token());
    stopper.join();

    EXPECT_EQ(time, kZeroDate);
    EXPECT_TRUE(SocketExceptions().empty());
    EXPECT_EQ(servers.responder->Requests(), 0);
    // A stop requested before the call asks nobody.
    EXPECT_EQ(patient.GetNetworkTime({"127.0.0.1"}, stop.get_token()), kZeroDate);
    EXPECT_EQ(servers.responder->Requests(), 0);
}

struct TimestampCase {
    std::uint32_t seconds;
    std::uint32_t fraction;
    std::uint64_t milliseconds;  // since 1900-01-01
    NetworkTime time;
};

TEST_F(TimeSntpClientTest, TheTransmitTimestampBecomesWholeMillisecondsAfter1900) {
    const sys_days newYear2024{2024y / January / 1};
    const TimestampCase cases[] = {
        {0, 0, 0, sys_days{1900y / January / 1}},
        {2'208'988'800, 0, 2'208'988'800'000, NetworkTime{}},  // the Unix epoch
        {kNewYear2024, 0x8000'0000, 3'913'056'000'500, newYear2024 + 500ms},
        {kNewYear2024, 0xFFFF'FFFF, 3'913'056'000'999, newYear2024 + 999ms},  // not a whole second
        {kNewYear2024, 4'294'967, 3'913'056'000'000, newYear2024},            // just under 1 ms
        {kNewYear2024, 4'294'968, 3'913'056'000'001, newYear2024 + 1ms},      // just over 1 ms
        {0xFFFF'FFFF, 0xFFFF'FFFF, 4'294'967'295'999,
         sys_days{2036y / February / 7} + 6h + 28min + 15s + 999ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s + " + std::to_string(c.fraction) + " / 2^32 s");
        servers.responder->AnswerWith(c.seconds, c.fraction);
        EXPECT_EQ(client.GetNetworkTime({"127.0.0.1"}), c.time);

        SntpClient::Packet reply{};
        for (int i = 0; i < 4; ++i) {
            reply[40 + i] = static_cast<std::uint8_t>(c.seconds >> (24 - 8 * i));
            reply[44 + i] = static_cast<std::uint8_t>(c.fraction >> (24 - 8 * i));
        }
        EXPECT_EQ(SntpClient::TransmitMilliseconds(reply), c.milliseconds);
    }
    EXPECT_TRUE(SocketExceptions().empty());
}

}  // namespace
}  // namespace bv::services
