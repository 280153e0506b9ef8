/*
 * Asks a list of hosts in turn for the time and turns the first complete reply into a calendar
 * time. GetNetworkTime owns the stop signal and the loop; Exchange does one host's round trip and
 * hands back either the raw packet or an error text, which the loop logs. The same 48-byte buffer
 * carries the request out and the reply in, so its length is checked before the timestamp is read.
 * A stop request reaches a waiting exchange through a descriptor that is polled together with the
 * socket.
 */
#include "services/time/SntpClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/Log.h"

namespace bv::services {

namespace {

constexpr std::uint8_t kClientRequestByte = 0x1B;
constexpr std::size_t kTransmitSeconds = 40;
constexpr std::size_t kTransmitFraction = 44;

// Closes the descriptor (a socket, the stop signal) on every way out of an exchange.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same number a second time, perhaps after the system had given it to
    // another open file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Fd() const { return fd_; }

  private:
    int fd_;
};

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// Needs `at + 3` inside the packet. The bytes are widened to unsigned before the shift, because a
// byte of 0x80 or more moved up 24 bits would not fit a signed int. Bytes 00 00 01 02 give 258.
std::uint32_t BigEndian32(const SntpClient::Packet& packet, std::size_t at) {
    return (std::uint32_t{packet[at]} << 24) | (std::uint32_t{packet[at + 1]} << 16) |
           (std::uint32_t{packet[at + 2]} << 8) | std::uint32_t{packet[at + 3]};
}

}  // namespace

SntpClient::Packet SntpClient::Request() {
    Packet request{};
    request[0] = kClientRequestByte;
    return request;
}

std::uint64_t SntpClient::TransmitMilliseconds(const Packet& reply) {
    std::uint64_t seconds = BigEndian32(reply, kTransmitSeconds);
    // A fraction of 0x80000000 is half a second: 2^31 * 1000 >> 32 = 500.
    std::uint64_t fraction = BigEndian32(reply, kTransmitFraction);
    // fraction * 1000 stays below 2^42, so nothing overflows and the division floors.
    return seconds * 1000 + (fraction * 1000 >> 32);
}

NetworkTime SntpClient::FromNtpMilliseconds(std::uint64_t milliseconds) {
    using namespace std::chrono;
    constexpr sys_days kNtpEpoch{year{1900} / January / 1};
    // 2208988800000 ms lands on 1970-01-01. The largest M, about 4.3 * 10^12, fits the signed
    // type, so the cast keeps its value.
    return NetworkTime{kNtpEpoch} + std::chrono::milliseconds{static_cast<std::int64_t>(milliseconds)};
}

NetworkTime SntpClient::GetNetworkTime(const std::vector<std::string>& hosts, std::stop_token stop) {
    // Readable once a stop is requested, so the wait for an answer watches it beside the socket.
    Descriptor stopSignal(stop.stop_possible() ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1);
    // Declared after stopSignal and so destroyed before it: the destructor waits for a callback
    // running on another thread, and the descriptor is still open while that callback writes.
    std::stop_callback wake(stop, [fd = stopSignal.Fd()] {
        std::uint64_t one = 1;
        if (fd >= 0 && ::write(fd, &one, sizeof one) < 0) {
            // The counter is already set: the wait wakes just the same.
        }
    });
    for (const std::string& host : hosts) {
        if (stop.stop_requested())
            break;
        std::string error;
        if (auto reply = Exchange(host, stopSignal.Fd(), error))
            return FromNtpMilliseconds(TransmitMilliseconds(*reply));
        // An empty error means the stop ended the exchange; nothing is logged and the check at the
        // top of the loop leaves.
        if (!error.empty())
            Log::Error("Socket Exception :" + error);
    }
    return kZeroDate;
}

std::optional<SntpClient::Packet> SntpClient::Exchange(const std::string& host, int stopFd,
                                                       std::string& error) const {
    Packet buffer = Request();

    addrinfo hints{};
    // IPv4 alone is asked for, which is what lets the result be copied into a sockaddr_in below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    addrinfo* found = nullptr;
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        error =
            "no address for \"" + host + "\": " + (rc == EAI_SYSTEM ? ErrnoText(errno) : gai_strerror(rc));
        if (found)
            ::freeaddrinfo(found);
        return std::nullopt;
    }
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);
    // The look-up was given no service name, so the port has to be filled in here, in network byte
    // order.
    address.sin_port = htons(options_.port);

    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    std::string peer = host + " (" + text + ":" + std::to_string(options_.port) + ")";

    Descriptor socket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (socket.Fd() < 0) {
        error = "socket for " + peer + ": " + ErrnoText(errno);
        return std::nullopt;
    }
    // On a UDP socket this sends nothing; it fixes the peer, so send needs no address and
    // datagrams from other senders are not delivered.
    if (::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = "connect to " + peer + ": " + ErrnoText(errno);
        return std::nullopt;
    }
    ssize_t sent;
    do {
        sent = ::send(socket.Fd(), buffer.data(), buffer.size(), 0);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(buffer.size())) {
        error = "send to " + peer + ": " +
                (sent < 0 ? ErrnoText(errno) : std::to_string(sent) + " of 48 bytes sent");
        return std::nullopt;
    }

    // A zero timeout would not wait at all; one millisecond at least gives an answer its chance.
    auto timeout = std::max(options_.receiveTimeout, std::chrono::milliseconds{1});
    // A fixed point on the steady clock: a wait restarted after a signal gets just the time left,
    // and setting the system clock does not change it.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd waits[2] = {{socket.Fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    int ready;
    do {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without end, so a deadline already passed is
        // clamped to 0. Rounding up above keeps 0.4 ms from becoming 0.
        ready = ::poll(waits, stopFd >= 0 ? 2 : 1, static_cast<int>(std::max(left.count(), std::int64_t{0})));
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        error = "receive from " + peer + ": " + ErrnoText(errno);
        return std::nullopt;
    }
    // Tested ahead of the timeout and the reply, so a stop wins even when an answer arrived in the
    // same wait.
    if (waits[1].revents != 0)
        return std::nullopt;  // stopped: no error of this host's
    if (ready == 0) {
        error = "receive from " + peer + ": no answer within " + std::to_string(timeout.count()) + " ms";
        return std::nullopt;
    }

    // Poll can report a datagram that the kernel then drops; without MSG_DONTWAIT this call could
    // block beyond the deadline.
    ssize_t received = ::recv(socket.Fd(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (received < 0) {
        error = "receive from " + peer + ": " + ErrnoText(errno);
        return std::nullopt;
    }
    // A short reply would leave request bytes where the timestamp belongs.
    if (received < static_cast<ssize_t>(buffer.size())) {
        error = "reply from " + peer + " has " + std::to_string(received) + " of 48 bytes";
        return std::nullopt;
    }
    return buffer;
}

}  // namespace bv::services
