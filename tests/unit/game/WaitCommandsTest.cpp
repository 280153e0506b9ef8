// The script commands that wait for the game (wait-scene, wait-visible): a download that takes
// real time reaches the game within the wait however few frames the wait allows, as a question's
// picture on the loading screen does on a loaded machine; a wait that nothing ends still ends
// after its game time.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"
#include "game/automation/SceneCommands.h"
#include "game/automation/ScriptRunner.h"

namespace {

constexpr const char* kSlowHost = "https://slow.brainvoy.test/";

TEST(WaitCommandsTest, ADownloadSlowerThanTheWaitsFramesStillLandsWithinIt) {
    SceneCommands::Register();
    // A worker far slower than the wait's six frames would take in virtual time.
    int host = bv::HttpClient::RegisterLocalHost(kSlowHost, [](const bv::LocalHttpRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return bv::LocalHttpResponse{200, "here"};
    });
    struct Row {
        const char* script;
        bool loadsScene;  // the download opens Target; otherwise it shows Arrived
        int exitCode;
    } rows[] = {{"wait-scene Target 0.1\n", true, 0},
                {"wait-visible Arrived 0.1\n", false, 0},
                {"wait-visible Nothing 0.1\n", false, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.script);
        auto engine = std::make_unique<bv::Engine>();
        engine->RegisterScene("Start", [loads = row.loadsScene](bv::Node& root) {
            bv::Ref<bv::Node> arrived(root.CreateChild("Arrived"));
            arrived->SetActive(false);
            bv::HttpClient::Get(std::string(kSlowHost) + "picture")
                ->OnDone([arrived, loads](bv::HttpRequest& request) {
                    if (!request.Ok())
                        return;
                    if (loads)
                        bv::Engine::Current().LoadScene("Target");
                    else if (arrived)
                        arrived->SetActive(true);
                });
        });
        engine->RegisterScene("Target", [](bv::Node&) {});
        engine->LoadScene("Start");
        ScriptRunner runner(*engine);
        EXPECT_EQ(runner.Run(row.script, "wait"), row.exitCode);
        bv::HttpClient::WaitIdle(std::chrono::seconds(5));
        bv::MainThreadQueue::Instance().Drain();
    }
    bv::HttpClient::UnregisterLocalHost(host);
}

}  // namespace
