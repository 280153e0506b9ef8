/*
 * Keeps the list of declared settings and fills them from files and command-line text. Each
 * setting enters the registry as it is constructed; Load then resets them all and lays the shipped
 * file, the given files and the assignments over the defaults, later values replacing earlier
 * ones. JSON values go in through Assign and command-line text through Parse, and both end in
 * Take, where the allowed choices are checked. Nothing is rolled back when a later step fails.
 */
#include "engine/Settings.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/Log.h"
#include "engine/Resources.h"

namespace bv {
namespace {

// A function-local static exists from the first call on, so settings that are static objects can
// register whatever the initialisation order. Pointers are never removed, so a setting has to
// outlive every later lookup.
std::vector<SettingBase*>& Registry() {
    static std::vector<SettingBase*> settings;
    return settings;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// Accepts a number only when it fills the whole trimmed text: " +5 " gives 5, while "5x", "" and a
// value out of range for the type are refused. from_chars takes no leading plus, hence the strip.
template <class Number>
bool ParseNumber(std::string_view text, Number& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Applies every member of a settings object. `strict`: unknown keys and wrong types are errors;
// otherwise they are logged and skipped.
bool ApplyObject(const Json& object, const std::string& source, bool strict, std::string& error) {
    if (!object.is_object()) {
        error = source + ": expected a JSON object of settings";
        return false;
    }
    for (const auto& [key, value] : object.items()) {
        SettingBase* setting = Settings::Find(key);
        std::string problem, outcome;
        if (setting == nullptr) {
            problem = source + ": unknown setting \"" + key + "\"";
            outcome = "; ignored";
        } else if (std::string reason; !setting->Assign(value, reason)) {
            problem = source + ": setting \"" + key + "\": " + reason;
            outcome = "; using the default";
        }
        if (problem.empty())
            continue;
        // A strict caller stops at the first problem, with the members before it already applied;
        // otherwise the setting keeps its earlier value and the rest are still tried.
        if (strict) {
            error = problem;
            return false;
        }
        Log::Error(problem + outcome);
    }
    return true;
}

}  // namespace

SettingBase::SettingBase(std::string key) : key_(std::move(key)) {
    assert(Settings::Find(key_) == nullptr && "a setting key is declared once");
    Registry().push_back(this);
}

// Not trimmed: spaces around a string value are part of it.
template <>
bool Setting<std::string>::Parse(std::string_view text, std::string& error) {
    return Take(std::string(text), error);
}

template <>
bool Setting<int>::Parse(std::string_view text, std::string& error) {
    int n = 0;
    if (!ParseNumber(text, n)) {
        error = "setting \"" + Key() + "\" expects a whole number, not \"" + std::string(text) + "\"";
        return false;
    }
    return Take(n, error);
}

template <>
bool Setting<double>::Parse(std::string_view text, std::string& error) {
    double n = 0;
    // from_chars also reads "inf" and "nan", which must not get in.
    if (!ParseNumber(text, n) || !std::isfinite(n)) {
        error = "setting \"" + Key() + "\" expects a finite number, not \"" + std::string(text) + "\"";
        return false;
    }
    return Take(n, error);
}

template <>
bool Setting<bool>::Parse(std::string_view text, std::string& error) {
    std::string_view t = Trim(text);
    // Without this test a word such as "yes" would pass as false.
    if (t != "true" && t != "1" && t != "false" && t != "0") {
        error = "setting \"" + Key() + "\" expects true or false, not \"" + std::string(text) + "\"";
        return false;
    }
    return Take(t == "true" || t == "1", error);
}

template <>
bool Setting<std::vector<std::string>>::Parse(std::string_view text, std::string& error) {
    std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '[') {
        // Parsing with exceptions off yields a discarded value on bad JSON. Assign then checks the
        // element types and the choices.
        Json list = Json::parse(t.begin(), t.end(), nullptr, false);
        std::string reason;
        if (list.is_discarded() || !Assign(list, reason)) {
            error = "setting \"" + Key() + "\" expects a JSON array of strings, not " + std::string(text);
            return false;
        }
        return true;
    }
    // "a, ,b" gives a and b, since blank items are dropped; empty text gives an empty list.
    std::vector<std::string> items;
    while (!t.empty()) {
        size_t comma = t.find(',');
        std::string_view item = Trim(t.substr(0, comma));
        if (!item.empty())
            items.emplace_back(item);
        if (comma == std::string_view::npos)
            break;
        t.remove_prefix(comma + 1);
    }
    return Take(std::move(items), error);
}

SettingBase* Settings::Find(std::string_view key) {
    for (SettingBase* setting : Registry())
        if (setting->Key() == key)
            return setting;
    return nullptr;
}

void Settings::ResetToDefaults() {
    for (SettingBase* setting : Registry())
        setting->Reset();
}

bool Settings::Apply(std::string_view key, std::string_view text, std::string& error) {
    SettingBase* setting = Find(key);
    if (setting == nullptr) {
        error = "unknown setting \"" + std::string(key) + "\"";
        return false;
    }
    return setting->Parse(text, error);
}

bool Settings::ApplyAssignment(std::string_view assignment, std::string& error) {
    // The first "=" splits, so "k=a=b" sets k to "a=b". Only the key is trimmed.
    size_t equals = assignment.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        error = "expected key=value, not \"" + std::string(assignment) + "\"";
        return false;
    }
    return Apply(Trim(assignment.substr(0, equals)), assignment.substr(equals + 1), error);
}

bool Settings::ApplyFile(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    std::ifstream in(file, std::ios::binary);
    // Opening a directory can succeed on some platforms, so the file type is checked too; the
    // error_code form reports trouble without throwing.
    if (!std::filesystem::is_regular_file(file, ec) || !in) {
        error = "settings file " + file.string() + " could not be opened";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string reason;
    Json object = ParseJsonText(text.str(), reason);
    if (object.is_discarded()) {
        error = "settings file " + file.string() + " is not JSON (" + reason + ")";
        return false;
    }
    return ApplyObject(object, "settings file " + file.string(), true, error);
}

bool Settings::Load(const std::vector<std::filesystem::path>& settingsFiles,
                    const std::vector<std::string>& assignments, std::string& error) {
    // Clears what an earlier Load left, which would otherwise show through wherever the new layers
    // are silent.
    ResetToDefaults();
    // A missing, malformed or partly wrong shipped file is logged and loading goes on; the files
    // and assignments below end it at their first error.
    if (auto shipped = Resources::LoadText("settings")) {
        Json object = Json::parse(*shipped, nullptr, false);
        std::string unused;
        if (object.is_discarded()) {
            Log::Error("content/settings.json is not JSON; using the defaults");
        } else if (!ApplyObject(object, "content/settings.json", false, unused)) {
            Log::Error(unused + "; using the defaults");
        }
    }
    for (const auto& file : settingsFiles)
        if (!ApplyFile(file, error))
            return false;
    for (const auto& assignment : assignments)
        if (!ApplyAssignment(assignment, error))
            return false;
    return true;
}

Json Settings::Dump() {
    // Sorts a copy, leaving the registry in order of registration.
    std::vector<SettingBase*> sorted = Registry();
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->Key() < b->Key(); });
    Json dump = Json::object();
    for (SettingBase* setting : sorted)
        dump[setting->Key()] = setting->ToJson();
    return dump;
}

}  // namespace bv
