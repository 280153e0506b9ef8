#include "services/common/SecretFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/Log.h"

namespace bv::services {

std::string SecretFile::Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string secret = text.str();
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r'))
        secret.pop_back();
    if (!secret.empty())
        Log::Redact(secret);
    return secret;
}

bool SecretFile::Write(const std::string& path, const std::string& secret) {
    Log::Redact(secret);
    std::string temp = path + ".tmp";
    // Created 0600 from the start, so the secret is never readable by others, even briefly.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok =
        ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

void SecretFile::Remove(const std::string& path) {
    ::unlink(path.c_str());
}

}  // namespace bv::services
