#pragma once
// The settings the build carries, each declared once with its key, type and default.
//
// Layers, lowest first: the defaults below; content/settings.json (shipped; every setting at its
// default); each `--settings FILE` in turn (same format); each `--set key=value` in turn (the
// value parsed per the setting's type). A file is one JSON object of key -> value.
//
// Faults: in the shipped file, an unknown key or a value of the wrong type is logged as an error
// and the lower value kept, so the game always starts. A --settings file that cannot be read, or
// that holds an unknown key or a wrong type, and a --set with an unknown key or a bad value, are
// errors returned to the caller (the person who gave them can fix them). A number must be finite;
// a setting declared with choices takes only those.
//
// Thread: Load and Apply run on the main thread at start-up (tests may call them between runs);
// Get() may be called from any thread once loading is done.
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/JsonRecord.h"

namespace bv {

class SettingBase {
  public:
    SettingBase(const SettingBase&) = delete;
    SettingBase& operator=(const SettingBase&) = delete;

    const std::string& Key() const { return key_; }
    // Takes a JSON value of the setting's type; false with the reason otherwise (nothing changes).
    virtual bool Assign(const Json& value, std::string& error) = 0;
    // Takes a command-line text: strings as they stand, whole numbers, true/false, lists as
    // "a,b,c" or a JSON array. False with the reason otherwise (nothing changes).
    virtual bool Parse(std::string_view text, std::string& error) = 0;
    virtual Json ToJson() const = 0;
    virtual void Reset() = 0;

  protected:
    explicit SettingBase(std::string key);
    ~SettingBase() = default;

  private:
    std::string key_;
};

// T is std::string, int, bool, double or std::vector<std::string>.
template <class T>
class Setting final : public SettingBase {
  public:
    // `choices`, when given, are the only values the setting takes; any other is refused.
    Setting(std::string key, T defaultValue, std::vector<T> choices = {})
        : SettingBase(std::move(key)),
          default_(defaultValue),
          value_(std::move(defaultValue)),
          choices_(std::move(choices)) {}

    const T& Get() const { return value_; }
    const T& Default() const { return default_; }
    void Set(T value) { value_ = std::move(value); }

    bool Assign(const Json& value, std::string& error) override {
        T parsed{};
        JsonReadError failure;
        if (!json_detail::Read(value, parsed, failure)) {
            error = failure.Text();
            return false;
        }
        return Take(std::move(parsed), error);
    }
    bool Parse(std::string_view text, std::string& error) override;
    Json ToJson() const override { return bv::ToJson(value_); }
    void Reset() override { value_ = default_; }

  private:
    // A value as JSON text; bytes that are not UTF-8 are shown replaced (a refused value may hold any).
    static std::string Quoted(const T& value) {
        return bv::ToJson(value).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    bool Take(T value, std::string& error) {
        if (!choices_.empty() && std::find(choices_.begin(), choices_.end(), value) == choices_.end()) {
            std::string names;
            for (const auto& choice : choices_)
                names += (names.empty() ? "" : ", ") + Quoted(T(choice));
            error = "setting \"" + Key() + "\" takes one of " + names + ", not " + Quoted(value);
            return false;
        }
        value_ = std::move(value);
        return true;
    }

    T default_;
    T value_;
    std::vector<T> choices_;
};

template <>
bool Setting<std::string>::Parse(std::string_view text, std::string& error);
template <>
bool Setting<int>::Parse(std::string_view text, std::string& error);
template <>
bool Setting<bool>::Parse(std::string_view text, std::string& error);
template <>
bool Setting<double>::Parse(std::string_view text, std::string& error);
template <>
bool Setting<std::vector<std::string>>::Parse(std::string_view text, std::string& error);

class Settings {
  public:
    static inline Setting<std::string> OAuthWebClientId{"auth.google_web_client_id", "brainvoy-web-client"};
    static inline Setting<std::string> GameDatabaseUrl{"database.game_url", "embedded://game"};
    static inline Setting<std::string> ProfileDatabaseUrl{"database.profile_url", "embedded://profile"};
    static inline Setting<std::string> LeaderDatabaseUrl{"database.leader_url", "embedded://leader"};
    static inline Setting<std::string> SocialGraphHost{"social.graph_host", "https://graph.brainvoy.local/"};
    // The social network's ID of the game: the audience of its access tokens.
    static inline Setting<std::string> SocialAppId{"social.app_id", "brainvoy-social-app"};
    static inline Setting<std::string> BannerAdUnitId{"ads.banner_unit_id", "house-banner"};
    static inline Setting<std::string> InterstitialAdUnitId{"ads.interstitial_unit_id", "house-interstitial"};
    static inline Setting<std::string> RewardedAdUnitId{"ads.rewarded_unit_id", "house-rewarded"};
    static inline Setting<std::string> PushAppId{"push.app_id", "brainvoy-push"};
    static inline Setting<std::vector<std::string>> TimeServers{
        "time.servers", {"time.google.com", "time.windows.com", "pool.ntp.org", "time.nist.gov"}};
    static inline Setting<std::string> PrivacyPolicyUrl{"legal.privacy_policy_url",
                                                        "https://brainvoy.local/privacy"};
    static inline Setting<std::string> TermsUrl{"legal.terms_url", "https://brainvoy.local/terms"};
    // Address of brainvoy-server ("http://host:port", "https://..."); empty plays against the embedded
    // backend.
    static inline Setting<std::string> ServerUrl{"server.url", ""};
    // Addresses of several brainvoy-servers that serve one data set (after server.url, when that
    // is set), comma-separated or a JSON array: the game talks to the first that answers and moves
    // on to the next when it stops answering.
    static inline Setting<std::vector<std::string>> ServerUrls{"server.urls", {}};
    // The window's renderer: "hardware" (SDL's accelerated one), "software" (SDL's own, no GL
    // loaded) or "auto" (accelerated unless the display's GL rasterises on the CPU).
    static inline Setting<std::string> WindowRenderer{
        "window.renderer", "auto", {"auto", "hardware", "software"}};

    // Resets every setting, then applies the shipped file, `settingsFiles` and `assignments`
    // ("key=value") in that order. False with the first error; the layers before it stay applied.
    static bool Load(const std::vector<std::filesystem::path>& settingsFiles,
                     const std::vector<std::string>& assignments, std::string& error);
    // One --set: the text parsed per the setting's type.
    static bool Apply(std::string_view key, std::string_view text, std::string& error);
    // "key=value" (the value runs to the end; it may hold "=").
    static bool ApplyAssignment(std::string_view assignment, std::string& error);
    // One --settings file.
    static bool ApplyFile(const std::filesystem::path& file, std::string& error);

    static void ResetToDefaults();
    // Every setting's current value, keys sorted.
    static Json Dump();
    // nullptr for an unknown key.
    static SettingBase* Find(std::string_view key);
};

}  // namespace bv
