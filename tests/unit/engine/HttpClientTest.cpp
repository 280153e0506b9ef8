#include "engine/HttpClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/Resources.h"
#include "tests/unit/engine/TempDir.h"
#include "tests/unit/engine/TestPng.h"

namespace bv {
namespace {

using namespace std::chrono_literals;

// A small HTTP/1.1 server on 127.0.0.1 (a free port), one thread per connection. Routes:
//   /hello        200 "hello world"        /flag.png    200, a 3x2 PNG
//   /broken.png   200, not a picture       /missing     404 "no such thing"
//   /close        closes without answering /slow        never answers (until the server stops)
//   /redirect     302 to /hello            /echo (POST) 200, the method, X-Test header and body
class TestServer {
  public:
    TestServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("test server could not listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    ~TestServer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        acceptor_.join();
        for (auto& t : connections_)
            t.join();
        ::close(listener_);
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int Port() const { return port_; }

  private:
    void Accept() {
        while (true) {
            {
                std::lock_guard lock(mutex_);
                if (stop_)
                    return;
            }
            pollfd wait{listener_, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            connections_.emplace_back([this, client] { Serve(client); });
        }
    }

    void Serve(int client) {
        std::string request;
        char buffer[4096];
        size_t headerEnd;
        while ((headerEnd = request.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(client);
                return;
            }
            request.append(buffer, n);
        }
        std::string head = request.substr(0, headerEnd);
        size_t contentLength = 0;
        if (auto at = head.find("Content-Length: "); at != std::string::npos)
            contentLength = std::stoul(head.substr(at + 16));
        while (request.size() < headerEnd + 4 + contentLength) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, n);
        }
        std::string body = request.substr(headerEnd + 4);
        std::string method = head.substr(0, head.find(' '));
        std::string path =
            head.substr(method.size() + 1, head.find(' ', method.size() + 1) - method.size() - 1);
        path = path.substr(0, path.find('?'));

        if (path == "/close") {
            ::close(client);
            return;
        }
        if (path == "/slow") {
            std::unique_lock lock(mutex_);
            stopped_.wait(lock, [this] { return stop_; });
            ::close(client);
            return;
        }
        int status = 200;
        std::string extra, content;
        if (path == "/hello") {
            content = "hello world";
        } else if (path == "/flag.png") {
            content = test::EncodePng(3, 2);
        } else if (path == "/broken.png") {
            content = "this is not a picture";
        } else if (path == "/redirect") {
            status = 302;
            extra = "Location: /hello\r\n";
        } else if (path == "/echo") {
            std::string header;
            if (auto at = head.find("X-Test: "); at != std::string::npos)
                header = head.substr(at + 8, head.find("\r\n", at) - at - 8);
            content = method + "|" + header + "|" + body;
        } else {
            status = 404;
            content = "no such thing";
        }
        std::string reason = status == 200 ? "OK" : status == 302 ? "Found" : "Not Found";
        std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + extra +
                               "Content-Length: " + std::to_string(content.size()) +
                               "\r\nConnection: close\r\n\r\n" + content;
        ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
        ::close(client);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> connections_;  // touched by the acceptor only until it is joined
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
};

// Drains the main-thread queue until the request is done; a guard against hanging, not a time check.
void WaitDone(const HttpClient::RequestPtr& request) {
    auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (!request->Done() && std::chrono::steady_clock::now() < giveUp) {
        MainThreadQueue::Instance().Drain();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(request->Done()) << request->Url();
}

class HttpClientTest : public ::testing::Test {
  protected:
    void TearDown() override {
        HttpClient::SetTimeouts(10s, 30s);
        Resources::SetRoot({});
    }
    TestServer server_;
};

TEST_F(HttpClientTest, GetDeliversBytesOnlyWhenTheMainThreadDrains) {
    MainThreadQueue::Instance().Drain();
    auto request = HttpClient::Get(server_.Url("/hello"));
    auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (MainThreadQueue::Instance().Empty() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    // The worker has posted the outcome; the request itself is untouched until the drain.
    EXPECT_FALSE(request->Done());
    EXPECT_EQ(request->Status(), 0);
    EXPECT_TRUE(request->Text().empty());
    MainThreadQueue::Instance().Drain();
    ASSERT_TRUE(request->Done());
    EXPECT_TRUE(request->Ok());
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(request->Text(), "hello world");
    EXPECT_EQ(request->Bytes().size(), 11u);
    EXPECT_EQ(request->Error(), "");
    EXPECT_EQ(request->Picture(), nullptr);
}

TEST_F(HttpClientTest, GetPictureDecodesToRgba) {
    auto request = HttpClient::GetPicture(server_.Url("/flag.png?width=512&height=512"));
    WaitDone(request);
    ASSERT_TRUE(request->Ok()) << request->Error();
    ASSERT_NE(request->Picture(), nullptr);
    EXPECT_EQ(request->Picture()->width, 3);
    EXPECT_EQ(request->Picture()->height, 2);
    const std::uint8_t* pixel = &request->Picture()->rgba[(1 * 3 + 2) * 4];
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{2, 1, 7, 255}));
    EXPECT_EQ(request->Picture()->name, server_.Url("/flag.png"));
}

TEST_F(HttpClientTest, FailuresAreDoneButNotOkWithAClearError) {
    // A port nothing listens on: bind one and close it again.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/hello";
    ::close(probe);

    struct Case {
        std::string url;
        bool picture;
        int status;
        std::string error;
    };
    const Case kCases[] = {
        {server_.Url("/missing"), false, 404, "GET " + server_.Url("/missing") + " failed: HTTP 404"},
        {server_.Url("/close"), false, 0, "GET " + server_.Url("/close") + " failed: "},
        {refused, false, 0, "GET " + refused + " failed: Couldn't connect to server"},
        {server_.Url("/broken.png"), true, 200,
         "GET " + server_.Url("/broken.png") + " failed: the picture could not be decoded"},
        {"ftp://127.0.0.1/file", false, 0, "GET ftp://127.0.0.1/file failed: unsupported address"},
        {"file:///etc/passwd", false, 0, "GET file:///etc/passwd failed: unsupported address"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        LogCapture log;
        auto request = c.picture ? HttpClient::GetPicture(c.url) : HttpClient::Get(c.url);
        WaitDone(request);
        EXPECT_FALSE(request->Ok());
        EXPECT_EQ(request->Status(), c.status);
        EXPECT_EQ(request->Error().rfind(c.error, 0), 0u) << request->Error();
        EXPECT_GT(request->Error().size(), c.error.size() - 1);
        EXPECT_EQ(request->Picture(), nullptr);
        EXPECT_TRUE(log.Contains(c.error));
    }
}

TEST_F(HttpClientTest, NotFoundKeepsTheResponseBody) {
    auto request = HttpClient::Get(server_.Url("/missing"));
    WaitDone(request);
    EXPECT_EQ(request->Text(), "no such thing");
}

TEST_F(HttpClientTest, ASilentServerEndsInATimeout) {
    HttpClient::SetTimeouts(2s, 300ms);
    auto request = HttpClient::Get(server_.Url("/slow"));
    WaitDone(request);
    EXPECT_FALSE(request->Ok());
    EXPECT_EQ(request->Status(), 0);
    EXPECT_NE(request->Error().find("Timeout was reached"), std::string::npos) << request->Error();
}

TEST_F(HttpClientTest, QueriesAndPasswordsStayOutOfErrors) {
    LogCapture log;
    std::string url = "http://user:hunter2pass@127.0.0.1:" + std::to_string(server_.Port()) +
                      "/missing?access_token=SECRET-TOKEN-123#frag";
    auto request = HttpClient::Get(url);
    WaitDone(request);
    EXPECT_EQ(request->Error(), "GET " + server_.Url("/missing") + " failed: HTTP 404");
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find("SECRET-TOKEN-123"), std::string::npos) << line;
        EXPECT_EQ(line.find("hunter2pass"), std::string::npos) << line;
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowed) {
    auto request = HttpClient::Get(server_.Url("/redirect"));
    WaitDone(request);
    EXPECT_TRUE(request->Ok()) << request->Error();
    EXPECT_EQ(request->Text(), "hello world");
}

TEST_F(HttpClientTest, PostSendsBodyAndHeaders) {
    auto request = HttpClient::Post(server_.Url("/echo"), R"({"a":1})",
                                    {"X-Test: yes", "Content-Type: application/json"});
    WaitDone(request);
    ASSERT_TRUE(request->Ok()) << request->Error();
    EXPECT_EQ(request->Text(), R"(POST|yes|{"a":1})");

    auto injected = HttpClient::Post(server_.Url("/echo"), "", {"X-Test: a\r\nX-Other: b"});
    WaitDone(injected);
    EXPECT_FALSE(injected->Ok());
    EXPECT_EQ(injected->Error(), "POST " + server_.Url("/echo") + " failed: a header holds a line break");
}

TEST_F(HttpClientTest, OnDoneRunsOnceOnTheMainThread) {
    auto request = HttpClient::Get(server_.Url("/hello"));
    int calls = 0;
    std::thread::id caller;
    request->OnDone([&, request](HttpRequest& done) {
        ++calls;
        caller = std::this_thread::get_id();
        EXPECT_EQ(&done, request.get());
        EXPECT_TRUE(done.Ok());
    });
    WaitDone(request);
    MainThreadQueue::Instance().Drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(caller, std::this_thread::get_id());
    // The callback held the request; it was released after the call.
    EXPECT_EQ(request.use_count(), 1);

    // Registered after completion: called at once.
    bool late = false;
    request->OnDone([&](HttpRequest&) { late = true; });
    EXPECT_TRUE(late);
}

TEST_F(HttpClientTest, ManyRequestsAtOnceAllComplete) {
    std::vector<HttpClient::RequestPtr> requests;
    for (int i = 0; i < 24; ++i)
        requests.push_back(i % 2 ? HttpClient::Get(server_.Url("/hello"))
                                 : HttpClient::GetPicture(server_.Url("/flag.png")));
    for (const auto& request : requests) {
        WaitDone(request);
        EXPECT_TRUE(request->Ok()) << request->Error();
    }
}

// A harness stepping virtual time waits for the workers instead of guessing how long they take:
// once idle, every outcome is in the main-thread queue, however long the transfer took.
TEST_F(HttpClientTest, WaitIdleReturnsOnceEveryOutcomeIsQueued) {
    EXPECT_TRUE(HttpClient::WaitIdle(0ms));  // nothing asked: idle at once
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int host = HttpClient::RegisterLocalHost("https://held.brainvoy.local/", [&](const LocalHttpRequest&) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released; });
        return LocalHttpResponse{200, "let go"};
    });
    MainThreadQueue::Instance().Drain();
    auto held = HttpClient::Get("https://held.brainvoy.local/a");
    auto quick = HttpClient::Get(server_.Url("/hello"));
    EXPECT_FALSE(HttpClient::WaitIdle(20ms));  // one transfer is still running
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    ASSERT_TRUE(HttpClient::WaitIdle(60s));
    HttpClient::UnregisterLocalHost(host);
    MainThreadQueue::Instance().Drain();
    ASSERT_TRUE(held->Done() && quick->Done());
    EXPECT_EQ(held->Text(), "let go");
    EXPECT_EQ(quick->Text(), "hello world");
}

