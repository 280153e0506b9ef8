/*
 * Keeps typed settings in a sorted map and mirrors them to a JSON file. Construction parses that
 * file entry by entry into the map, or moves it aside when the whole of it is unusable. Getters
 * and setters then work on the map alone under mutex_, and Flush turns the map into text under
 * that lock but writes it after letting go. Loading and flushing share the same text builder, so a
 * mended file has the same format as a flushed one.
 */
#include "engine/PreferenceStore.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/JsonLimits.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/StorageHealth.h"

namespace bv {
namespace {

// A function-local static, so the slot is ready at its first use whatever the order in which other
// static objects are built.
std::unique_ptr<PreferenceStore>& CurrentSlot() {
    static std::unique_ptr<PreferenceStore> current;
    return current;
}

// Reads one {"<type>": value} entry; false when it has another shape.
template <class Value>
bool ReadEntry(const nlohmann::json& entry, Value& out) {
    // Exactly one member is required, so an entry cannot claim two types at once. On false, `out`
    // is left as it was.
    if (!entry.is_object() || entry.size() != 1)
        return false;
    const std::string& type = entry.begin().key();
    const nlohmann::json& value = entry.begin().value();
    if (type == "int" && value.is_number_integer()) {
        // Read in a wider type first, so that 3000000000 is seen to be out of range and refused
        // instead of being cut down to some other int.
        auto n = value.get<long long>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return false;
        out = static_cast<int>(n);
        return true;
    }
    // Whole numbers are accepted too, so {"float": 1} loads as 1.0f.
    if (type == "float" && value.is_number()) {
        // A number beyond the float range would load as infinity, which JSON cannot hold.
        double n = value.get<double>();
        if (!std::isfinite(n) || std::fabs(n) > std::numeric_limits<float>::max())
            return false;
        out = static_cast<float>(n);
        return true;
    }
    if (type == "string" && value.is_string()) {
        out = value.get<std::string>();
        return true;
    }
    return false;
}

// The JSON number of a float: its shortest decimal text (0.1f is written 0.1, not 0.10000000149011612),
// which reads back as the same float.
double JsonNumber(float value) {
    // The shortest text of a float fits well within 32 characters. to_chars writes no terminating
    // zero, so the text goes through a std::string before strtod reads it.
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::strtod(std::string(text, end).c_str(), nullptr);
}

nlohmann::ordered_json JsonValue(const std::variant<int, float, std::string>& value) {
    if (const float* f = std::get_if<float>(&value))
        return JsonNumber(*f);
    return std::visit([](const auto& v) { return nlohmann::ordered_json(v); }, value);
}

}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path path) : path_(std::move(path)) {
    // Runs without mutex_, since no other thread can reach the store before its constructor
    // returns.
    Load();
}

PreferenceStore& PreferenceStore::Current() {
    auto& current = CurrentSlot();
    if (!current)
        current = std::make_unique<PreferenceStore>(Paths::DataDir() / "prefs.json");
    return *current;
}

PreferenceStore& PreferenceStore::Open(const std::filesystem::path& path) {
    auto& current = CurrentSlot();
    // The new store loads its file before the old one is destroyed. Changes in the old store that
    // were not flushed are lost with it.
    current = std::make_unique<PreferenceStore>(path);
    return *current;
}

void PreferenceStore::Load() {
    std::error_code ec;
    // No file is the normal first start: the store is empty and nothing is logged.
    if (!std::filesystem::exists(path_, ec))
        return;

    std::string problem;
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    nlohmann::json json;
    // Inserting a stream buffer that yields no characters sets failbit, so an empty file takes
    // this branch as well.
    if (!in || !(text << in.rdbuf())) {
        problem = "it could not be opened";
    } else if (JsonNestingDepth(text.str()) > kMaxJsonDepth) {
        problem = "it is nested too deeply";
    } else {
        // The depth is checked on the raw text beforehand, so the parser does not meet nesting
        // beyond the limit. With exceptions turned off, malformed text comes back as a discarded
        // value.
        json = nlohmann::json::parse(text.str(), nullptr, false);
        if (json.is_discarded())
            problem = "it is not JSON";
        else if (!json.is_object())
            problem = "it is not a JSON object";
    }
    if (!problem.empty()) {
        SetFileAside(problem);
        return;
    }

    // Every readable entry is kept; the others stay in a copy beside the file.
    std::vector<std::string> unread;
    for (const auto& [key, entry] : json.items()) {
        Value value;
        if (ReadEntry(entry, value))
            values_.emplace(key, std::move(value));
        else
            unread.push_back(key);
    }
    if (unread.empty())
        return;
    std::string names;
    for (const auto& key : unread)
        names += (names.empty() ? "\"" : ", \"") + key + "\"";
    // Made from the text already in memory, which still contains the entries that did not load.
    auto aside = Paths::KeepCopyAside(path_, text.str());
    Log::Error("Preference file " + path_.string() + ": entries " + names + " could not be read" +
               (aside.empty() ? std::string(" and could not be copied aside")
                              : "; the file as it was is kept as " + aside.string()) +
               "; every other entry was loaded");
    for (const auto& key : unread)
        StorageHealth::ReportUnreadable("the stored setting \"" + key + "\"");
    // With the damaged text safe in its copy, the file is mended now, so the next start reads clean.
    if (!aside.empty())
        Paths::WriteFileAtomically(path_, Text());
}

