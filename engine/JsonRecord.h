#pragma once
// JSON records whose members are written in declaration order.
//
//     struct Leaderboard { std::string Name; int XP = 0; std::optional<std::string> Link; };
//     BV_JSON_RECORD(Leaderboard, Name, XP, Link)   // at namespace scope, beside the type
//
// Writing emits exactly the listed members, in the listed order. Reading accepts any order,
// ignores members it does not list, and leaves a member the text lacks at the value a
// default-constructed record has. A member of the wrong type fails the whole read (an int member
// takes only whole JSON numbers (12 or 12.0, not 12.5), a string only a JSON string, a nested
// record only an object); FromJsonSalvaging reads every member that fits instead. A floating
// member takes only numbers in its type's range. Texts nested deeper than kMaxJsonDepth are refused.
// `std::optional<T>` members write null when empty and read null as empty. Members may also be
// bool, any integer or floating type, enums (as their integer values), std::string,
// std::vector<T>, std::map<std::string, T>, nested records and bv::Json (kept as it stands).
// A float is written as its shortest decimal text (0.1f as 0.1). A `bv::WrittenWhenSet<T>` member
// is left out of the text while it is empty (a member added to a format whose older texts must
// read and write as they did); it reads an absent member or null as empty.
//
// ToJsonText / FromJsonText never throw. The macro also defines to_json / from_json, so a record
// converts to and from bv::Json directly (from_json throws nlohmann's type_error on a bad member).
// Thread: pure functions, any thread.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/JsonLimits.h"

namespace bv {

using Json = nlohmann::ordered_json;

// Where a read failed ("Items[2].Coin") and why ("expected an integer, found string").
struct JsonReadError {
    std::string path;
    std::string message;

    std::string Text() const { return path.empty() ? message : path + ": " + message; }
    // Puts `outer` (a member name or "[i]") in front of the path.
    void Within(std::string_view outer) {
        if (path.empty() || path.front() == '[') {
            path = std::string(outer) + path;
        } else {
            path = std::string(outer) + "." + path;
        }
    }
};

template <class T>
struct WrittenWhenSet : std::optional<T> {
    using std::optional<T>::optional;
};

namespace json_detail {

template <class T>
struct IsWrittenWhenSet : std::false_type {};
template <class T>
struct IsWrittenWhenSet<WrittenWhenSet<T>> : std::true_type {};

// Members left out by WrittenWhenSet are marked as discarded while the record is written.
inline void EraseUnset(Json& j) {
    for (auto it = j.begin(); it != j.end();)
        it = it->is_discarded() ? j.erase(it) : std::next(it);
}

template <class T, template <class...> class Template>
struct IsInstance : std::false_type {};
template <template <class...> class Template, class... Args>
struct IsInstance<Template<Args...>, Template> : std::true_type {};

template <class T>
struct IsStringMap : std::false_type {};
template <class T, class Compare, class Alloc>
struct IsStringMap<std::map<std::string, T, Compare, Alloc>> : std::true_type {};

inline double FloatNumber(float value) {
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

inline bool Fail(JsonReadError& error, const char* expected, const Json& found) {
    error.path.clear();
    error.message = std::string("expected ") + expected + ", found " +
                    (found.is_number() ? "number " + found.dump() : found.type_name());
    return false;
}

template <class T>
void Write(Json& j, const T& value) {
    if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
        j = value;
    } else if constexpr (std::is_enum_v<T>) {
        j = static_cast<std::underlying_type_t<T>>(value);
    } else if constexpr (std::is_same_v<T, float>) {
        j = FloatNumber(value);
    } else if constexpr (std::is_arithmetic_v<T>) {
        j = value;
    } else if constexpr (IsWrittenWhenSet<T>::value) {
        if (value) {
            Write(j, *value);
        } else {
            j = Json(Json::value_t::discarded);
        }
    } else if constexpr (IsInstance<T, std::optional>::value) {
        if (value) {
            Write(j, *value);
        } else {
            j = nullptr;
        }
    } else if constexpr (IsInstance<T, std::vector>::value) {
        j = Json::array();
        for (const auto& item : value)
            Write(j.emplace_back(), item);
    } else if constexpr (IsStringMap<T>::value) {
        j = Json::object();
        for (const auto& [key, item] : value)
            Write(j[key], item);
    } else {
        BvJsonWrite(j, value);  // a record: found by argument-dependent lookup
    }
}

template <class T>
bool ReadInteger(const Json& j, T& out, JsonReadError& error) {
    const char* expected = std::is_unsigned_v<T> ? "a whole number of at least 0" : "a whole number";
    if (j.is_number_float()) {
        // 12.0 is the whole number 12 however a writer spelled it; 12.5 is not.
        double d = j.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) &&
            d >= static_cast<double>(std::numeric_limits<T>::min()) &&
            d < static_cast<double>(std::numeric_limits<T>::max()) + 1.0) {
            out = static_cast<T>(d);
            return true;
        }
        return Fail(error, expected, j);
    }
    if (j.is_number_unsigned()) {
        auto n = j.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            return Fail(error, "a smaller whole number", j);
        out = static_cast<T>(n);
        return true;
    }
    if (j.is_number_integer()) {
        auto n = j.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            return Fail(error, expected, j);  // a negative number (positive ones parse as unsigned)
        } else {
            if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                return Fail(error, "a whole number in range", j);
            out = static_cast<T>(n);
            return true;
        }
    }
    return Fail(error, expected, j);
}

