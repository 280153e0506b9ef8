#pragma once
// The local key-value store: int, float and string values by key, kept in one JSON file
// ("prefs.json" in the data folder). A key holds one type at a time; setting another type
// replaces it, and a getter of another type returns its default.
//
// Lifecycle: construction loads the file. A Set changes memory only; Flush() writes the whole
// store atomically (Paths::WriteFileAtomically), so callers flush after the changes they want
// kept. A file that is not a JSON object at all is moved aside (Paths::KeepAside), never
// overwritten or deleted; the error "Preference file <path> could not be read; kept as <aside>"
// is logged and the store starts empty. An entry that cannot be read (a wrong shape, an int or a
// float out of range) costs only itself: every other entry loads, the file as it was is copied
// aside and each lost entry is reported to StorageHealth. A flush that fails for a fault of the
// disk (no space, I/O error, read-only) reports that saving is blocked; the values stay in memory
// and the next flush tries again.
//
// File format: {"<key>": {"int": 9}, "<key>": {"float": 0.5}, "<key>": {"string": "text"}, ...}.
//
// Thread-safe: every member takes the store's lock. The process-wide store (Current) is
// replaced only by Open, at start-up on the main thread.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace bv {

enum class PrefType { Int, Float, String };

class PreferenceStore {
  public:
    explicit PreferenceStore(std::filesystem::path path);
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // The store game code uses. Open() makes a new one from `path` (references from an earlier
    // Current() end then). Without Open, the first Current() opens "prefs.json" in Paths::DataDir().
    static PreferenceStore& Current();
    static PreferenceStore& Open(const std::filesystem::path& path);

    int GetInt(const std::string& key, int defaultValue = 0) const;
    float GetFloat(const std::string& key, float defaultValue = 0.f) const;
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    void SetInt(const std::string& key, int value);
    // A value that is not finite cannot be stored in JSON; it is refused with an error log.
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);

    bool HasKey(const std::string& key) const;
    std::optional<PrefType> TypeOf(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();
    std::vector<std::string> Keys() const;  // sorted

    // Writes the store to its file; false (with an error log) when the file could not be written,
    // the values stay in memory either way.
    bool Flush();

    // The values as a plain object, keys sorted: {"Life": 9, "Player": "{...}", "Sound": 1.0}.
    nlohmann::ordered_json ToJson() const;
    const std::filesystem::path& Path() const { return path_; }

  private:
    using Value = std::variant<int, float, std::string>;

    void Load();
    void SetFileAside(const std::string& problem);
    std::string Text() const;  // the file's text; the caller holds mutex_ (or is the constructor)
    const Value* Find(const std::string& key) const;

    std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::mutex flushMutex_;
    std::map<std::string, Value> values_;
    // Set when an unreadable file could not be moved aside: writing would destroy it.
    bool mustNotWrite_ = false;
};

}  // namespace bv
