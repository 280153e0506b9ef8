#pragma once
// Cryptographically strong randomness (OpenSSL RAND_bytes) for keys, user IDs and session tokens.
// Thread-safe. Aborts the operation with an empty result only if the system source fails.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bv::backend {

// Fills out with n random bytes; false when the random source failed.
bool SecureRandomBytes(size_t n, std::vector<uint8_t>& out);
// n characters drawn uniformly from alphabet (no modulo bias); empty when the source failed.
std::string SecureRandomString(size_t n, std::string_view alphabet);

}  // namespace bv::backend
