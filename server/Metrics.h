#pragma once
// The server's counters, read by the metrics endpoint in the Prometheus text format: requests and
// error answers (status 400 and above) by method, open event streams, and the latency of durable
// database writes (from the request to the commit) as a histogram. Thread-safe, lock-free.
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
};

}  // namespace bv::server
