#include "backend/database/PushIdGenerator.h"

#include <chrono>
#include <vector>

#include "backend/common/SecureRandom.h"

namespace bv::backend {

PushIdGenerator& PushIdGenerator::Shared() {
    static PushIdGenerator generator;
    return generator;
}

std::string PushIdGenerator::Next() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return Next(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::string PushIdGenerator::Next(int64_t nowMs) {
    std::lock_guard lock(mutex_);
    if (nowMs <= lastMs_) {
        // Same millisecond or a clock that stepped back: keep the last time and count up, so the
        // key still sorts after the previous one.
        nowMs = lastMs_;
        int i = 11;
        for (; i >= 0 && lastRandom_[i] == 63; --i)
            lastRandom_[i] = 0;
        if (i >= 0) {
            ++lastRandom_[i];
        } else {
            // 64^12 keys in one millisecond wrapped around: move to the next millisecond.
            ++nowMs;
        }
    } else {
        std::vector<uint8_t> bytes;
        SecureRandomBytes(12, bytes);
        for (int i = 0; i < 12; ++i)
            lastRandom_[i] = bytes[static_cast<size_t>(i)] % 64;
    }
    lastMs_ = nowMs;

    char id[20];
    int64_t t = nowMs;
    for (int i = 7; i >= 0; --i) {
        id[i] = kAlphabet[t % 64];
        t /= 64;
    }
    for (int i = 0; i < 12; ++i)
        id[8 + i] = kAlphabet[lastRandom_[i]];
    return std::string(id, 20);
}

}  // namespace bv::backend
