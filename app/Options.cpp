/*
 * Turns the command line into an Options record, or into one error message about the argument at
 * fault. ParseOptions walks argv once, storing texts as given and numbers after a range check,
 * then tests the collected paths against the file system. The path tests wait for the end of the
 * loop, so an unknown option is reported before a missing file. On failure the record may be
 * partly filled and must not be used.
 */
#include "app/Options.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

// The header's extern declaration gives this constant external linkage; without that include it
// would be local to this file. A new option needs its line here as well as a branch in
// ParseOptions.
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
    "  --size WxH               window size; headless, the screen the game lays out for and\n"
    "                           its screenshots' size\n";

namespace {

constexpr double kMaxDeviceTime = 2147483647;
constexpr std::uint64_t kMaxSide = 16384;

// Digits only: no sign, no space, no overflow.
bool WholeNumber(std::string_view text, std::uint64_t& out) {
    // from_chars stops quietly at the first foreign character: "12a" sets out to 12 and leaves end
    // at the "a". The comparison with the end of the text refuses that, but out has changed by
    // then, so callers pass a local and copy it on success.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the next argument as it stands and moves i past it, so the loop does not read it
        // as an option. In "--seed -5" the "-5" therefore reaches the number check and gets its
        // message.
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
        } else if (arg == "--seed") {
            if (!value(text))
                return false;
            std::uint64_t seed = 0;
            if (!WholeNumber(text, seed)) {
                error = "--seed: not a whole number from 0 to 18446744073709551615: " + text;
                return false;
            }
            o.seed = seed;
        } else if (arg == "--device-time") {
            if (!value(text))
                return false;
            // Unix seconds the 32-bit timestamps of the game can hold.
            char* end = nullptr;
            double seconds = std::strtod(text.c_str(), &end);
            // strtod reads an empty text as 0 with end at the terminator, and accepts "nan", for
            // which both range comparisons are false; hence the separate tests for these.
            if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0 ||
                seconds > kMaxDeviceTime) {
                error = "--device-time: not a number of seconds from 0 to 2147483647: " + text;
                return false;
            }
            o.deviceTime = seconds;
        } else if (arg == "--size") {
            if (!value(text))
                return false;
            size_t x = text.find('x');
            std::uint64_t width = 0, height = 0;
            // The npos test comes first because npos + 1 wraps to 0 and the height would be read
            // from the whole text. "540x960" splits at 3 into "540" and "960"; "540x960x2" fails
            // on "960x2".
            if (x == std::string::npos || !WholeNumber(text.substr(0, x), width) ||
                !WholeNumber(text.substr(x + 1), height) || width == 0 || height == 0 || width > kMaxSide ||
                height > kMaxSide) {
                error = "--size: not a size WxH of 1 to 16384 pixels each: " + text;
                return false;
            }
            o.width = static_cast<int>(width);
            o.height = static_cast<int>(height);
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    // A folder or a missing file given for a file is said now, not found out half-way.
    namespace fs = std::filesystem;
    std::error_code ec;
    // Given an error_code, the query returns false instead of throwing, so a path that can't be
    // examined is refused like a missing one.
    auto isFile = [&](const std::string& path) { return fs::is_regular_file(path, ec); };
    if (!o.script.empty() && !isFile(o.script)) {
        error = "--script: not a readable file: " + o.script;
        return false;
    }
    for (const auto& file : o.settingsFiles)
        if (!isFile(file)) {
            error = "--settings: not a readable file: " + file;
            return false;
        }
    if (!o.screenshot.empty() && fs::is_directory(o.screenshot, ec)) {
        error = "--screenshot: a folder, not a file name: " + o.screenshot;
        return false;
    }
    // A folder that does not exist yet passes; only an existing path of another kind is refused.
    for (const auto* dir : {&o.dataDir, &o.resources})
        if (!dir->empty() && fs::exists(*dir, ec) && !fs::is_directory(*dir, ec)) {
            error = "not a folder: " + *dir;
            return false;
        }
    // Set after the loop, so a script implies headless wherever it stands among the options.
    if (!o.script.empty())
        o.headless = true;
    return true;
}
