/*
 * Issues and verifies signed tokens, and obtains the keys that sign them. A key comes from a file
 * created on first use or is derived from a shared signing key; either way it is fixed in the
 * authority at construction. Issue signs the encoded header and payload text, and Verify
 * recomputes the MAC over the same text as received before it parses any JSON. Claims are
 * therefore judged only after the signature holds, and the first check that fails decides the
 * message.
 */
#include "backend/auth/TokenAuthority.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include "backend/common/Base64Url.h"
#include "backend/common/SecureRandom.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

constexpr size_t kKeySize = 32;
// Checked before decoding, so the work spent on an unsigned text stays bounded.
constexpr size_t kMaxTokenSize = 8192;

bool ReadKeyFile(const std::string& path, std::string& key, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = "cannot read key file " + path + ": " + std::strerror(errno);
        return false;
    }
    // One byte more than a key, so that a longer file shows up as a read of 33 bytes instead of
    // passing as its first 32.
    char buffer[kKeySize + 1];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    struct stat st {};
    // Group or other access is removed on the open descriptor: mode 0644 & 077 leaves 044, so the
    // file becomes 0600. This happens even when the contents are then refused.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    ::close(fd);
    if (n != static_cast<ssize_t>(kKeySize)) {
        if (error)
            *error = "key file " + path + " does not hold a 32-byte key";
        return false;
    }
    key.assign(buffer, kKeySize);
    return true;
}

}  // namespace

bool LoadOrCreateKey(const std::string& path, std::string& key, std::string* error) {
    if (::access(path.c_str(), F_OK) == 0)
        return ReadKeyFile(path, key, error);

    std::vector<uint8_t> bytes;
    if (!SecureRandomBytes(kKeySize, bytes)) {
        if (error)
            *error = "the random source failed";
        return false;
    }
    // The error code is not examined here: if the folder is still missing, creating the temporary
    // file below fails and reports it.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // Written to a private temporary file, then linked into place: a concurrent opener either
    // sees the whole key or none, and the first one to link wins.
    std::string temp = path + ".tmp-" + SecureRandomString(8, "abcdefghijklmnopqrstuvwxyz0123456789");
    // O_EXCL refuses a name already in use, and the mode is given at creation so the file is never
    // open to others, even briefly.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = "cannot create key file " + path + ": " + std::strerror(errno);
        return false;
    }
    // The bytes are flushed to disk before the link gives them their final name, so that name
    // doesn't stand for data not yet written.
    bool written = ::write(fd, bytes.data(), kKeySize) == static_cast<ssize_t>(kKeySize) && ::fsync(fd) == 0;
    ::close(fd);
    bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    // Saved at once, because close or unlink could replace errno; it is consulted only when the
    // write succeeded and link was tried.
    int linkErrno = errno;
    ::unlink(temp.c_str());
    if (!linked) {
        // Another opener linked its key first. Its file is read and the bytes made here are
        // dropped, so both sign with the same key.
        if (written && linkErrno == EEXIST)
            return ReadKeyFile(path, key, error);
        if (error)
            *error = "cannot write key file " + path;
        return false;
    }
    key.assign(reinterpret_cast<const char*>(bytes.data()), kKeySize);
    return true;
}

// Unlike LoadOrCreateKey this never creates a file or repairs its mode, and error must point to a
// string.
bool ReadSigningKey(const std::string& path, std::string& key, std::string* error) {
    constexpr size_t kMaxSigningKey = 4096;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot read the signing key file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Checked on the open descriptor, so the file examined is the one read. Mode 0640 & 077 gives
    // 040 and is refused.
    bool ownerOnly = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0;
    // The extra byte makes room for a line break: a 4096-byte key with a final newline reads as
    // 4097 bytes and trims back to 4096.
    std::string text(kMaxSigningKey + 1, '\0');
    ssize_t n = ownerOnly ? ::read(fd, text.data(), text.size()) : 0;
    ::close(fd);
    if (!ownerOnly) {
        *error = "the signing key file " + path + " must be a file readable by its owner only (chmod 600)";
        return false;
    }
    // A failed read becomes an empty text, which the length check below refuses.
    text.resize(n < 0 ? 0 : static_cast<size_t>(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (text.size() < kKeySize || text.size() > kMaxSigningKey) {
        *error = "the signing key file " + path + " must hold 32 to 4096 bytes of secret";
        return false;
    }
    key = std::move(text);
    return true;
}

// The temporary authority serves only to compute a MAC under the signing key; its 32-byte result
// becomes the real key. Servers with the same signing key and issuer thus agree on it, while two
// issuers get different keys.
std::unique_ptr<TokenAuthority> TokenAuthority::Derived(const std::string& signingKey,
                                                        const std::string& issuer) {
    TokenAuthority master(issuer, signingKey);
    return std::make_unique<TokenAuthority>(issuer, master.Mac(issuer));
}

// The issuer becomes part of the file name, so each issuer in a data folder has its own key.
std::unique_ptr<TokenAuthority> TokenAuthority::Open(const std::string& dataDir, const std::string& issuer,
                                                     std::string* error) {
    std::string key;
    if (!LoadOrCreateKey(dataDir + "/" + issuer + ".key", key, error))
        return nullptr;
    return std::make_unique<TokenAuthority>(issuer, std::move(key));
}

TokenAuthority::TokenAuthority(std::string issuer, std::string key)
    : issuer_(std::move(issuer)), key_(std::move(key)) {}

// Returns the raw digest, 32 bytes for SHA-256, not text; Issue encodes it for the token.
std::string TokenAuthority::Mac(std::string_view data) const {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length);
    return std::string(reinterpret_cast<const char*>(out), length);
}

std::string TokenAuthority::Issue(TokenClaims claims) const {
    nlohmann::ordered_json payload;
    payload["iss"] = issuer_;
    payload["sub"] = claims.subject;
    payload["aud"] = claims.audience;
    payload["iat"] = claims.issuedAt;
    payload["exp"] = claims.expiresAt;
    // Empty optional claims are left out; Verify reads an absent one back as an empty string.
    if (!claims.name.empty())
        payload["name"] = claims.name;
    if (!claims.picture.empty())
        payload["picture"] = claims.picture;
    // The MAC covers the encoded text, dot included, so verification never depends on how JSON is
    // written out again.
    std::string signedPart =
        Base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})") + "." + Base64UrlEncode(payload.dump());
    std::string token = signedPart + "." + Base64UrlEncode(Mac(signedPart));
    Log::Redact(token);
    return token;
}

