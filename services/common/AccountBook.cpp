/*
 * Loads and saves a list of accounts, the id of the current one and a token as a single JSON file
 * through SecretFile. Read skips entries it cannot use and builds the list with Put, which keeps
 * one account per id; Write stores the whole book anew. Read leaves current either empty or naming
 * a listed account.
 */
#include "services/common/AccountBook.h"

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/Paths.h"
#include "services/common/SecretFile.h"

namespace bv::services {

using nlohmann::json;

namespace {

// A missing key and a value of another type both give an empty string: {"id": 7} reads as having
// no id. The contains test comes first because indexing a const object requires the key to exist.
std::string Text(const json& object, const char* key) {
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : std::string();
}

}  // namespace

AccountBook AccountBook::Read(const std::string& path) {
    AccountBook book;
    std::string text = SecretFile::Read(path);
    if (text.empty())
        return book;
    json file = json::parse(text, nullptr, false);
    if (!file.is_object()) {
        // Kept, not overwritten by the next write: the secrets in it may still be read by hand.
        std::filesystem::path aside = Paths::KeepAside(path);
        Log::Error("The accounts file " + path + " is not readable; " +
                   (aside.empty() ? std::string("it could not be kept aside") : "kept as " + aside.string()));
        return book;
    }
    book.current = Text(file, "current");
    book.token = Text(file, "token");
    if (!book.token.empty())
        Log::Redact(book.token);
    if (file.contains("accounts") && file["accounts"].is_array()) {
        for (const auto& entry : file["accounts"]) {
            if (!entry.is_object())
                continue;
            Account account{Text(entry, "id"), Text(entry, "name"), Text(entry, "secret")};
            // An entry needs both an id and a secret; one that lacks just the name is kept.
            if (account.id.empty() || account.secret.empty())
                continue;
            Log::Redact(account.secret);
            // With entries a, b, a the second a replaces the first in its place, leaving a, b.
            book.Put(std::move(account));
        }
    }
    if (!book.Find(book.current))
        book.current.clear();
    return book;
}

bool AccountBook::Write(const std::string& path) const {
    json file = {{"current", current}, {"token", token}, {"accounts", json::array()}};
    for (const auto& account : accounts)
        file["accounts"].push_back({{"id", account.id}, {"name", account.name}, {"secret", account.secret}});
    // The replace handler puts a substitute character for invalid UTF-8, as in a name cut inside a
    // character, where the default handler would throw.
    return SecretFile::Write(path, file.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The result points into accounts, so a later Put or Remove can invalidate it.
const AccountBook::Account* AccountBook::Find(const std::string& id) const {
    auto it = std::find_if(accounts.begin(), accounts.end(), [&id](const Account& a) { return a.id == id; });
    return it == accounts.end() ? nullptr : &*it;
}

void AccountBook::Put(Account account) {
    auto it = std::find_if(accounts.begin(), accounts.end(),
                           [&account](const Account& a) { return a.id == account.id; });
    if (it == accounts.end())
        accounts.push_back(std::move(account));
    else
        *it = std::move(account);
}

void AccountBook::Remove(const std::string& id) {
    std::erase_if(accounts, [&id](const Account& a) { return a.id == id; });
    // The token goes together with the current account; removing another account leaves both
    // alone.
    if (current == id) {
        current.clear();
        token.clear();
    }
}

}  // namespace bv::services