void PreferenceStore::SetFileAside(const std::string& problem) {
    StorageHealth::ReportUnreadable("the preference file");
    auto aside = Paths::KeepAside(path_);
    if (aside.empty()) {
        // Nothing clears this again, so Flush refuses for the rest of this store's life while
        // getters and setters go on working in memory.
        mustNotWrite_ = true;
        Log::Error("Preference file " + path_.string() + " could not be read (" + problem +
                   ") and could not be moved aside; it will not be written");
        return;
    }
    Log::Error("Preference file " + path_.string() + " could not be read; kept as " + aside.string() + " (" +
               problem + ")");
}

// The caller holds mutex_ and must finish with the pointer before releasing it, because another
// thread may then change or erase the value.
const PreferenceStore::Value* PreferenceStore::Find(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

int PreferenceStore::GetInt(const std::string& key, int defaultValue) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    return v != nullptr && std::holds_alternative<int>(*v) ? std::get<int>(*v) : defaultValue;
}

float PreferenceStore::GetFloat(const std::string& key, float defaultValue) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    return v != nullptr && std::holds_alternative<float>(*v) ? std::get<float>(*v) : defaultValue;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& defaultValue) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    return v != nullptr && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : defaultValue;
}

void PreferenceStore::SetInt(const std::string& key, int value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

void PreferenceStore::SetFloat(const std::string& key, float value) {
    // Checked before the map is touched, so a refused value leaves the key's earlier value in
    // place.
    if (!std::isfinite(value)) {
        Log::Error("Preference " + key + " not set: " + std::to_string(value) + " is not a finite number");
        return;
    }
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

void PreferenceStore::SetString(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    values_[key] = value;
}

bool PreferenceStore::HasKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return Find(key) != nullptr;
}

std::optional<PrefType> PreferenceStore::TypeOf(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    if (v == nullptr)
        return std::nullopt;
    // Relies on PrefType naming Int, Float, String in the order of the alternatives in Value.
    // kTypeNames in Text() depends on the same order, so the three must change together.
    return static_cast<PrefType>(v->index());
}

void PreferenceStore::DeleteKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

void PreferenceStore::DeleteAll() {
    std::lock_guard lock(mutex_);
    // The file keeps its entries until the next successful Flush, which then writes an empty
    // object.
    values_.clear();
}

std::vector<std::string> PreferenceStore::Keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_)
        keys.push_back(key);
    return keys;
}

bool PreferenceStore::Flush() {
    // Held through the write so that two flushes reach the disk in the order of their snapshots.
    std::lock_guard flushLock(flushMutex_);
    std::string text;
    {
        // A separate, shorter lock: the snapshot is taken under mutex_, and the slow write below
        // runs without it, so readers and setters do not wait for the disk. flushMutex_ is taken
        // before mutex_; taking them the other way round elsewhere could deadlock.
        std::lock_guard lock(mutex_);
        if (mustNotWrite_) {
            Log::Error("Preference file " + path_.string() +
                       " not written: an unreadable copy is in its place");
            return false;
        }
        text = Text();
    }
    if (Paths::WriteFileAtomically(path_, text)) {
        StorageHealth::ReportWriteSucceeded(path_.string());
        return true;
    }
    // errno must be read directly after the failed write, as another call in between could
    // overwrite it.
    if (Paths::IsDiskFault(errno))
        StorageHealth::ReportWriteFailed(path_.string());
    return false;
}

// An ordered object keeps insertion order, so the file follows the map's sorted keys. An int 9
// under "Life" becomes {"Life": {"int": 9}}.
std::string PreferenceStore::Text() const {
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    static const char* const kTypeNames[] = {"int", "float", "string"};
    for (const auto& [key, value] : values_)
        file[key][kTypeNames[value.index()]] = JsonValue(value);
    // Text that is not valid UTF-8 is stored with replacement characters rather than failing the save.
    return file.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
}

// Leaves out the type wrapper that Text() writes, so this output is for reading only: Load would
// reject its entries, as they are not objects.
nlohmann::ordered_json PreferenceStore::ToJson() const {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json dump = nlohmann::ordered_json::object();
    for (const auto& [key, value] : values_)
        dump[key] = JsonValue(value);
    return dump;
}

}  // namespace bv
