#include "app/Options.h"

#include <cstdlib>
#include <string_view>

const char* const kUsage =
    "usage: brainvoy [options]\n"
    "  --headless               run without a window\n"
    "  --script FILE            run an automation script (headless, virtual time)\n"
    "  --screenshot OUT.png     save the last frame as a PNG when the script ends\n"
    "  --data-dir DIR           where the profile and preferences live\n"
    "  --resources DIR          the folder holding content/ and assets/\n"
    "  --seed N                 seed of the random source\n"
    "  --locale LL_CC           device locale (\"none\" for no locale)\n"
    "  --device-id ID           device identifier\n"
    "  --device-time SECONDS    where the device clock starts (headless)\n"
    "  --settings FILE          settings layered over content/settings.json\n"
    "  --set KEY=VALUE          one setting\n"
    "  --size WxH               window size\n";

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--script") {
            if (!value(o.script))
                return false;
        } else if (arg == "--screenshot") {
            if (!value(o.screenshot))
                return false;
        } else if (arg == "--data-dir") {
            if (!value(o.dataDir))
                return false;
        } else if (arg == "--resources") {
            if (!value(o.resources))
                return false;
        } else if (arg == "--locale") {
            if (!value(o.locale))
                return false;
        } else if (arg == "--device-id") {
            if (!value(o.deviceId))
                return false;
        } else if (arg == "--settings") {
            if (!value(text))
                return false;
            o.settingsFiles.push_back(text);
        } else if (arg == "--set") {
            if (!value(text))
                return false;
            o.assignments.push_back(text);
        } else if (arg == "--seed" || arg == "--device-time" || arg == "--size") {
            if (!value(text))
                return false;
            char* end = nullptr;
            if (arg == "--seed") {
                o.seed = std::strtoull(text.c_str(), &end, 10);
            } else if (arg == "--device-time") {
                o.deviceTime = std::strtod(text.c_str(), &end);
            } else {
                o.width = static_cast<int>(std::strtol(text.c_str(), &end, 10));
                if (end && *end == 'x')
                    o.height = static_cast<int>(std::strtol(end + 1, &end, 10));
                if (o.width <= 0 || o.height <= 0)
                    end = nullptr;
            }
            if (!end || *end != '\0' || text.empty()) {
                error = std::string(arg) + ": not a valid value: " + text;
                return false;
            }
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    if (!o.script.empty())
        o.headless = true;
    return true;
}
