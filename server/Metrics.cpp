/*
 * Counts requests and write latencies in atomics and prints them as Prometheus text. The counting
 * methods can run on many threads at once without a lock. Text and Requests read the counters one
 * after another, so their results are not a snapshot of a single instant.
 */
#include "server/Metrics.h"

#include <cstdio>

namespace bv::server {
namespace {

// The order has to match the first five entries of kMethods, since the index picks the counter
// that Text prints under kMethods[i]. The match is case-sensitive: "HEAD" or "get" gives other,
// which is 5 for CountRequest.
size_t MethodIndex(const std::string& method, size_t other) {
    static constexpr const char* kNames[] = {"GET", "PUT", "POST", "PATCH", "DELETE"};
    for (size_t i = 0; i < 5; ++i)
        if (method == kNames[i])
            return i;
    return other;
}

}  // namespace

void Metrics::CountRequest(const std::string& method, int status) {
    size_t i = MethodIndex(method, kMethods.size() - 1);
    // Relaxed order is enough: no other data is published through these counters.
    requests_[i].fetch_add(1, std::memory_order_relaxed);
    if (status >= 400)
        errors_[i].fetch_add(1, std::memory_order_relaxed);
}

void Metrics::WriteLatency(double seconds) {
    // Buckets are cumulative, as the format requires: 0.003 s adds one to each bound from 0.005 to
    // 1.0, five in all. A write of 2 s fits none and shows only in the count and the sum.
    for (size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i])
            latencyBuckets_[i].fetch_add(1, std::memory_order_relaxed);
    latencyCount_.fetch_add(1, std::memory_order_relaxed);
    // Kept in whole microseconds, so the sum is an integer atomic: 0.5 s adds 500000, and a
    // fraction of a microsecond is dropped.
    latencyMicros_.fetch_add(static_cast<int64_t>(seconds * 1e6), std::memory_order_relaxed);
}

int64_t Metrics::Requests() const {
    int64_t total = 0;
    for (const auto& r : requests_)
        total += r.load();
    return total;
}

std::string Metrics::Text() const {
    std::string out;
    char line[160];
    out += "# HELP brainvoy_requests_total HTTP requests answered, by method.\n";
    out += "# TYPE brainvoy_requests_total counter\n";
    for (size_t i = 0; i < kMethods.size(); ++i) {
        std::snprintf(line, sizeof line, "brainvoy_requests_total{method=\"%s\"} %lld\n", kMethods[i],
                      static_cast<long long>(requests_[i].load()));
        out += line;
    }
    out += "# HELP brainvoy_errors_total Requests answered with a status of 400 or above, by method.\n";
    out += "# TYPE brainvoy_errors_total counter\n";
    for (size_t i = 0; i < kMethods.size(); ++i) {
        std::snprintf(line, sizeof line, "brainvoy_errors_total{method=\"%s\"} %lld\n", kMethods[i],
                      static_cast<long long>(errors_[i].load()));
        out += line;
    }
    out += "# HELP brainvoy_open_streams Event streams open now.\n";
    out += "# TYPE brainvoy_open_streams gauge\n";
    std::snprintf(line, sizeof line, "brainvoy_open_streams %lld\n",
                  static_cast<long long>(openStreams_.load()));
    out += line;
    out += "# HELP brainvoy_write_latency_seconds Time from a write request to its durable commit.\n";
    out += "# TYPE brainvoy_write_latency_seconds histogram\n";
    for (size_t i = 0; i < kBuckets.size(); ++i) {
        std::snprintf(line, sizeof line, "brainvoy_write_latency_seconds_bucket{le=\"%g\"} %lld\n",
                      kBuckets[i], static_cast<long long>(latencyBuckets_[i].load()));
        out += line;
    }
    // The +Inf bucket holds every write, so it is the total count and needs no counter of its own.
    std::snprintf(line, sizeof line, "brainvoy_write_latency_seconds_bucket{le=\"+Inf\"} %lld\n",
                  static_cast<long long>(latencyCount_.load()));
    out += line;
    std::snprintf(line, sizeof line, "brainvoy_write_latency_seconds_sum %.6f\n",
                  latencyMicros_.load() / 1e6);
    out += line;
    std::snprintf(line, sizeof line, "brainvoy_write_latency_seconds_count %lld\n",
                  static_cast<long long>(latencyCount_.load()));
    out += line;
    out += "# HELP brainvoy_store_refused_writes_total Writes the store could not take (answered 503).\n";
    out += "# TYPE brainvoy_store_refused_writes_total counter\n";
    std::snprintf(line, sizeof line, "brainvoy_store_refused_writes_total %lld\n",
                  static_cast<long long>(storeRefusals_.load()));
    out += line;
    // Loaded once so the test and the printed value agree; -1 means SetStoreUp was never called,
    // and the gauge is left out.
    if (int up = storeUp_.load(); up >= 0) {
        out += "# HELP brainvoy_store_up Whether the shared store (PostgreSQL) is reachable.\n";
        out += "# TYPE brainvoy_store_up gauge\n";
        out += "brainvoy_store_up " + std::to_string(up) + "\n";
    }
    return out;
}

}  // namespace bv::server