template <class T>
bool Read(const Json& j, T& out, JsonReadError& error) {
    if constexpr (std::is_same_v<T, Json>) {
        out = j;
        return true;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean())
            return Fail(error, "true or false", j);
        out = j.get<bool>();
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string())
            return Fail(error, "a string", j);
        out = j.get<std::string>();
        return true;
    } else if constexpr (std::is_enum_v<T>) {
        std::underlying_type_t<T> n{};
        if (!ReadInteger(j, n, error))
            return false;
        out = static_cast<T>(n);
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number())
            return Fail(error, "a number", j);
        // Beyond the type's range a number would read as infinity, which no JSON text can hold.
        double d = j.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<T>::max()))
            return Fail(error, "a number in range", j);
        out = static_cast<T>(d);
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        return ReadInteger(j, out, error);
    } else if constexpr (IsInstance<T, std::optional>::value || IsWrittenWhenSet<T>::value) {
        if (j.is_null()) {
            out.reset();
            return true;
        }
        typename T::value_type value{};
        if (!Read(j, value, error))
            return false;
        out.emplace(std::move(value));
        return true;
    } else if constexpr (IsInstance<T, std::vector>::value) {
        if (!j.is_array())
            return Fail(error, "an array", j);
        T items;
        items.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            typename T::value_type item{};
            if (!Read(j[i], item, error)) {
                error.Within("[" + std::to_string(i) + "]");
                return false;
            }
            items.push_back(std::move(item));
        }
        out = std::move(items);
        return true;
    } else if constexpr (IsStringMap<T>::value) {
        if (!j.is_object())
            return Fail(error, "an object", j);
        T items;
        for (const auto& [key, value] : j.items()) {
            typename T::mapped_type item{};
            if (!Read(value, item, error)) {
                error.Within(key);
                return false;
            }
            items.emplace(key, std::move(item));
        }
        out = std::move(items);
        return true;
    } else {
        return BvJsonRead(j, out, error);  // a record: found by argument-dependent lookup
    }
}

template <class T>
bool ReadMember(const Json& j, const char* name, T& member, JsonReadError& error) {
    auto it = j.find(name);
    if (it == j.end())
        return true;
    if (Read(*it, member, error))
        return true;
    error.Within(name);
    return false;
}

template <class T>
void SalvageMember(const Json& j, const char* name, T& member, const T& fallback,
                   std::vector<std::string>& unread) {
    JsonReadError error;
    if (ReadMember(j, name, member, error))
        return;
    member = fallback;
    unread.push_back(error.Text());
}

}  // namespace json_detail

// The record as a JSON value.
template <class T>
Json ToJson(const T& value) {
    Json j;
    json_detail::Write(j, value);
    return j;
}

// Compact JSON text (no whitespace). Text that is not valid UTF-8 is written with replacement characters.
template <class T>
std::string ToJsonText(const T& value) {
    return ToJson(value).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Reads a value from JSON; nullopt (and the reason in `error`) when a member has the wrong type.
template <class T>
std::optional<T> FromJson(const Json& j, std::string& error) {
    T value{};
    JsonReadError failure;
    if (!json_detail::Read(j, value, failure)) {
        error = failure.Text();
        return std::nullopt;
    }
    error.clear();
    return value;
}

// Reads a record member by member, so one bad member costs only itself: a member of the wrong
// type takes its value in `fallback` and its reason ("Coin: expected a whole number, found
// string") joins `unread`; the others read as FromJson reads them. nullopt only when `j` is not an
// object.
template <class T>
std::optional<T> FromJsonSalvaging(const Json& j, const T& fallback, std::vector<std::string>& unread) {
    if (!j.is_object())
        return std::nullopt;
    T value{};
    BvJsonSalvage(j, value, fallback, unread);
    return value;
}

// Parses JSON text no deeper than kMaxJsonDepth; a discarded value (and the reason) otherwise.
inline Json ParseJsonText(std::string_view text, std::string& error) {
    if (JsonNestingDepth(text) > kMaxJsonDepth) {
        error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return Json(Json::value_t::discarded);
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        error = e.what();
        return Json(Json::value_t::discarded);
    }
}

// Parses and reads; nullopt (and the reason in `error`) when the text is not JSON, is nested
// deeper than kMaxJsonDepth or does not fit T.
template <class T>
std::optional<T> FromJsonText(std::string_view text, std::string& error) {
    Json j = ParseJsonText(text, error);
    if (j.is_discarded())
        return std::nullopt;
    return FromJson<T>(j, error);
}

template <class T>
std::optional<T> FromJsonText(std::string_view text) {
    std::string error;
    return FromJsonText<T>(text, error);
}

}  // namespace bv

