#pragma once
// A minimal SNTP client over UDP (IPv4, POSIX sockets).
//
// Per host, in order: resolve the name and take the first IPv4 address; open a UDP socket,
// connect it to that address on the port (123); send the 48-byte request (byte 0 = 0x1B: leap
// indicator 0, version 3, client mode; the rest 0); wait for the reply at most the receive
// timeout (3000 ms) and receive it into the same buffer; close the socket. The reply's transmit timestamp
// gives the time: seconds S (bytes 40-43) and fraction F in 2^-32 s (bytes 44-47), both big-endian, as M = S
// * 1000 + floor(F * 1000 / 2^32) milliseconds after 1900-01-01 00:00:00 UTC.
//
// A failed look-up, a socket, send or receive error, a receive timeout, and a reply shorter than
// 48 bytes each write the error line "Socket Exception :" followed directly by the error's text,
// and the next host is tried. No host answering gives kZeroDate.
//
// The port and the timeout are fixed in the game; tests give their own so a local responder can
// answer quickly.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "services/time/NetworkTimeService.h"

namespace bv::services {

class SntpClient final : public NetworkTimeService {
  public:
    static constexpr std::size_t kPacketSize = 48;
    using Packet = std::array<std::uint8_t, kPacketSize>;

    struct Options {
        std::uint16_t port = 123;
        std::chrono::milliseconds receiveTimeout{3000};
    };

    SntpClient() = default;
    explicit SntpClient(Options options) : options_(options) {}

    NetworkTime GetNetworkTime(const std::vector<std::string>& hosts, std::stop_token stop = {}) override;

    // The request every exchange sends.
    static Packet Request();
    // M of a reply: milliseconds since 1900-01-01 00:00:00 UTC, in unsigned 64-bit arithmetic.
    static std::uint64_t TransmitMilliseconds(const Packet& reply);
    // 1900-01-01 00:00:00 UTC plus `milliseconds`.
    static NetworkTime FromNtpMilliseconds(std::uint64_t milliseconds);

  private:
    // The reply of one host, or nullopt with `error` set to the full text of what failed (left
    // empty when `stopFd` became readable first: the caller asked to stop).
    std::optional<Packet> Exchange(const std::string& host, int stopFd, std::string& error) const;

    Options options_;
};

}  // namespace bv::services
