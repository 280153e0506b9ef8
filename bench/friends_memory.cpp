// The memory a full friends list of pictures costs: the headless game logs in to the embedded
// social network with N friends who play, waits until every friend's picture has arrived, and
// reports its resident memory. Without arguments it runs itself with 0 and with 100 friends and
// prints the growth against its budget (under 10 MB).
//
//   bv_friends_memory            growth of 100 friends over none, with the budget
//   bv_friends_memory N          the resident memory (KB) with N friends, on stdout
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/Device.h"
#include "engine/DeviceClock.h"
#include "engine/Engine.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "engine/Paths.h"
#include "engine/PreferenceStore.h"
#include "engine/Settings.h"
#include "engine/UiComponents.h"
#include "game/Game.h"
#include "game/cloud/FBConnection.h"
#include "game/cloud/SplashScreenManager.h"
#include "services/hub/ServiceHub.h"

namespace {

// The budget is kept in KB because ResidentKb reports KB: 10 * 1024 = 10240.
constexpr long kBudgetKb = 10 * 1024;
constexpr int kFriends = 100;

// Finds the line starting with "VmRSS:" and reads the number after those six characters. atol
// skips the padding and stops at the unit, so "VmRSS:    51234 kB" gives 51234. If there is no
// such line the result is -1, which Measure turns into a failed run.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Builds the JSON by hand: ids run from 100000000000001 upwards, and the comma goes before an
// entry, not after it, so the first has none. A count of 0 leaves an empty array, which is the
// baseline run's input.
void WriteFriends(const std::filesystem::path& file, int count) {
    std::string json = R"({"friends":[)";
    for (int i = 1; i <= count; ++i)
        json += std::string(i > 1 ? "," : "") + R"({"id":")" + std::to_string(100000000000000LL + i) +
                R"(","name":"Friend )" + std::to_string(i) + R"(","plays":true})";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before Measure starts the engine.
    std::ofstream(file) << json << "]}";
}

// Steps frames, each after the sign-in services answered, until `done` or 60 s of real time.
template <class Done>
bool StepUntil(bv::Engine& engine, Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // The condition is asked before the first step and before the time check, so one that holds at
    // the last moment still counts as met. It may also act: Measure passes Tap, which ends the
    // wait with the first click that lands.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        SplashScreenManager::WaitForSignInServices();
        engine.Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Returns false for a missing node, an inactive one, a node without a button and a click that was
// not taken, so StepUntil can simply ask again after the next frame.
bool Tap(bv::Engine& engine, const std::string& name) {
    bv::Node* node = engine.Find(name);
    bv::Button* button = node && node->ActiveInHierarchy() ? node->Get<bv::Button>() : nullptr;
    return button && button->Click();
}

int Measure(int friends) {
    // The process id gives the two child runs directories of their own, and anything left there
    // under the same id is removed first.
    auto data = std::filesystem::temp_directory_path() / ("bv-friends-memory-" + std::to_string(getpid()));
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    bv::Paths::SetDataDir(data);
    bv::Device::SetLocale("en_US");
    bv::Device::SetUniqueIdentifier("5c3a9e17d2b84f60");
    std::string error;
    if (!bv::Settings::Load({}, {"time.servers=time.invalid"}, error)) {  // no network
        std::fprintf(stderr, "bv_friends_memory: %s\n", error.c_str());
        return 1;
    }
    bv::Log::SetConsole(false);
    WriteFriends(data / "social-friends.json", friends);
    bv::PreferenceStore::Open(data / "prefs.json");
    bv::DeviceClock::StartVirtual(bv::DeviceClock::SystemLocalSeconds());
    // Stays -1 unless the wait succeeds and the memory is read; the exit code at the end depends
    // on it.
    long resident = -1;
    {
        // The engine lives in an inner block so that it is destroyed before the service hub is
        // closed and the data directory is deleted.
        bv::Engine engine;
        Game::Register(engine);
        engine.LoadScene(0);
        // Each tap once its button is there: the method choice, then the network's login screen.
        bool ok = true;
        for (const char* button : {"FacebookBtn", "SocialNewAccount", "SocialContinue"})
            ok = ok && StepUntil(engine, [&] { return Tap(engine, button); });
        ok = ok && StepUntil(engine, [&] {
                 FBConnection* fb = FBConnection::Instance;
                 if (!fb || !fb->FriendListRetrieved || engine.ActiveSceneName() != "01_MainMenu")
                     return false;
                 // A missing list is a finished state for the run with 0 friends; with 100 friends
                 // it means waiting on.
                 if (!fb->FriendsList)
                     return friends == 0;
                 for (const auto& user : *fb->FriendsList)
                     if (!user->UserImage)
                         return false;
                 // Pictures alone are not enough: a list of 99 friends who all have one would
                 // otherwise pass for 100.
                 return int(fb->FriendsList->size()) == friends;
             });
        if (!ok) {
            FBConnection* fb = FBConnection::Instance;
            std::fprintf(stderr,
                         "bv_friends_memory: the friends' pictures did not all arrive (scene %s, %s)\n",
                         engine.ActiveSceneName().c_str(),
                         !fb                        ? "no social connection"
                         : !fb->FriendListRetrieved ? "no friends list"
                                                    : "pictures missing");
        } else {
            // Sixty steps of 1/60 s let one more second of game time pass before the memory is
            // read.
            for (int i = 0; i < 60; ++i)
                engine.Step(1.0 / 60);
            resident = ResidentKb();
        }
        bv::HttpClient::Shutdown();
    }
    bv::services::ServiceHub::Close();
    std::filesystem::remove_all(data);
    if (resident < 0)
        return 1;
    // Run in the parent process reads this number from the start of stdout; the diagnostics above
    // go to stderr to stay out of its way.
    std::printf("%ld\n", resident);
    return 0;
}

// Measures in a child process, so that memory kept from one run cannot count towards the other.
// Output that does not start with a number and a nonzero exit status both give -1.
long Run(const std::string& self, int friends) {
    std::string command = "'" + self + "' " + std::to_string(friends);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    long kb = -1;
    if (std::fscanf(pipe, "%ld", &kb) != 1)
        kb = -1;
    return pclose(pipe) == 0 ? kb : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2)
        return Measure(std::atoi(argv[1]));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The runs follow one another, since Run returns after its child has ended.
    long none = Run(self, 0), full = Run(self, kFriends);
    if (none < 0 || full < 0) {
        std::printf("friends' pictures: the measurement failed\n");
        return 1;
    }
    // With 60000 KB for none and 68192 KB for full, growth is 8192 KB, printed as +8.0 MB and "ok"
    // with exit code 0. The limit is strict: a growth of exactly 10240 KB prints "OVER" and exits
    // with 1.
    long growth = full - none;
    std::printf(
        "%d friends with pictures: resident %ld KB against %ld KB without friends, +%.1f MB "
        "(budget: under %ld MB) %s\n",
        kFriends, full, none, growth / 1024.0, kBudgetKb / 1024, growth < kBudgetKb ? "ok" : "OVER");
    return growth < kBudgetKb ? 0 : 1;
}
