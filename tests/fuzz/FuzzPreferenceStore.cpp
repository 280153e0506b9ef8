// The preference file as the store loads it: never a crash, and what it writes back loads whole.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Log.h"
#include "engine/PreferenceStore.h"

namespace {

std::filesystem::path Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "bv-fuzz-prefs-XXXXXX").string();
        bv::Log::SetConsole(false);
        return std::filesystem::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::filesystem::path folder = Folder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto file = folder / "prefs.json";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    bv::PreferenceStore store(file);
    auto keys = store.Keys();
    if (!store.Flush())
        return 0;
    bv::PreferenceStore reread(file);
    if (reread.Keys() != keys || reread.ToJson() != store.ToJson())
        std::abort();  // the store wrote what it cannot read back
    return 0;
}
