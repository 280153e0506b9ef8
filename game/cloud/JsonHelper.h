#pragma once
// Reading a JSON array as a record with one list member `Items`.
#include <optional>
#include <string>
#include <vector>

#include "engine/JsonRecord.h"

namespace JsonHelper {

template <class T>
struct Wrapper {
    std::vector<T> Items;
};

template <class T>
void BvJsonWrite(bv::Json& j, const Wrapper<T>& w) {
    j = bv::Json::object();
    bv::json_detail::Write(j["Items"], w.Items);
}
template <class T>
bool BvJsonRead(const bv::Json& j, Wrapper<T>& w, bv::JsonReadError& error) {
    if (!j.is_object())
        return bv::json_detail::Fail(error, "an object", j);
    return bv::json_detail::ReadMember(j, "Items", w.Items, error);
}

// {"Items": value}: with a JSON array as value, an object whose only member is that array.
inline std::string fixJson(const std::string& value) {
    return "{\"Items\":" + value + "}";
}

// The Items of a wrapper read from `json`; nullopt when it does not parse or fit.
template <class T>
std::optional<std::vector<T>> FromJson(const std::string& json) {
    auto wrapper = bv::FromJsonText<Wrapper<T>>(json);
    if (!wrapper)
        return std::nullopt;
    return std::move(wrapper->Items);
}

template <class T>
std::string ToJson(const std::vector<T>& array, bool prettyPrint = false) {
    Wrapper<T> wrapper{array};
    return prettyPrint ? bv::ToJson(wrapper).dump(4) : bv::ToJsonText(wrapper);
}

}  // namespace JsonHelper
