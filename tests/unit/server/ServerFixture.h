/*
 * Runs a real server inside the test process and talks to it over HTTP. SetUp fills in the
 * settings, Start launches the server and stores its address in `url`, and the helpers build their
 * requests on that address. The settings and the folder belong to the fixture, so a restart brings
 * up a new server over the same files. Tests must read `url` again after a restart, as the port
 * can change.
 */
#pragma once
// A brainvoy-server on a loopback port in a fresh data folder, and guest sign-ins against it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "../engine/TempDir.h"
#include "HttpTestClient.h"
#include "server/BrainvoyServer.h"

namespace bv::test {

struct Guest {
    std::string token;
    std::string uid;
};

class ServerFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Port 0 lets the system pick a free port, so the address is known only after Start.
        settings.port = 0;
        settings.accessLog = "";
        Start();
    }
    void Start() {
        std::string error;
        server = server::BrainvoyServer::Start(settings, dir.Path().string(), &error);
        ASSERT_TRUE(server) << error;
        url = server->Url();
    }
    void Restart() {
        // The old server must go first; Start alone would launch the new one on the same folder
        // before releasing the old.
        server.reset();
        Start();
    }

    Guest SignIn() {
        Reply r = Http("POST", url + "/auth/v1/signInAnonymously");
        EXPECT_EQ(r.status, 200) << r.body;
        auto body = nlohmann::json::parse(r.body, nullptr, false);
        if (!body.is_object())
            return {};
        return {body["token"].get<std::string>(), body["user"]["uid"].get<std::string>()};
    }

    // The stream request of a node, as a peer sends it.
    static std::string StreamRequest(const std::string& path, const std::string& token) {
        return "GET " + path + " HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n" +
               (token.empty() ? "" : "Authorization: Bearer " + token + "\r\n") + "\r\n";
    }

    long Metric(const std::string& name) {
        Reply r = Http("GET", url + "/metrics");
        // The newline and the space make the whole name match, so "a" does not find "a_total". The
        // 2 added below skips those two characters. A metric that is not found gives -1.
        size_t at = r.body.find("\n" + name + " ");
        return at == std::string::npos ? -1 : std::stol(r.body.substr(at + name.size() + 2));
    }

    // Declared before the server, so it is destroyed after it and the folder outlasts its user.
    TempDir dir;
    server::ServerSettings settings;
    std::unique_ptr<server::BrainvoyServer> server;
    std::string url;
};

}  // namespace bv::test
