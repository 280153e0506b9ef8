#pragma once
// Facts about the device the game runs on: a stable unique identifier and the locale.
//
// UniqueIdentifier(): the --device-id override when one is set, else the text of the file
// "device-id" in Paths::DataDir(), generated once (32 hex characters from std::random_device) and
// kept there. Always at least 6 characters. A file holding no usable identifier is kept aside
// (Paths::KeepAside) and a new identifier is generated.
//
// Locale(): the --locale override when one is set, else the environment (LC_ALL, then
// LC_MESSAGES, then LANG; the first one set and non-empty counts). "en_US.UTF-8" is language "en",
// country "US"; "C", "POSIX" and nothing at all are no locale.
//
// Thread-safe: the overrides and the cached identifier sit behind one lock.
#include <optional>
#include <string>
#include <string_view>

namespace bv {

struct Locale {
    std::string language;  // "en"; as the platform reports it
    std::string country;   // "US"; may be empty ("de" alone names no country)

    bool operator==(const Locale&) const = default;
};

class Device {
  public:
    static std::string UniqueIdentifier();
    // Overrides the identifier (--device-id); empty goes back to the stored one. False (nothing
    // changed) when the text is shorter than 6 characters or holds anything but [A-Za-z0-9_-].
    static bool SetUniqueIdentifier(std::string_view id);

    static std::optional<bv::Locale> Locale();
    // Overrides the locale (--locale): "fr_FR", "fr-FR", "fr"; "none" means no locale; empty goes
    // back to the environment. False (nothing changed) when the text is not a locale.
    static bool SetLocale(std::string_view text);
    // Parses one locale text of the environment's form: "language[_COUNTRY][.codeset][@modifier]",
    // also with "-" for "_". Empty, "C", "POSIX" and malformed texts give no locale.
    static std::optional<bv::Locale> ParseLocale(std::string_view text);
};

}  // namespace bv