// Defines the JSON writing and reading of `Type` from the listed members (at most 48), for the
// namespace that holds `Type`.
#define BV_JSON_RECORD(Type, ...)                                                                            \
    [[maybe_unused]] inline void BvJsonWrite(::bv::Json& bvJson, const Type& bvValue) {                      \
        bvJson = ::bv::Json::object();                                                                       \
        BV_JSON_FOR_EACH_(BV_JSON_WRITE_MEMBER_, __VA_ARGS__)                                                \
        ::bv::json_detail::EraseUnset(bvJson);                                                               \
    }                                                                                                        \
    [[maybe_unused]] inline bool BvJsonRead(const ::bv::Json& bvJson, Type& bvValue,                         \
                                            ::bv::JsonReadError& bvError) {                                  \
        if (!bvJson.is_object())                                                                             \
            return ::bv::json_detail::Fail(bvError, "an object", bvJson);                                    \
        return true BV_JSON_FOR_EACH_(BV_JSON_READ_MEMBER_, __VA_ARGS__);                                    \
    }                                                                                                        \
    [[maybe_unused]] inline void BvJsonSalvage(const ::bv::Json& bvJson, Type& bvValue,                      \
                                               const Type& bvFallback, std::vector<std::string>& bvUnread) { \
        BV_JSON_FOR_EACH_(BV_JSON_SALVAGE_MEMBER_, __VA_ARGS__)                                              \
    }                                                                                                        \
    [[maybe_unused]] inline void to_json(::bv::Json& bvJson, const Type& bvValue) {                          \
        BvJsonWrite(bvJson, bvValue);                                                                        \
    }                                                                                                        \
    [[maybe_unused]] inline void from_json(const ::bv::Json& bvJson, Type& bvValue) {                        \
        ::bv::JsonReadError bvError;                                                                         \
        if (!BvJsonRead(bvJson, bvValue, bvError))                                                           \
            throw ::bv::Json::type_error::create(302, bvError.Text(), &bvJson);                              \
    }

#define BV_JSON_WRITE_MEMBER_(member) ::bv::json_detail::Write(bvJson[#member], bvValue.member);
#define BV_JSON_SALVAGE_MEMBER_(member) \
    ::bv::json_detail::SalvageMember(bvJson, #member, bvValue.member, bvFallback.member, bvUnread);
#define BV_JSON_READ_MEMBER_(member) &&::bv::json_detail::ReadMember(bvJson, #member, bvValue.member, bvError)

#define BV_JSON_EXPAND_(x) x
#define BV_JSON_PICK_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, \
                      _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36,  \
                      _37, _38, _39, _40, _41, _42, _43, _44, _45, _46, _47, _48, NAME, ...)                \
    NAME
#define BV_JSON_FOR_EACH_(action, ...)                                                            \
    BV_JSON_EXPAND_(BV_JSON_PICK_(                                                                \
        __VA_ARGS__, BV_JSON_FE48_, BV_JSON_FE47_, BV_JSON_FE46_, BV_JSON_FE45_, BV_JSON_FE44_,   \
        BV_JSON_FE43_, BV_JSON_FE42_, BV_JSON_FE41_, BV_JSON_FE40_, BV_JSON_FE39_, BV_JSON_FE38_, \
        BV_JSON_FE37_, BV_JSON_FE36_, BV_JSON_FE35_, BV_JSON_FE34_, BV_JSON_FE33_, BV_JSON_FE32_, \
        BV_JSON_FE31_, BV_JSON_FE30_, BV_JSON_FE29_, BV_JSON_FE28_, BV_JSON_FE27_, BV_JSON_FE26_, \
        BV_JSON_FE25_, BV_JSON_FE24_, BV_JSON_FE23_, BV_JSON_FE22_, BV_JSON_FE21_, BV_JSON_FE20_, \
        BV_JSON_FE19_, BV_JSON_FE18_, BV_JSON_FE17_, BV_JSON_FE16_, BV_JSON_FE15_, BV_JSON_FE14_, \
        BV_JSON_FE13_, BV_JSON_FE12_, BV_JSON_FE11_, BV_JSON_FE10_, BV_JSON_FE9_, BV_JSON_FE8_,   \
        BV_JSON_FE7_, BV_JSON_FE6_, BV_JSON_FE5_, BV_JSON_FE4_, BV_JSON_FE3_, BV_JSON_FE2_,       \
        BV_JSON_FE1_)(action, __VA_ARGS__))
