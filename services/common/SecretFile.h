#pragma once
// A small file that holds one secret of this device (a sign-in grant, an access token): read,
// written atomically with mode 0600 through a unique temporary file (Paths::WriteFileAtomically), removed.
// Every secret read or written is registered with Log::Redact. Any thread; callers serialise access to one
// file.
#include <string>

namespace bv::services {

class SecretFile {
  public:
    // Empty when the file is missing or empty (a trailing line break is dropped).
    static std::string Read(const std::string& path);
    static bool Write(const std::string& path, const std::string& secret);
    static void Remove(const std::string& path);
};

}  // namespace bv::services
