#include "backend/common/MovedFile.h"

#include <ctime>
#include <filesystem>

namespace bv::backend {

bool SetAsideMovedFile(const std::string& file, std::string* error) {
    // Never over an earlier backup (a second move in the same second, or by a second server).
    const std::string stamp = ".moved-" + std::to_string(std::time(nullptr));
    std::string suffix = stamp;
    std::error_code taken;
    for (int n = 2; std::filesystem::exists(file + suffix, taken); ++n)
        suffix = stamp + "-" + std::to_string(n);
    // The journal files first: the main file going last marks the move as done.
    for (const char* part : {"-wal", "-shm", ""}) {
        std::error_code ec;
        const std::string from = file + part;
        if (!std::filesystem::exists(from, ec))
            continue;
        std::filesystem::rename(from, file + suffix + part, ec);
        if (ec && std::filesystem::exists(from, ec)) {
            if (error)
                *error = file + " could not be set aside: " + ec.message();
            return false;
        }
    }
    return true;
}

}  // namespace bv::backend
