/*
 * Gives the server tests two ways to talk to it, both blocking the calling thread. Http makes one
 * complete request on a fresh libcurl handle and returns the status and body. RawConnection holds
 * a socket open and gathers what it reads in one growing buffer, which ReadUntil searches and
 * ClosedByPeer adds to. Since that buffer is not emptied, text that came during an earlier wait
 * still counts as found in a later one.
 */
#pragma once
// Plain blocking HTTP for tests of the server: one request with libcurl, and a raw socket for
// event streams and misbehaving peers.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace bv::test {

// The status stays 0 if the transfer fails, which matches no HTTP status, so a caller that
// compares the status sees the failure.
struct Reply {
    long status = 0;
    std::string body;
};

inline Reply Http(const std::string& method, const std::string& url, const std::string& body = "",
                  const std::string& token = "") {
    Reply reply;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // This sets the method name even when a body is given, which would otherwise make libcurl send
    // a POST.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!body.empty() || method == "PUT" || method == "POST" || method == "PATCH") {
        // libcurl keeps this pointer without copying the bytes, so `body` must live until the
        // transfer is done. The explicit size lets a body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_slist* headers = nullptr;
    std::string auth = "Authorization: Bearer " + token;
    if (!token.empty())
        headers = curl_slist_append(headers, auth.c_str());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The unary plus turns the lambda into a plain function pointer, which a variadic call like
    // this needs. Returning less than s * n would abort the transfer.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* p, size_t s, size_t n, void* out) {
            static_cast<std::string*>(out)->append(p, s * n);
            return s * n;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

// A TCP connection to 127.0.0.1:port that sends what it is told and reads what comes.
class RawConnection {
  public:
    explicit RawConnection(int port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The size is set before connecting, because the TCP window scale is agreed during the
        // handshake. A small buffer makes a peer that doesn't read fill up sooner.
        if (receiveBuffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return connected_; }
    // MSG_NOSIGNAL keeps a closed peer from killing the test process with SIGPIPE. The result is
    // dropped, so a failed send shows only in what is read afterwards.
    void Send(const std::string& text) { (void)!::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
    // Reads until `text` has arrived (true), the peer closed or the time ran out (false).
    bool ReadUntil(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        size_t from = searched_;
        while (received_.find(text, from) == std::string::npos) {
            // The next search backs up by the length of `text`, so a match split between two reads
            // is still found. With 100 bytes received and a text of 10, it resumes at 90 and
            // doesn't scan the first 90 again.
            from = received_.size() > text.size() ? received_.size() - text.size() : 0;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[4096];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            received_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // True once the peer has closed (within the timeout); what came before is kept as received.
    bool ClosedByPeer(std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                char buffer[65536];
                ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
                // Zero is an orderly close and -1 an error such as a reset; both count as closed.
                if (n <= 0)
                    return true;
                received_.append(buffer, static_cast<size_t>(n));
            }
        }
        return false;
    }
    const std::string& Received() const { return received_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
    std::string received_;
    size_t searched_ = 0;
};

}  // namespace bv::test
