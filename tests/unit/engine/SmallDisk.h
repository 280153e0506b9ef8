#pragma once
// A small real disk for tests of a full disk (no injected fault): a 2 MB tmpfs mounted in a mount
// namespace of the test process's own, then filled to the last byte. Where the system allows no
// namespace, MountSmallDisk is false and the test skips.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace bv::test {

inline bool WriteProcFile(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace for this process (a user namespace too when it is not privileged), with
// mounts kept from the rest of the system, and a 2 MB tmpfs on `dir`.
inline bool MountSmallDisk(const std::filesystem::path& dir) {
    if (::unshare(CLONE_NEWNS) != 0) {
        uid_t uid = ::getuid();
        gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        WriteProcFile("/proc/self/setgroups", "deny");
        if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=2m,mode=0700") == 0;
}

// Fills the disk of `dir` with one file; true when the disk is full.
inline bool FillDisk(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<char> block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    bool full = errno == ENOSPC;
    for (char c = 'x'; ::write(fd, &c, 1) == 1;) {
    }
    ::close(fd);
    return full;
}

inline void UnmountSmallDisk(const std::filesystem::path& dir) {
    ::umount2(dir.c_str(), MNT_DETACH);
}

}  // namespace bv::test