#define BV_JSON_FE1_(a, x) a(x)
#define BV_JSON_FE2_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE1_(a, __VA_ARGS__))
#define BV_JSON_FE3_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE2_(a, __VA_ARGS__))
#define BV_JSON_FE4_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE3_(a, __VA_ARGS__))
#define BV_JSON_FE5_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE4_(a, __VA_ARGS__))
#define BV_JSON_FE6_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE5_(a, __VA_ARGS__))
#define BV_JSON_FE7_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE6_(a, __VA_ARGS__))
#define BV_JSON_FE8_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE7_(a, __VA_ARGS__))
#define BV_JSON_FE9_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE8_(a, __VA_ARGS__))
#define BV_JSON_FE10_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE9_(a, __VA_ARGS__))
#define BV_JSON_FE11_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE10_(a, __VA_ARGS__))
#define BV_JSON_FE12_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE11_(a, __VA_ARGS__))
#define BV_JSON_FE13_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE12_(a, __VA_ARGS__))
#define BV_JSON_FE14_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE13_(a, __VA_ARGS__))
#define BV_JSON_FE15_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE14_(a, __VA_ARGS__))
#define BV_JSON_FE16_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE15_(a, __VA_ARGS__))
#define BV_JSON_FE17_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE16_(a, __VA_ARGS__))
#define BV_JSON_FE18_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE17_(a, __VA_ARGS__))
#define BV_JSON_FE19_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE18_(a, __VA_ARGS__))
#define BV_JSON_FE20_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE19_(a, __VA_ARGS__))
#define BV_JSON_FE21_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE20_(a, __VA_ARGS__))
#define BV_JSON_FE22_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE21_(a, __VA_ARGS__))
#define BV_JSON_FE23_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE22_(a, __VA_ARGS__))
#define BV_JSON_FE24_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE23_(a, __VA_ARGS__))
#define BV_JSON_FE25_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE24_(a, __VA_ARGS__))
#define BV_JSON_FE26_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE25_(a, __VA_ARGS__))
#define BV_JSON_FE27_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE26_(a, __VA_ARGS__))
#define BV_JSON_FE28_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE27_(a, __VA_ARGS__))
#define BV_JSON_FE29_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE28_(a, __VA_ARGS__))
#define BV_JSON_FE30_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE29_(a, __VA_ARGS__))
#define BV_JSON_FE31_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE30_(a, __VA_ARGS__))
#define BV_JSON_FE32_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE31_(a, __VA_ARGS__))
#define BV_JSON_FE33_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE32_(a, __VA_ARGS__))
#define BV_JSON_FE34_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE33_(a, __VA_ARGS__))
#define BV_JSON_FE35_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE34_(a, __VA_ARGS__))
#define BV_JSON_FE36_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE35_(a, __VA_ARGS__))
#define BV_JSON_FE37_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE36_(a, __VA_ARGS__))
#define BV_JSON_FE38_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE37_(a, __VA_ARGS__))
#define BV_JSON_FE39_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE38_(a, __VA_ARGS__))
#define BV_JSON_FE40_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE39_(a, __VA_ARGS__))
#define BV_JSON_FE41_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE40_(a, __VA_ARGS__))
#define BV_JSON_FE42_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE41_(a, __VA_ARGS__))
#define BV_JSON_FE43_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE42_(a, __VA_ARGS__))
#define BV_JSON_FE44_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE43_(a, __VA_ARGS__))
#define BV_JSON_FE45_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE44_(a, __VA_ARGS__))
#define BV_JSON_FE46_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE45_(a, __VA_ARGS__))
#define BV_JSON_FE47_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE46_(a, __VA_ARGS__))
#define BV_JSON_FE48_(a, x, ...) a(x) BV_JSON_EXPAND_(BV_JSON_FE47_(a, __VA_ARGS__))
