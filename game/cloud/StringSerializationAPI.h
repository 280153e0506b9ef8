#pragma once
// Records, whole numbers and strings to and from the compact JSON text the game database holds:
// a record is an object of its listed members in declaration order, a number a JSON number
// ("2"), a string a quoted JSON string. T is anything bv::JsonRecord reads and writes.
// Thread: pure functions, any thread.
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/JsonRecord.h"

namespace APIs {

class StringSerializationAPI {
  public:
    // A text that is not JSON, or not JSON of the requested type.
    class Error : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    template <class T>
    static std::string Serialize(const T& value) {
        return bv::ToJsonText(value);
    }

    // Throws Error when the text is not JSON of T's shape (an object for a record, a JSON string
    // for a string, a whole number in range for an integer).
    template <class T>
    static T Deserialize(std::string_view text) {
        std::string error;
        auto value = bv::FromJsonText<T>(text, error);
        if (!value)
            throw Error(error);
        return std::move(*value);
    }
};

}  // namespace APIs
