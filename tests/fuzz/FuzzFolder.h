#pragma once
// A folder of the fuzz target's own under the temp folder, made at the first call and removed with
// everything in it when the process ends, so runs over the corpus leave nothing behind.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/Log.h"

namespace bv::fuzz {

inline const std::filesystem::path& Folder(const std::string& name) {
    struct Made {
        std::filesystem::path path;
        explicit Made(const std::string& name) {
            Log::SetConsole(false);
            std::string pattern =
                (std::filesystem::temp_directory_path() / ("bv-fuzz-" + name + "-XXXXXX")).string();
            path = ::mkdtemp(pattern.data());
        }
        ~Made() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Made made(name);
    return made.path;
}

}  // namespace bv::fuzz
