#include "engine/Paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "engine/Log.h"

namespace bv {
namespace {

std::mutex dataDirMutex;
std::filesystem::path dataDirOverride;

std::filesystem::path EnvironmentDataDir() {
    // The XDG rules ignore a relative XDG_DATA_HOME.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return std::filesystem::path(xdg) / "brainvoy";
    const char* home = std::getenv("HOME");
    std::string homeDir = home != nullptr && home[0] != '\0' ? home : "";
    if (homeDir.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
            homeDir = pw->pw_dir;
    }
    if (homeDir.empty())
        homeDir = ".";
    return std::filesystem::path(homeDir) / ".local" / "share" / "brainvoy";
}

std::string ErrnoText() {
    return std::strerror(errno);
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Renames without replacing an existing target; false with EEXIST when the name is taken.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // Filesystems without RENAME_NOREPLACE: a hard link fails when the target exists.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

std::filesystem::path Paths::DataDir() {
    std::filesystem::path dir;
    {
        std::lock_guard lock(dataDirMutex);
        dir = dataDirOverride.empty() ? EnvironmentDataDir() : dataDirOverride;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        Log::Error("Data folder " + dir.string() + " could not be created: " + ec.message());
    return dir;
}

void Paths::SetDataDir(const std::filesystem::path& dir) {
    std::lock_guard lock(dataDirMutex);
    dataDirOverride = dir;
}

bool Paths::WriteFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::filesystem::path temp = folder / ("." + path.filename().string() + ".tmp-" +
                                           std::to_string(::getpid()) + "-" + std::to_string(counter++));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::Error("Could not write " + path.string() + ": " + ErrnoText());
        return false;
    }
    bool ok = WriteAll(fd, contents) && ::fsync(fd) == 0;
    std::string reason = ok ? "" : ErrnoText();
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = ErrnoText();
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        reason = ErrnoText();
    }
    if (!ok) {
        ::unlink(temp.c_str());
        Log::Error("Could not write " + path.string() + ": " + reason);
        return false;
    }
    // The rename is durable only once the folder's entry is on disk.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::filesystem::path Paths::KeepAside(const std::filesystem::path& path) {
    std::string base =
        path.string() + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::filesystem::path target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (RenameNoReplace(path, target))
            return target;
        if (errno != EEXIST)
            break;
    }
    Log::Error("Could not move " + path.string() + " aside: " + ErrnoText());
    return {};
}

}  // namespace bv
