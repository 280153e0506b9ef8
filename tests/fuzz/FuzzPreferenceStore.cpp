// The preference file as the store loads it: never a crash, and what it writes back loads whole.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/PreferenceStore.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& folder = bv::fuzz::Folder("prefs");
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
