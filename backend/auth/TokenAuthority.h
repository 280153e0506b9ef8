#pragma once
// Issues and checks compact signed tokens: base64url(header).base64url(payload).base64url(mac),
// where mac is HMAC-SHA256 over "header.payload" with the issuer's 32-byte key. The key is made
// with RAND_bytes the first time an issuer is opened and kept in "<dataDir>/<issuer>.key" (mode
// 0600), or, for servers that must accept each other's tokens, derived from a signing key file
// they all read (HMAC-SHA256 of the issuer's name under that key); it is never logged. Every token issued or
// checked is registered with Log::Redact. Immutable after Open: thread-safe.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backend/common/Status.h"

namespace bv::backend {

struct TokenClaims {
    std::string issuer;
    std::string subject;   // account ID at the provider
    std::string audience;  // the client ID or app ID the token was issued for
    int64_t issuedAt = 0;  // seconds since 1970
    int64_t expiresAt = 0;
    std::string name;
    std::string picture;
};

struct TokenCheck {
    Status status;
    TokenClaims claims;  // meaningful when status.ok
};

class TokenAuthority {
  public:
    static std::unique_ptr<TokenAuthority> Open(const std::string& dataDir, const std::string& issuer,
                                                std::string* error);
    // The issuer's key derived from a signing key (see ReadSigningKey).
    static std::unique_ptr<TokenAuthority> Derived(const std::string& signingKey, const std::string& issuer);
    TokenAuthority(std::string issuer, std::string key);

    const std::string& Issuer() const { return issuer_; }
    // claims.issuer is replaced by this authority's issuer.
    std::string Issue(TokenClaims claims) const;
    std::string Issue(const std::string& subject, const std::string& audience, int64_t nowSeconds,
                      int64_t lifetimeSeconds, const std::string& name = {},
                      const std::string& picture = {}) const;
    // Refuses a malformed token, a bad signature, another issuer, another audience or an expired token.
    TokenCheck Verify(std::string_view token, std::string_view audience, int64_t nowSeconds) const;

  private:
    std::string Mac(std::string_view data) const;

    std::string issuer_;
    std::string key_;
};

// Reads the key file, or creates it with 32 random bytes (mode 0600) when missing. A file of the
// wrong size is refused, never replaced.
bool LoadOrCreateKey(const std::string& path, std::string& key, std::string* error);

// Reads a signing key file shared by several servers: at least 32 bytes (at most 4096; a trailing
// line break is not part of the key), readable by its owner only. Anything else is refused with
// the reason, so a weak or exposed key is never used.
bool ReadSigningKey(const std::string& path, std::string& key, std::string* error);

}  // namespace bv::backend
