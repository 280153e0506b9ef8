#pragma once
// Local time servers for the SNTP client's tests, all on loopback UDP.
// SntpResponder answers every request on its own thread with a chosen transmit timestamp (or a
// reply cut short); SilentServer is bound and receives but never answers, so the client's receive
// times out. SameTimePort binds a responder and silent servers on one port at different loopback
// addresses, since the client uses one port for every host.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bv::test {

using SntpPacket = std::array<std::uint8_t, 48>;

// A UDP socket bound to `address`:`port` (0: any free port); throws when the bind fails.
class BoundUdpSocket {
  public:
    BoundUdpSocket(const std::string& address, std::uint16_t port) : address_(address) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (fd_ < 0)
            throw std::runtime_error("socket failed");
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            ::close(fd_);
            throw std::runtime_error("bind " + address + ":" + std::to_string(port) + " failed");
        }
        socklen_t length = sizeof at;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length);
        port_ = ntohs(at.sin_port);
    }
    ~BoundUdpSocket() { ::close(fd_); }
    BoundUdpSocket(const BoundUdpSocket&) = delete;
    BoundUdpSocket& operator=(const BoundUdpSocket&) = delete;

    int Fd() const { return fd_; }
    std::uint16_t Port() const { return port_; }
    const std::string& Address() const { return address_; }

  private:
    std::string address_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

class SntpResponder {
  public:
    SntpResponder(const std::string& address, std::uint16_t port) : socket_(address, port) {
        thread_ = std::thread([this] { Serve(); });
    }
    ~SntpResponder() {
        stop_ = true;
        thread_.join();
    }

    std::uint16_t Port() const { return socket_.Port(); }
    const std::string& Address() const { return socket_.Address(); }

    // The transmit timestamp of every following reply: seconds since 1900 and 2^-32 s units.
    void AnswerWith(std::uint32_t seconds, std::uint32_t fraction) {
        std::lock_guard lock(mutex_);
        seconds_ = seconds;
        fraction_ = fraction;
    }
    // Sends only the first `bytes` bytes of each reply.
    void CutRepliesTo(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        replyLength_ = bytes;
    }
    int Requests() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(requests_.size());
    }
    std::vector<std::vector<std::uint8_t>> ReceivedRequests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void Serve() {
        while (!stop_) {
            pollfd wait{socket_.Fd(), POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0)
                continue;
            std::array<std::uint8_t, 512> in{};
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            ssize_t n = ::recvfrom(socket_.Fd(), in.data(), in.size(), 0, reinterpret_cast<sockaddr*>(&from),
                                   &fromLength);
            if (n < 0)
                continue;
            SntpPacket reply{};
            std::size_t length;
            {
                std::lock_guard lock(mutex_);
                requests_.emplace_back(in.begin(), in.begin() + n);
                reply[0] = 0x1C;  // leap indicator 0, version 3, server mode
                reply[1] = 2;     // stratum
                for (int i = 0; i < 4; ++i) {
                    reply[40 + i] = static_cast<std::uint8_t>(seconds_ >> (24 - 8 * i));
                    reply[44 + i] = static_cast<std::uint8_t>(fraction_ >> (24 - 8 * i));
                }
                length = replyLength_;
            }
            ::sendto(socket_.Fd(), reply.data(), length, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    }

    BoundUdpSocket socket_;
    mutable std::mutex mutex_;
    std::uint32_t seconds_ = 0;
    std::uint32_t fraction_ = 0;
    std::size_t replyLength_ = 48;
    std::vector<std::vector<std::uint8_t>> requests_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Bound, never answering. Datagrams wait in its queue until Received() counts them.
class SilentServer {
  public:
    SilentServer(const std::string& address, std::uint16_t port) : socket_(address, port) {}
    std::uint16_t Port() const { return socket_.Port(); }
    const std::string& Address() const { return socket_.Address(); }
    // Datagrams that arrived so far.
    int Received() {
        std::array<std::uint8_t, 512> in{};
        while (::recv(socket_.Fd(), in.data(), in.size(), MSG_DONTWAIT) >= 0)
            ++received_;
        return received_;
    }

  private:
    BoundUdpSocket socket_;
    int received_ = 0;
};

// A responder on 127.0.0.1 and `silentCount` silent servers on 127.0.0.2, 127.0.0.3, ...,
// all on one port.
struct SameTimePort {
    explicit SameTimePort(int silentCount) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            try {
                auto candidate = std::make_unique<SntpResponder>("127.0.0.1", 0);
                std::vector<std::unique_ptr<SilentServer>> quiet;
                for (int i = 0; i < silentCount; ++i)
                    quiet.push_back(std::make_unique<SilentServer>("127.0.0." + std::to_string(i + 2),
                                                                   candidate->Port()));
                responder = std::move(candidate);
                silent = std::move(quiet);
                return;
            } catch (const std::runtime_error&) {
                // The port was taken on one of the other addresses; try another.
            }
        }
        throw std::runtime_error("no common loopback port for the time servers");
    }
    std::uint16_t Port() const { return responder->Port(); }

    std::unique_ptr<SntpResponder> responder;
    std::vector<std::unique_ptr<SilentServer>> silent;
};

}  // namespace bv::test
