#pragma once
// The command line of brainvoy.
#include <optional>
#include <string>
#include <vector>

struct Options {
    bool headless = false;
    std::string script;
    std::string screenshot;
    std::string dataDir;
    std::string resources;
    std::optional<unsigned long long> seed;
    std::string locale;
    std::string deviceId;
    std::optional<double> deviceTime;
    std::vector<std::string> settingsFiles;
    std::vector<std::string> assignments;
    int width = 540;
    int height = 960;
    bool help = false;
};

// Parses argv; false with `error` set on a bad option: an unknown one, a number that is not
// finite, whole or in its range, a folder or missing file given for a file, a file for a folder.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);
extern const char* const kUsage;
