/*
 * Answers who the device is and which locale it uses, with an override taking precedence over the
 * stored file or the environment. All shared state sits in one function-local static, and the
 * public getters and setters lock its mutex. The helpers above them take no lock themselves, so
 * ReadOrCreateId relies on its caller holding it.
 */
#include "engine/Device.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "engine/Log.h"
#include "engine/Paths.h"

namespace bv {
namespace {

struct DeviceState {
    std::mutex mutex;
    std::string idOverride;
    // The identifier read from or written to `idFolder`; read again when the data folder changes.
    std::string storedId;
    std::filesystem::path idFolder;
    // Kept apart from the optional below, because an override of "none" is a real override whose
    // value is no locale.
    bool hasLocaleOverride = false;
    std::optional<bv::Locale> localeOverride;
};

DeviceState& State() {
    static DeviceState state;
    return state;
}

bool ValidId(std::string_view id) {
    if (id.size() < 6)
        return false;
    // The casts matter: the cctype functions are undefined for negative char values, which bytes
    // above 127 can be.
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            return false;
    return true;
}

bool AllLetters(std::string_view text) {
    for (char c : text)
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool AllDigits(std::string_view text) {
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Four 32-bit words give eight hex digits each, 32 in total. The lowest nibble comes first, so the
// word 0x1234abcd is written as "dcba4321".
std::string NewId() {
    std::random_device device;
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = device();
        for (int nibble = 0; nibble < 8; ++nibble)
            id += kHex[(word >> (4 * nibble)) & 0xF];
    }
    return id;
}

std::string ReadOrCreateId(const std::filesystem::path& folder) {
    auto file = folder / "device-id";
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string id = text.str();
        // The file is written with a newline at its end, which ValidId would reject.
        while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back())))
            id.pop_back();
        if (ValidId(id))
            return id;
        auto aside = Paths::KeepAside(file);
        Log::Error("Device identifier file " + file.string() + " holds no identifier; kept as " +
                   aside.string());
        if (aside.empty()) {
            // The file stays where it is; an identifier for this run only keeps the game going.
            return NewId();
        }
    }
    std::string id = NewId();
    Paths::WriteFileAtomically(file, id + "\n");
    return id;
}

}  // namespace

std::string Device::UniqueIdentifier() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.idOverride.empty())
        return s.idOverride;
    auto folder = Paths::DataDir();
    // The folder is compared on each call, so moving the data directory picks up the identifier
    // kept there. The lock stays held through the read or creation, so two threads cannot generate
    // different identifiers.
    if (s.storedId.empty() || s.idFolder != folder) {
        s.storedId = ReadOrCreateId(folder);
        s.idFolder = folder;
    }
    return s.storedId;
}

bool Device::SetUniqueIdentifier(std::string_view id) {
    // Empty text passes on purpose: it clears the override.
    if (!id.empty() && !ValidId(id))
        return false;
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.idOverride = std::string(id);
    return true;
}

std::optional<bv::Locale> Device::ParseLocale(std::string_view text) {
    // Cuts the codeset and modifier: "en_US.UTF-8" becomes "en_US". Without either mark the search
    // gives npos and substr keeps the whole text.
    text = text.substr(0, text.find_first_of(".@"));
    if (text.empty() || text == "C" || text == "POSIX")
        return std::nullopt;
    auto split = text.find_first_of("_-");
    std::string_view language = text.substr(0, split);
    std::string_view country = split == std::string_view::npos ? std::string_view() : text.substr(split + 1);
    if (language.size() < 2 || language.size() > 8 || !AllLetters(language))
        return std::nullopt;
    // A country is two letters, as in "US", or three digits, as in "419".
    bool countryOk = country.empty() || (country.size() == 2 && AllLetters(country)) ||
                     (country.size() == 3 && AllDigits(country));
    // A separator with nothing after it, as in "en_", is malformed, while plain "en" is accepted.
    if (!countryOk || (split != std::string_view::npos && country.empty()))
        return std::nullopt;
    return bv::Locale{std::string(language), std::string(country)};
}

std::optional<bv::Locale> Device::Locale() {
    {
        auto& s = State();
        std::lock_guard lock(s.mutex);
        if (s.hasLocaleOverride)
            return s.localeOverride;
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // The first non-empty variable decides even if it parses to nothing: LC_ALL=C with
        // LANG=fr_FR gives no locale.
        if (value != nullptr && value[0] != '\0')
            return ParseLocale(value);
    }
    return std::nullopt;
}

bool Device::SetLocale(std::string_view text) {
    std::optional<bv::Locale> parsed;
    if (!text.empty() && text != "none") {
        parsed = ParseLocale(text);
        if (!parsed)
            return false;
    }
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // "none" sets the flag with an empty optional; empty text clears the flag, so Locale() reads
    // the environment again.
    s.hasLocaleOverride = !text.empty();
    s.localeOverride = parsed;
    return true;
}

}  // namespace bv
