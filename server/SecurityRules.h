#pragma once
// Who may read and write what, per database instance, from a JSON rules file:
//
//   {"rules": {"<instance>": {".read": "auth != null",
//                             "matchmaking": {"$pid": {".write": "auth.uid == $pid"}}}}}
//
// A rule node holds ".read" and ".write" (an expression, or true/false) and children: literal keys,
// and at most one "$name" child that matches any key and binds it to $name. Access to a path is
// granted when the rule of the path or of any ancestor on the way down grants it (a grant above
// can't be taken back below); without a grant it is refused. An instance with no rules refuses all.
//
// Expressions: literals ('text', "text", numbers, true, false, null), $captures, ==, !=, <, <=, >,
// >=, &&, ||, !, + (numbers or texts), parentheses, and these names:
//   auth      null when signed out, else {"uid": ..., "provider": "anonymous"|"google"|"facebook",
//             "token": {"name": ..., "social_id": ...}}
//   root, data, newData   the tree, the node now, the node as the write leaves it; each with
//             child(path), parent(), val(), exists(), hasChild(path)
//   query     the read's query: {"orderByChild": ..., "orderByKey": bool, "equalTo": ...,
//             "limitToFirst": n, "limitToLast": n} (null members when not given)
//   now       milliseconds since 1970
// and on values: text.beginsWith(t), text.endsWith(t), text.contains(t), list.contains(v), .length.
// A rule whose expression fails (a method on the wrong type, say) refuses.
//
// A ".fields" list on a rule node limits what a query granted there answers: each matching child
// is reduced to those members (the push-ID lookup answers only the push ID, not the profile).
//
// Immutable after Parse: thread-safe.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bv::server {

struct RuleQuery {
    std::optional<std::string> orderByChild;
    bool orderByKey = false;
    std::optional<nlohmann::json> equalTo;
    std::optional<int64_t> limitToFirst;
    std::optional<int64_t> limitToLast;
};

struct RuleContext {
    const nlohmann::json* auth = nullptr;  // null: signed out
    // The current value of an absolute path (segments), null when missing.
    std::function<nlohmann::json(const std::vector<std::string>&)> read;
    const nlohmann::json* newData = nullptr;  // writes: the value written at the path
    const RuleQuery* query = nullptr;         // query reads
    int64_t nowMs = 0;
};

struct RuleNode;

class SecurityRules {
  public:
    // nullptr with the reason for a file that is not JSON of the form above or an expression that
    // does not parse.
    static std::shared_ptr<SecurityRules> Parse(const std::string& text, std::string* error);
    // The rules a server starts with when given none: signed-in players read what the game reads
    // and write only their own nodes.
    static const char* DefaultText();

    struct Decision {
        bool allowed = false;
        std::vector<std::string> fields;  // from ".fields" of the granting node; empty: everything
    };
    Decision Read(const std::string& instance, const std::vector<std::string>& path,
                  const RuleContext& context) const;
    bool Write(const std::string& instance, const std::vector<std::string>& path,
               const RuleContext& context) const;
    bool HasInstance(const std::string& instance) const { return instances_.count(instance) > 0; }

    ~SecurityRules();

  private:
    SecurityRules() = default;
    Decision Check(const std::string& instance, const std::vector<std::string>& path,
                   const RuleContext& context, bool write) const;
    std::map<std::string, std::unique_ptr<RuleNode>> instances_;
};

}  // namespace bv::server
