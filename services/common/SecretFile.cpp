#include "services/common/SecretFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "engine/Paths.h"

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
    // A unique temporary file created 0600 with O_EXCL | O_NOFOLLOW, then renamed: never readable
    // by others, never written through a link someone planted.
    return Paths::WriteFileAtomically(path, secret);
}

void SecretFile::Remove(const std::string& path) {
    ::unlink(path.c_str());
}

}  // namespace bv::services
