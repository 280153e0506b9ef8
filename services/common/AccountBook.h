#pragma once
// The accounts of a sign-in provider on this device, when the provider is brainvoy-server's: each
// account's ID, name and the secret that reaches it (an identity grant, a social login key), which
// account is signed in now, and its current token. The provider's account chooser lists them; a
// sign-out forgets the current account but keeps the list, as a phone keeps its accounts.
//
// Kept as JSON in one file of mode 0600 (SecretFile): {"current","token","accounts":[{"id","name",
// "secret"}]}. A file that is not JSON is moved aside (Paths::KeepAside, logged) and reads as an
// empty book; entries without an ID or a secret are skipped. Every secret read is registered with
// Log::Redact. Plain data: the caller serialises access to one file (the adapters do it on their connection's
// worker).
#include <string>
#include <vector>

namespace bv::services {

struct AccountBook {
    struct Account {
        std::string id;
        std::string name;
        std::string secret;
    };
    std::vector<Account> accounts;  // in the order they were added
    std::string current;            // ID of the signed-in account; "" when none
    std::string token;              // the current account's token, when the provider gives one

    static AccountBook Read(const std::string& path);
    bool Write(const std::string& path) const;

    const Account* Find(const std::string& id) const;
    // Adds the account, or updates the one with its ID.
    void Put(Account account);
    void Remove(const std::string& id);
};

}  // namespace bv::services
