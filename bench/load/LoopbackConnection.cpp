/*
 * Speaks the small part of HTTP/1.1 that the simulated players need over one blocking TCP socket.
 * Send writes a request; Fill appends arriving bytes to buffer_, where Request, OpenStream and
 * NextEvent look for a complete answer, header or event, erase what they used and leave the rest
 * for the next call. The first failure stays in error_ and stops later sends and reads. A timeout
 * is noted apart in timedOut_, and only Request and OpenStream turn it into a failure.
 */
#include "LoopbackConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace bv::load {

bool ParseAddress(const std::string& text, Address* out) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
        return false;
    // Only tests the form of the host: a name such as localhost is refused, since the constructor
    // converts the text without a lookup.
    in_addr probe{};
    std::string host = text.substr(0, colon);
    if (inet_pton(AF_INET, host.c_str(), &probe) != 1)
        return false;
    char* end = nullptr;
    long port = std::strtol(text.c_str() + colon + 1, &end, 10);
    // Refuses text after the digits, as in "80x", and ports outside 1 to 65535. *out is written
    // only once everything has passed.
    if (*end != '\0' || port <= 0 || port > 65535)
        return false;
    out->host = host;
    out->port = static_cast<int>(port);
    return true;
}

LoopbackConnection::LoopbackConnection(const Address& address) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        Fail(std::string("socket: ") + std::strerror(errno));
        return;
    }
    // Without TCP_NODELAY the kernel may hold back small writes until earlier ones are
    // acknowledged, which would distort the measured times.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(address.port));
    inet_pton(AF_INET, address.host.c_str(), &addr.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        Fail("connect to " + address.host + ":" + std::to_string(address.port) + ": " + std::strerror(errno));
}

LoopbackConnection::~LoopbackConnection() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Shutting down instead of closing wakes a reader blocked in poll and keeps the descriptor number
// from being reused under it. error_ and buffer_ are left to the reading thread.
void LoopbackConnection::Shutdown() {
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
}

void LoopbackConnection::Fail(const std::string& why) {
    if (error_.empty())
        error_ = why;
}

bool LoopbackConnection::Send(const std::string& text) {
    size_t sent = 0;
    while (Ok() && sent < text.size()) {
        // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error instead of a SIGPIPE.
        ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(std::string("send: ") + std::strerror(errno));
        else
            sent += static_cast<size_t>(n);
    }
    return Ok();
}

bool LoopbackConnection::Fill(Clock::time_point deadline) {
    timedOut_ = false;
    while (Ok()) {
        // Computed anew on each round, so an interrupted poll does not lengthen the wait.
        // Fractions are cut off: with 0.6 ms left this is 0, a timeout.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut_ = true;
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            continue;  // the deadline check above ends the wait
        char chunk[16384];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail(n == 0 ? "the server closed the connection" : std::string("recv: ") + std::strerror(errno));
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
        // One read is enough to return. It may hold part of an answer or several events, so
        // callers search the buffer again.
        return true;
    }
    return false;
}

int LoopbackConnection::Request(const std::string& method, const std::string& path, const std::string& body,
                                const std::string& token, Clock::time_point deadline, std::string* answer) {
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: loopback\r\n";
    if (!token.empty())
        request += "Authorization: Bearer " + token + "\r\n";
    request +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    if (!Send(request))
        return 0;
    for (;;) {
        size_t end = buffer_.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t at = buffer_.find("Content-Length: ");
            // A match beyond the header's end lies in the body and does not count.
            if (at == std::string::npos || at > end) {
                Fail("an answer without Content-Length to " + method + " " + path);
                return 0;
            }
            size_t length = std::strtoul(buffer_.c_str() + at + 16, nullptr, 10);
            // The 4 is the blank line's "\r\n\r\n": with the header ending at 60 and a length of
            // 20, the answer is complete at 84 bytes.
            if (buffer_.size() >= end + 4 + length) {
                // The status follows the 9 characters of "HTTP/1.1 ".
                int status = std::atoi(buffer_.c_str() + 9);
                if (answer)
                    *answer = buffer_.substr(end + 4, length);
                buffer_.erase(0, end + 4 + length);
                return status;
            }
        }
        if (!Fill(deadline)) {
            // A timeout is final here, because a late answer would be taken for that of the next
            // request.
            if (timedOut_)
                Fail("no answer in time to " + method + " " + path);
            return 0;
        }
    }
}

bool LoopbackConnection::OpenStream(const std::string& path, const std::string& token,
                                    Clock::time_point deadline) {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: loopback\r\nAccept: text/event-stream\r\n";
    if (!token.empty())
        request += "Authorization: Bearer " + token + "\r\n";
    if (!Send(request + "\r\n"))
        return false;
    for (;;) {
        size_t end = buffer_.find("\r\n\r\n");
        if (end != std::string::npos) {
            int status = std::atoi(buffer_.c_str() + 9);
            if (status != 200) {
                Fail("the stream of " + path + " was refused: " + buffer_.substr(0, buffer_.find("\r\n")));
                return false;
            }
            // Only the header goes; events that arrived along with it stay for NextEvent.
            buffer_.erase(0, end + 4);
            return true;
        }
        if (!Fill(deadline)) {
            if (timedOut_)
                Fail("the stream of " + path + " did not open in time");
            return false;
        }
    }
}

bool LoopbackConnection::NextEvent(StreamEvent* event, Clock::time_point deadline) {
    for (;;) {
        // The buffer is searched before the deadline is looked at, so an event already received is
        // returned even when the time is up.
        size_t end = buffer_.find("\n\n");
        if (end != std::string::npos) {
            // Keeps the first of the two line breaks, so every line in the block ends with one and
            // the find below always succeeds.
            std::string block = buffer_.substr(0, end + 1);
            buffer_.erase(0, end + 2);
            event->name.clear();
            event->data.clear();
            size_t at = 0;
            while (at < block.size()) {
                size_t eol = block.find('\n', at);
                std::string line = block.substr(at, eol - at);
                at = eol + 1;
                // A prefix test; lines with neither prefix are skipped, and a repeated field
                // replaces the earlier value.
                if (line.rfind("event: ", 0) == 0)
                    event->name = line.substr(7);
                else if (line.rfind("data: ", 0) == 0)
                    event->data = line.substr(6);
            }
            return true;
        }
        // After a timeout a half-received event stays in the buffer, and the next call completes
        // it.
        if (!Fill(deadline))
            return false;
    }
}

}  // namespace bv::load