TEST_F(HttpClientTest, ResAddressesReadShippedAssets) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "root/content");
    std::filesystem::create_directories(dir / "root/assets/flags");
    std::ofstream(dir / "root/assets/flags/FR.png", std::ios::binary) << test::EncodePng(3, 2);
    std::ofstream(dir / "root/secret.txt") << "outside the assets";
    Resources::SetRoot(dir / "root");

    auto picture = HttpClient::GetPicture("res://flags/FR.png");
    WaitDone(picture);
    ASSERT_TRUE(picture->Ok()) << picture->Error();
    EXPECT_EQ(picture->Status(), 200);
    EXPECT_EQ(picture->Picture()->width, 3);

    struct Case {
        const char* url;
        int status;
        const char* error;
    };
    const Case kCases[] = {
        {"res://flags/XX.png", 404, "GET res://flags/XX.png failed: no such asset"},
        {"res://../secret.txt", 404, "GET res://../secret.txt failed: no such asset"},
        {"res:///etc/passwd", 404, "GET res:///etc/passwd failed: no such asset"},
        {"res://flags/FR", 404, "GET res://flags/FR failed: no such asset"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        auto request = HttpClient::Get(c.url);
        WaitDone(request);
        EXPECT_FALSE(request->Ok());
        EXPECT_EQ(request->Status(), c.status);
        EXPECT_EQ(request->Error(), c.error);
        EXPECT_TRUE(request->Text().empty());
    }
    auto post = HttpClient::Post("res://flags/FR.png", "x");
    WaitDone(post);
    EXPECT_EQ(post->Error(), "POST res://flags/FR.png failed: res:// addresses can only be read");
}

TEST_F(HttpClientTest, ShutdownEndsRunningTransfersAndTheNextRequestStartsAgain) {
    auto slow = HttpClient::Get(server_.Url("/slow"));
    // Let a worker pick it up (either way it ends as stopped, running or queued).
    std::this_thread::sleep_for(50ms);
    HttpClient::Shutdown();
    WaitDone(slow);
    EXPECT_FALSE(slow->Ok());
    EXPECT_NE(slow->Error().find("HTTP client stopped"), std::string::npos) << slow->Error();

    auto again = HttpClient::Get(server_.Url("/hello"));
    WaitDone(again);
    EXPECT_TRUE(again->Ok()) << again->Error();
}

}  // namespace
}  // namespace bv
