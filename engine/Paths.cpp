/*
 * Chooses the data folder and does the file work directly on POSIX calls, with errno carrying the
 * reason for a failure. WriteFileAtomically is the base; KeepCopyAside builds on it and shares
 * RenameAside with KeepAside. Temporary names must keep matching the patterns in
 * RemoveWriteLeftovers, or interrupted writes would stay behind. State shared between threads is
 * the folder override, under its mutex, and an atomic name counter.
 */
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
#include <vector>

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
    // HOME unset or empty: the user database is asked next, and the current directory is the last
    // resort.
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
    // write may accept only part of the data, so the rest is offered again; an interrupted call is
    // simply repeated.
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
    // Only "not supported" leads to the fallback. Other errors, EEXIST included, are final, and
    // errno is left for RenameAside to read.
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
        // The lock covers only the choice of folder; creating it and logging happen outside.
        std::lock_guard lock(dataDirMutex);
        dir = dataDirOverride.empty() ? EnvironmentDataDir() : dataDirOverride;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        Log::Error("Data folder " + dir.string() + " could not be created: " + ec.message());
        return dir;
    }
    // The profile, friends and sessions are the player's alone.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    return dir;
}

void Paths::SetDataDir(const std::filesystem::path& dir) {
    std::lock_guard lock(dataDirMutex);
    dataDirOverride = dir;
}

bool Paths::WriteFileAtomically(const std::filesystem::path& path, std::string_view contents) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    // The temporary file sits in the target's folder because rename cannot cross file systems.
    // Process id and counter keep names apart between processes and threads: "profile.json" in
    // process 4321 first becomes ".profile.json.tmp-4321-0".
    std::filesystem::path temp = folder / ("." + path.filename().string() + ".tmp-" +
                                           std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A unique name opened with O_EXCL | O_NOFOLLOW: never someone else's file, never through a link.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved because logging may overwrite errno, which callers can pass to IsDiskFault.
        int error = errno;
        Log::Error("Could not write " + path.string() + ": " + std::strerror(error));
        errno = error;
        return false;
    }
    int error = 0;
    // The data must be on disk before the rename, otherwise a crash could leave the new name
    // pointing at incomplete contents.
    if (!WriteAll(fd, contents) || ::fsync(fd) != 0)
        error = errno;
    // The descriptor is closed on failure too, and the first error is the one reported.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        Log::Error("Could not write " + path.string() + ": " + std::strerror(error));
        errno = error;
        return false;
    }
    // The rename is durable only once the folder's entry is on disk.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place here, so failing to open or sync the folder does not turn
    // the result into a failure.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

namespace {

// Renames `from` to the first free "<path>.corrupt-<unix seconds>[-n]"; empty when it failed.
std::filesystem::path RenameAside(const std::filesystem::path& from, const std::filesystem::path& path) {
    std::string base =
        path.string() + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    // The time is read once, so the attempts share a stamp: base, base-2, base-3, up to base-999.
    // Only a taken name moves on to the next; another error ends the search.
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::filesystem::path target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (RenameNoReplace(from, target))
            return target;
        if (errno != EEXIST)
            break;
    }
    return {};
}

}  // namespace

std::filesystem::path Paths::KeepAside(const std::filesystem::path& path) {
    auto target = RenameAside(path, path);
    if (target.empty())
        Log::Error("Could not move " + path.string() + " aside: " + ErrnoText());
    return target;
}

std::filesystem::path Paths::KeepCopyAside(const std::filesystem::path& path, std::string_view contents) {
    std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::filesystem::path temp =
        folder / ("." + path.filename().string() + ".aside-" + std::to_string(::getpid()));
    std::filesystem::path target;
    // The copy is written in full under a hidden name first, so the ".corrupt-" name never shows a
    // partial file. A failed write skips the rename and leaves its errno for the log below.
    if (WriteFileAtomically(temp, contents)) {
        target = RenameAside(temp, path);
        // Kept across the unlink, which finds nothing after a successful rename and would replace
        // the rename's own error after a failed one.
        int error = errno;
        ::unlink(temp.c_str());
        errno = error;
    }
    if (target.empty())
        Log::Error("Could not keep a copy of " + path.string() + " aside: " + ErrnoText());
    return target;
}

void Paths::RemoveWriteLeftovers(const std::filesystem::path& folder) {
    std::error_code ec;
    // Paths are collected first and removed afterwards, so the folder does not change while it is
    // being iterated. A folder that cannot be opened yields no entries.
    std::vector<std::filesystem::path> leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // Also "<name>.tmp", the fixed temporary name earlier versions wrote secrets through.
        bool leftover =
            (name.size() > 1 && name[0] == '.' &&
             (name.find(".tmp-") != std::string::npos || name.find(".aside-") != std::string::npos)) ||
            name.ends_with(".tmp");
        if (leftover && entry.is_regular_file(ec))
            leftovers.push_back(entry.path());
    }
    for (const auto& path : leftovers)
        if (::unlink(path.c_str()) == 0)
            Log::Info("Removed " + path.string() + ", left by an interrupted write");
}

// Takes the value as an argument, so callers should copy errno straight after the failed write.
bool Paths::IsDiskFault(int error) {
    return error == ENOSPC || error == EIO || error == EROFS || error == EDQUOT || error == EFBIG;
}

}  // namespace bv