std::string TokenAuthority::Issue(const std::string& subject, const std::string& audience, int64_t nowSeconds,
                                  int64_t lifetimeSeconds, const std::string& name,
                                  const std::string& picture) const {
    return Issue(
        TokenClaims{issuer_, subject, audience, nowSeconds, nowSeconds + lifetimeSeconds, name, picture});
}

TokenCheck TokenAuthority::Verify(std::string_view token, std::string_view audience,
                                  int64_t nowSeconds) const {
    auto refuse = [](std::string message) { return TokenCheck{Status::Error(std::move(message)), {}}; };
    if (token.empty() || token.size() > kMaxTokenSize)
        return refuse("The token is malformed.");
    size_t dot1 = token.find('.');
    // A missing first dot carries npos over to dot2, so one test covers both. For "aa.bb.cc" the
    // dots are at 2 and 5: the payload is 2 characters from 3, and the MAC covers the first 5.
    size_t dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
        return refuse("The token is malformed.");
    auto header = Base64UrlDecode(token.substr(0, dot1));
    auto payload = Base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1));
    auto mac = Base64UrlDecode(token.substr(dot2 + 1));
    if (!header || !payload || !mac)
        return refuse("The token is malformed.");

    // The lengths are compared first because CRYPTO_memcmp reads the same count from both sides;
    // its running time doesn't reveal where they differ.
    std::string expected = Mac(token.substr(0, dot2));
    if (mac->size() != expected.size() || CRYPTO_memcmp(mac->data(), expected.data(), expected.size()) != 0)
        return refuse("The token's signature is invalid.");
    // Signed by this authority: a real secret from here on. A forged text is not registered, so
    // no caller can grow the redaction set with made-up tokens.
    Log::Redact(std::string(token));

    // With exceptions off, bad JSON gives a discarded value, which is_object then rejects.
    auto h = nlohmann::json::parse(*header, nullptr, false);
    auto p = nlohmann::json::parse(*payload, nullptr, false);
    if (!h.is_object() || h.value("alg", "") != "HS256" || !p.is_object())
        return refuse("The token is malformed.");
    TokenClaims claims;
    // at throws when a required claim is missing and get when it has the wrong type; both end as a
    // malformed token.
    try {
        claims.issuer = p.at("iss").get<std::string>();
        claims.subject = p.at("sub").get<std::string>();
        claims.audience = p.at("aud").get<std::string>();
        claims.issuedAt = p.at("iat").get<int64_t>();
        claims.expiresAt = p.at("exp").get<int64_t>();
        claims.name = p.value("name", "");
        claims.picture = p.value("picture", "");
    } catch (const nlohmann::json::exception&) {
        return refuse("The token is malformed.");
    }
    if (claims.issuer != issuer_)
        return refuse("The token was issued by another provider.");
    if (claims.audience != audience)
        return refuse("The token was issued for another audience.");
    // The expiry second itself is too late: issued at 1000 for 3600 seconds, a token passes at
    // 4599 and is refused at 4600.
    if (claims.expiresAt <= nowSeconds)
        return refuse("The token has expired.");
    if (claims.subject.empty())
        return refuse("The token names no account.");
    return {Status::Ok(), std::move(claims)};
}

}  // namespace bv::backend
