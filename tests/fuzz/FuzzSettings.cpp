// A settings file as a person may write one, and each of its lines as a --set assignment.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/Settings.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path file = bv::fuzz::Folder("settings") / "settings.json";
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
    bv::Settings::ResetToDefaults();
    std::string error;
    bv::Settings::ApplyFile(file, error);
    while (!text.empty()) {
        size_t end = std::min(text.find('\n'), text.size());
        bv::Settings::ApplyAssignment(text.substr(0, end), error);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    bv::Settings::Dump();
    return 0;
}
