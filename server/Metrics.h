#pragma once
// The server's counters, read by the metrics endpoint in the Prometheus text format: requests and
// error answers (status 400 and above) by method, open event streams, the latency of durable
// database writes (from the request to the commit) as a histogram, writes the store could not take
// (answered 503) and, with a shared store, whether it is reachable. Thread-safe, lock-free.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace bv::server {

class Metrics {
  public:
    void CountRequest(const std::string& method, int status);
    void StreamOpened() { ++openStreams_; }
    void StreamClosed() { --openStreams_; }
    void WriteLatency(double seconds);
    void StoreRefusedWrite() { ++storeRefusals_; }
    // Reported from now on as the gauge brainvoy_store_up (absent until first set).
    void SetStoreUp(bool up) { storeUp_ = up ? 1 : 0; }

    int64_t OpenStreams() const { return openStreams_; }
    int64_t Requests() const;
    std::string Text() const;

  private:
    static constexpr std::array<double, 10> kBuckets{0.0001, 0.00025, 0.0005, 0.001, 0.0025,
                                                     0.005,  0.01,    0.025,  0.1,   1.0};
    static constexpr std::array<const char*, 6> kMethods{"GET", "PUT", "POST", "PATCH", "DELETE", "OTHER"};
    std::array<std::atomic<int64_t>, kMethods.size()> requests_{};
    std::array<std::atomic<int64_t>, kMethods.size()> errors_{};
    std::atomic<int64_t> openStreams_{0};
    std::array<std::atomic<int64_t>, kBuckets.size()> latencyBuckets_{};
    std::atomic<int64_t> latencyCount_{0};
    std::atomic<int64_t> latencyMicros_{0};
    std::atomic<int64_t> storeRefusals_{0};
    std::atomic<int> storeUp_{-1};
};

}  // namespace bv::server
