/*
 * Draws random bytes from OpenSSL and maps them onto the characters of an alphabet, giving no
 * partial string when the source fails.
 */
#include "backend/common/SecureRandom.h"

#include <openssl/rand.h>

namespace bv::backend {

bool SecureRandomBytes(size_t n, std::vector<uint8_t>& out) {
    out.resize(n);
    return n == 0 || RAND_bytes(out.data(), static_cast<int>(n)) == 1;
}

// The alphabet must have 1 to 256 characters, as one byte picks one character.
std::string SecureRandomString(size_t n, std::string_view alphabet) {
    std::string result;
    result.reserve(n);
    // Rejection sampling keeps every character equally likely for any alphabet size.
    const unsigned limit = 256 - 256 % alphabet.size();
    std::vector<uint8_t> bytes;
    while (result.size() < n) {
        if (!SecureRandomBytes(n, bytes))
            return {};
        for (uint8_t b : bytes) {
            // With 62 characters the limit is 248: bytes 248 to 255 would favour the first 8
            // characters, so they are dropped and another round fills the gap.
            if (b >= limit)
                continue;
            result.push_back(alphabet[b % alphabet.size()]);
            if (result.size() == n)
                break;
        }
    }
    return result;
}

}  // namespace bv::backend
