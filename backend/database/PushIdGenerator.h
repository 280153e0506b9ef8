#pragma once
// Generated child keys: 20 characters, unique, and sorting (in byte order) in creation order.
// The first 8 characters encode the creation time in milliseconds in a 64-character alphabet whose
// byte order matches its digit order; the last 12 are random, and within one millisecond (or when
// the clock steps back) they are the previous key's plus one, so keys made in a row still sort.
// Thread-safe.
#include <cstdint>
#include <mutex>
#include <string>

namespace bv::backend {

class PushIdGenerator {
  public:
    // The key for a creation at nowMs (milliseconds since 1970).
    std::string Next(int64_t nowMs);
    std::string Next();

    // The process-wide generator every database and client uses.
    static PushIdGenerator& Shared();

    static constexpr const char* kAlphabet =
        "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

  private:
    std::mutex mutex_;
    int64_t lastMs_ = -1;
    int lastRandom_[12] = {};
};

}  // namespace bv::backend
