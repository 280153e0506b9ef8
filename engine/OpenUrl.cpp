#include "engine/OpenUrl.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "engine/Log.h"

extern char** environ;

namespace bv {
namespace {

bool launching = false;

bool IsWebAddress(const std::string& url) {
    auto startsWith = [&](const char* prefix) { return url.rfind(prefix, 0) == 0; };
    if (!startsWith("http://") && !startsWith("https://"))
        return false;
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7f)
            return false;
    return true;
}

}  // namespace

void SetUrlLaunching(bool launch) {
    launching = launch;
}

bool UrlLaunching() {
    return launching;
}

bool OpenUrl(const std::string& url) {
    // An address from a settings file must not pick another handler (file:, a local program).
    if (!IsWebAddress(url)) {
        Log::Error("Open URL refused, not a web address: " + url);
        return false;
    }
    Log::Info("Open URL: " + url);
    if (!launching)
        return true;
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ); error != 0) {
        Log::Error("Open URL: xdg-open could not be started");
        return true;
    }
    // The browser opener may take a while; reaping it off the main thread keeps no zombie.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace bv
