/*
 * Parses a JSON document of access rules and decides whether a read or write of a path is granted.
 * Parse turns each rule text into tokens, then into an Expr tree, and keeps the trees in RuleNodes
 * shaped like the data. Check walks from the instance's root towards the requested path and
 * evaluates the read or write rules it passes; the first that yields true grants. Errors travel as
 * exceptions: while parsing they reject the document, while checking they make that one rule grant
 * nothing.
 */
#include "server/SecurityRules.h"

#include <cctype>
#include <stdexcept>
#include <variant>

namespace bv::server {

using nlohmann::json;

namespace {

struct RuleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- Expressions -------------------------------------------------------------------------

struct Token {
    enum Kind { End, Name, Capture, Text, Number, Op } kind = End;
    std::string text;
    double number = 0;
};

// Splits a rule text into tokens: auth.uid == $pid gives Name auth, Op ., Name uid, Op ==, Capture
// $pid and End. Characters that start no token are refused, among them '-', so a rule can't
// contain a negative number.
std::vector<Token> Tokenize(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            size_t j = i + 1;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_'))
                ++j;
            out.push_back({c == '$' ? Token::Capture : Token::Name, s.substr(i, j - i), 0});
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.'))
                ++j;
            out.push_back({Token::Number, s.substr(i, j - i), std::stod(s.substr(i, j - i))});
            i = j;
        } else if (c == '\'' || c == '"') {
            std::string text;
            size_t j = i + 1;
            for (; j < s.size() && s[j] != c; ++j) {
                // A backslash takes the next character as it is: \' gives a quote, and \n gives
                // the letter n, not a line break.
                if (s[j] == '\\' && j + 1 < s.size())
                    ++j;
                text.push_back(s[j]);
            }
            if (j >= s.size())
                throw RuleError("unterminated text in \"" + s + "\"");
            out.push_back({Token::Text, text, 0});
            i = j + 1;
        } else {
            // The first match wins, so longer operators come before their own prefixes. With "<"
            // ahead of "<=", the text now <= 5 would leave a stray '=' that matches nothing.
            static const char* kOps[] = {"===", "!==", "==", "!=", "<=", ">=", "&&", "||", "<",
                                         ">",   "!",   "+",  "(",  ")",  ".",  ",",  "[",  "]"};
            bool found = false;
            for (const char* op : kOps) {
                size_t n = std::char_traits<char>::length(op);
                if (s.compare(i, n, op) == 0) {
                    std::string t = op;
                    if (t == "===")
                        t = "==";
                    if (t == "!==")
                        t = "!=";
                    out.push_back({Token::Op, t, 0});
                    i += n;
                    found = true;
                    break;
                }
            }
            if (!found)
                throw RuleError(std::string("unexpected '") + c + "' in \"" + s + "\"");
        }
    }
    // The End token lets Peek read tokens_[pos_] without a bounds check.
    out.push_back({});
    return out;
}

// One node of a parsed rule; the kind tells which members count. Not has one operand in args,
// Binary and Index have two. Evaluation relies on these counts and checks only the number of call
// arguments.
struct Expr {
    enum Kind { Literal, Name, Capture, Not, Binary, Member, Call, Index } kind = Literal;
    json literal;
    std::string name;                         // Name, Capture, Binary's operator, Member's and Call's name
    std::vector<std::unique_ptr<Expr>> args;  // operands; Member/Call: [object, arguments...]
};
using ExprPtr = std::unique_ptr<Expr>;

// Recursive descent with one method per precedence level, loosest first: Or, And, Compare, Add,
// Unary, Postfix, Primary. Each takes its operands from the next level, so auth != null && now < 5
// || query == null is read as ((auth != null) && (now < 5)) || (query == null).
class Parser {
  public:
    explicit Parser(const std::string& text) : text_(text), tokens_(Tokenize(text)) {}
    ExprPtr ParseAll() {
        ExprPtr e = Or();
        // Anything left over is an error; without this check "true false" would be taken as true.
        if (Peek().kind != Token::End)
            throw RuleError("unexpected \"" + Peek().text + "\" in \"" + text_ + "\"");
        return e;
    }

  private:
    const Token& Peek() const { return tokens_[pos_]; }
    bool Accept(const char* op) {
        if (Peek().kind == Token::Op && Peek().text == op) {
            ++pos_;
            return true;
        }
        return false;
    }
    void Expect(const char* op) {
        if (!Accept(op))
            throw RuleError(std::string("expected '") + op + "' in \"" + text_ + "\"");
    }
    static ExprPtr Make(Expr::Kind kind, std::string name = {}) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->name = std::move(name);
        return e;
    }
    ExprPtr Binary(std::string op, ExprPtr a, ExprPtr b) {
        auto e = Make(Expr::Binary, std::move(op));
        e->args.push_back(std::move(a));
        e->args.push_back(std::move(b));
        return e;
    }
    ExprPtr Or() {
        ExprPtr e = And();
        while (Accept("||"))
            e = Binary("||", std::move(e), And());
        return e;
    }
    ExprPtr And() {
        ExprPtr e = Compare();
        while (Accept("&&"))
            e = Binary("&&", std::move(e), Compare());
        return e;
    }
    ExprPtr Compare() {
        ExprPtr e = Add();
        // At most one comparison per level: in 1 == 1 == true the second == is left over, and
        // ParseAll refuses it.
        for (const char* op : {"==", "!=", "<=", ">=", "<", ">"})
            if (Accept(op))
                return Binary(op, std::move(e), Add());
        return e;
    }
    ExprPtr Add() {
        ExprPtr e = Unary();
        // Groups from the left: 'games/' + $gid + '/x' becomes ('games/' + $gid) + '/x'.
        while (Accept("+"))
            e = Binary("+", std::move(e), Unary());
        return e;
    }
    ExprPtr Unary() {
        // The ! binds tighter than a comparison: !query == null means (!query) == null.
        if (Accept("!")) {
            auto e = Make(Expr::Not);
            e->args.push_back(Unary());
            return e;
        }
        return Postfix();
    }
    ExprPtr Postfix() {
        // Each suffix wraps what has been read so far, so root.child('a').val() becomes a Call of
        // val whose args[0] is the Call of child on root.
        ExprPtr e = Primary();
        for (;;) {
            if (Accept(".")) {
                if (Peek().kind != Token::Name)
                    throw RuleError("expected a name after '.' in \"" + text_ + "\"");
                std::string name = tokens_[pos_++].text;
                if (Accept("(")) {
                    auto call = Make(Expr::Call, name);
                    call->args.push_back(std::move(e));
                    if (!Accept(")")) {
                        do
                            call->args.push_back(Or());
                        while (Accept(","));
                        Expect(")");
                    }
                    e = std::move(call);
                } else {
                    auto member = Make(Expr::Member, name);
                    member->args.push_back(std::move(e));
                    e = std::move(member);
                }
            } else if (Accept("[")) {
                auto index = Make(Expr::Index);
                index->args.push_back(std::move(e));
                index->args.push_back(Or());
                Expect("]");
                e = std::move(index);
            } else {
                return e;
            }
        }
    }
    ExprPtr Primary() {
        const Token& t = Peek();
        if (Accept("(")) {
            ExprPtr e = Or();
            Expect(")");
            return e;
        }
        ++pos_;
        switch (t.kind) {
            case Token::Text: {
                auto e = Make(Expr::Literal);
                e->literal = t.text;
                return e;
            }
            case Token::Number: {
                auto e = Make(Expr::Literal);
                e->literal = t.number;
                return e;
            }
            case Token::Capture:
                return Make(Expr::Capture, t.text);
            case Token::Name: {
                if (t.text == "true" || t.text == "false" || t.text == "null") {
                    auto e = Make(Expr::Literal);
                    e->literal = t.text == "null" ? json() : json(t.text == "true");
                    return e;
                }
                // Names are checked while parsing, so a misspelt one rejects the document.
                // Captures and method names are looked up only when the rule is evaluated.
                static const char* kNames[] = {"auth", "root", "data", "newData", "query", "now"};
                for (const char* n : kNames)
                    if (t.text == n)
                        return Make(Expr::Name, t.text);
                throw RuleError("unknown name \"" + t.text + "\" in \"" + text_ + "\"");
            }
            default:
                throw RuleError("unexpected end of \"" + text_ + "\"");
        }
    }

    std::string text_;
    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

// A place in the tree as it is (or as the write leaves it).
struct DataRef {
    bool written = false;
    std::vector<std::string> path;
};
using Value = std::variant<json, DataRef>;

// Empty parts are dropped, so "games/g1", "/games/g1/" and "games//g1" all give two parts and ""
// gives none.
std::vector<std::string> SplitPath(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t slash = text.find('/', start);
        std::string part = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty())
            out.push_back(part);
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return out;
}

// Computes an Expr for one node on the walk. A value is either plain JSON or a DataRef, a place
// not read yet: child and parent only change its path, and the data is fetched when Plain or
// Resolve needs it. The members are references into Check, so an Evaluator must not outlive the
// round that made it.
struct Evaluator {
    const RuleContext& context;
    const std::vector<std::string>& path;    // the node the rule stands for
    const std::vector<std::string>& target;  // the node read or written
    const std::map<std::string, std::string>& captures;

    // Looks a written place up in the new value when it lies at or below the target. With target
    // a/b and new value {"c":1}, a/b/c gives 1 and a/b/d gives null. Places reached from root or
    // data go to the context's reader; without a reader the answer is null.
    json Resolve(const DataRef& ref) const {
        if (ref.written && context.newData && ref.path.size() >= target.size() &&
            std::equal(target.begin(), target.end(), ref.path.begin())) {
            const json* node = context.newData;
            for (size_t i = target.size(); i < ref.path.size(); ++i) {
                if (!node->is_object() || !node->contains(ref.path[i]))
                    return json();
                node = &(*node)[ref.path[i]];
            }
            return *node;
        }
        return context.read ? context.read(ref.path) : json();
    }

    json Plain(const Value& v) const {
        if (auto* j = std::get_if<json>(&v))
            return *j;
        return Resolve(std::get<DataRef>(v));
    }

    // Only the boolean true counts; 1, 'yes' and null do not. A rule has to yield true itself to
    // grant.
    static bool Truthy(const json& j) { return j.is_boolean() && j.get<bool>(); }

    Value Eval(const Expr& e) const {
        switch (e.kind) {
            case Expr::Literal:
                return e.literal;
            case Expr::Capture: {
                auto it = captures.find(e.name);
                if (it == captures.end())
                    throw RuleError("unknown capture " + e.name);
                return json(it->second);
            }
            case Expr::Name:
                if (e.name == "auth")
                    return context.auth ? *context.auth : json();
                // root starts at the empty path, while data and newData start at the node the rule
                // stands for, which may lie above the requested one.
                if (e.name == "root")
                    return DataRef{false, {}};
                if (e.name == "data")
                    return DataRef{false, path};
                if (e.name == "newData")
                    return DataRef{true, path};
                if (e.name == "now")
                    return json(context.nowMs);
                if (e.name == "query") {
                    if (!context.query)
                        return json();
                    const RuleQuery& q = *context.query;
                    // Options that weren't given become null members, so a rule can test
                    // query.equalTo != null.
                    json o = json::object();
                    o["orderByChild"] = q.orderByChild ? json(*q.orderByChild) : json();
                    o["orderByKey"] = q.orderByKey;
                    o["equalTo"] = q.equalTo ? *q.equalTo : json();
                    o["limitToFirst"] = q.limitToFirst ? json(*q.limitToFirst) : json();
                    o["limitToLast"] = q.limitToLast ? json(*q.limitToLast) : json();
                    return o;
                }
                throw RuleError("unknown name");
            case Expr::Not:
                return json(!Truthy(Plain(Eval(*e.args[0]))));
            case Expr::Binary:
                return EvalBinary(e);
            case Expr::Member: {
                // A missing member gives null instead of an error, so auth.token.social_id can be
                // read even when auth or token is null.
                json object = Plain(Eval(*e.args[0]));
                if (e.name == "length" && (object.is_string() || object.is_array()))
                    return json(object.is_string() ? object.get<std::string>().size() : object.size());
                if (object.is_object() && object.contains(e.name))
                    return object[e.name];
                return json();
            }
            case Expr::Index: {
                json object = Plain(Eval(*e.args[0]));
                json key = Plain(Eval(*e.args[1]));
                if (object.is_object() && key.is_string() && object.contains(key.get<std::string>()))
                    return object[key.get<std::string>()];
                if (object.is_array() && key.is_number_integer() && key.get<int64_t>() >= 0 &&
                    key.get<size_t>() < object.size())
                    return object[key.get<size_t>()];
                return json();
            }
            case Expr::Call:
                return EvalCall(e);
        }
        throw RuleError("bad expression");
    }

    Value EvalBinary(const Expr& e) const {
        const std::string& op = e.name;
        // && and || skip the right side when the left decides, so an error there can't end the
        // rule: with auth null, "auth != null && ..." is false without evaluating the rest.
        if (op == "&&")
            return json(Truthy(Plain(Eval(*e.args[0]))) && Truthy(Plain(Eval(*e.args[1]))));
        if (op == "||")
            return json(Truthy(Plain(Eval(*e.args[0]))) || Truthy(Plain(Eval(*e.args[1]))));
        json a = Plain(Eval(*e.args[0]));
        json b = Plain(Eval(*e.args[1]));
        // Equality accepts every type. Values of different types are unequal, except that numbers
        // compare by value: the literal 1, kept as a double, equals a stored integer 1. A missing
        // value equals null.
        if (op == "==")
            return json(a == b);
        if (op == "!=")
            return json(a != b);
        // There is no conversion: 'a' + 1 throws, and so does adding a missing value, which ends
        // the whole rule without a grant.
        if (op == "+") {
            if (a.is_number() && b.is_number())
                return json(a.get<double>() + b.get<double>());
            if (a.is_string() && b.is_string())
                return json(a.get<std::string>() + b.get<std::string>());
            throw RuleError("+ needs two numbers or two texts");
        }
        // These two cover all four operators: > is neither less nor equal, >= is not less. Texts
        // are ordered byte by byte, so '10' < '9'.
        bool less, equal;
        if (a.is_number() && b.is_number()) {
            less = a.get<double>() < b.get<double>();
            equal = a.get<double>() == b.get<double>();
        } else if (a.is_string() && b.is_string()) {
            less = a.get<std::string>() < b.get<std::string>();
            equal = a == b;
        } else {
            throw RuleError(op + " needs two numbers or two texts");
        }
        if (op == "<")
            return json(less);
        if (op == "<=")
            return json(less || equal);
        if (op == ">")
            return json(!less && !equal);
        return json(!less);
    }

    // Index 0 is the object itself, so the first written argument is 1. A null argument throws,
    // which ends the rule when, say, a text's beginsWith is given a missing ID.
    std::string TextArg(const Expr& e, size_t i) const {
        if (e.args.size() <= i)
            throw RuleError(e.name + " needs an argument");
        json v = Plain(Eval(*e.args[i]));
        if (!v.is_string())
            throw RuleError(e.name + " needs a text");
        return v.get<std::string>();
    }

    // The methods depend on the object: a place has child, parent, val, exists and hasChild; a
    // text has beginsWith, endsWith and contains; an array has contains. Anything else throws, so
    // contains on a player list that doesn't exist, being null, ends the rule without a grant.
    Value EvalCall(const Expr& e) const {
        Value object = Eval(*e.args[0]);
        if (auto* ref = std::get_if<DataRef>(&object)) {
            if (e.name == "child") {
                DataRef child = *ref;
                for (auto& part : SplitPath(TextArg(e, 1)))
                    child.path.push_back(part);
                return child;
            }
            if (e.name == "parent") {
                DataRef parent = *ref;
                if (!parent.path.empty())
                    parent.path.pop_back();
                return parent;
            }
            if (e.name == "val")
                return Resolve(*ref);
            if (e.name == "exists")
                return json(!Resolve(*ref).is_null());
            if (e.name == "hasChild") {
                DataRef child = *ref;
                for (auto& part : SplitPath(TextArg(e, 1)))
                    child.path.push_back(part);
                return json(!Resolve(child).is_null());
            }
            throw RuleError("unknown method " + e.name + " of a data node");
        }
        // A place never gets here, so a rule has to call val() before it can use the stored text
        // or array.
        json value = std::get<json>(object);
        if (value.is_string()) {
            const std::string s = value.get<std::string>();
            std::string t = TextArg(e, 1);
            if (e.name == "beginsWith")
                return json(s.rfind(t, 0) == 0);
            // The size test comes first; without it the subtraction would wrap around for a suffix
            // longer than the text.
            if (e.name == "endsWith")
                return json(s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0);
            if (e.name == "contains")
                return json(s.find(t) != std::string::npos);
        }
        if (value.is_array() && e.name == "contains") {
            if (e.args.size() < 2)
                throw RuleError("contains needs an argument");
            // Unlike in TextArg, a value of any type may be searched for: a missing ID is null and
            // simply isn't found in a list of texts, so the rule can go on to its next || branch.
            json wanted = Plain(Eval(*e.args[1]));
            for (const auto& item : value)
                if (item == wanted)
                    return json(true);
            return json(false);
        }
        throw RuleError("unknown method " + e.name);
    }
};

}  // namespace

// ---- The rule tree -------------------------------------------------------------------------

struct RuleNode {
    ExprPtr read;
    ExprPtr write;
    // Handed back with a granted read at this node; empty when the node has no .fields.
    std::vector<std::string> fields;
    std::map<std::string, std::unique_ptr<RuleNode>> children;
    std::string captureName;  // "$pid"
    std::unique_ptr<RuleNode> capture;
};

namespace {

// A boolean becomes a Literal, the default kind of Expr, so the evaluator treats it like an
// expression. The where text names the place in errors, such as game/games/.read.
ExprPtr ParseRule(const json& value, const std::string& where) {
    if (value.is_boolean()) {
        auto e = std::make_unique<Expr>();
        e->literal = value;
        return e;
    }
    if (!value.is_string())
        throw RuleError(where + " must be true, false or an expression");
    return Parser(value.get<std::string>()).ParseAll();
}

// Builds the node for one object and calls itself for its children. Keys starting with '.' are
// rules, a key starting with '$' is the capture, and the rest are names of children.
std::unique_ptr<RuleNode> ParseNode(const json& value, const std::string& where) {
    if (!value.is_object())
        throw RuleError(where + " must be an object");
    auto node = std::make_unique<RuleNode>();
    for (const auto& [key, child] : value.items()) {
        std::string at = where + "/" + key;
        if (key == ".read") {
            node->read = ParseRule(child, at);
        } else if (key == ".write") {
            node->write = ParseRule(child, at);
        } else if (key == ".fields") {
            if (!child.is_array())
                throw RuleError(at + " must be a list of member names");
            for (const auto& f : child) {
                if (!f.is_string())
                    throw RuleError(at + " must be a list of member names");
                node->fields.push_back(f.get<std::string>());
            }
        } else if (!key.empty() && key[0] == '.') {
            // A misspelt rule name rejects the document; taken as a child it would silently have
            // no effect.
            throw RuleError("unknown rule " + at);
        } else if (key[0] == '$') {
            // There is one capture slot per node, and with two $ children it would be open which
            // of them a key binds to.
            if (node->capture)
                throw RuleError(where + " has two $ children");
            node->captureName = key;
            node->capture = ParseNode(child, at);
        } else {
            node->children[key] = ParseNode(child, at);
        }
    }
    return node;
}

}  // namespace

// Defined after RuleNode, since destroying the trees in instances_ needs the complete type.
SecurityRules::~SecurityRules() = default;

// Either all instances load or none: the first error gives nullptr and, when error is not null,
// its text.
std::shared_ptr<SecurityRules> SecurityRules::Parse(const std::string& text, std::string* error) {
    json document = json::parse(text, nullptr, false);
    try {
        if (document.is_discarded())
            throw RuleError("the rules are not JSON");
        if (!document.is_object() || !document.contains("rules") || !document["rules"].is_object())
            throw RuleError("the rules need an object \"rules\" of instance names");
        std::shared_ptr<SecurityRules> rules(new SecurityRules());
        for (const auto& [instance, tree] : document["rules"].items())
            rules->instances_[instance] = ParseNode(tree, instance);
        return rules;
    } catch (const std::exception& e) {
        // The catch takes std::exception because not only RuleError can arrive: std::stod throws
        // std::out_of_range for a number too large for a double.
        if (error)
            *error = std::string("Bad security rules: ") + e.what();
        return nullptr;
    }
}

// A grant holds for everything below its node, and no deeper rule can take it back; a refusal only
// moves the walk on. With the default rules a write to games/g1/quiz1/q3 binds $gid to g1 and
// $quiz to quiz1, and the rule at $quiz can grant it although q3 has no node.
SecurityRules::Decision SecurityRules::Check(const std::string& instance,
                                             const std::vector<std::string>& path, const RuleContext& context,
                                             bool write) const {
    auto it = instances_.find(instance);
    if (it == instances_.end())
        return {};
    const RuleNode* node = it->second.get();
    std::map<std::string, std::string> captures;
    std::vector<std::string> at;
    for (size_t depth = 0;; ++depth) {
        const ExprPtr& rule = write ? node->write : node->read;
        if (rule) {
            Evaluator evaluator{context, at, path, captures};
            try {
                // The fields come from the granting node: in profile, a query by FBID is granted
                // at the top with the two listed names, while an owner's read without a query is
                // granted at $uid with an empty list.
                if (Evaluator::Truthy(evaluator.Plain(evaluator.Eval(*rule))))
                    return {true, node->fields};
            } catch (const std::exception&) {
                // A rule that can't be evaluated grants nothing.
            }
        }
        // The requested node's own rule has been tried by now. Rules further down are not
        // consulted, so a write to the whole of games/g1 is refused whatever its children would
        // grant.
        if (depth == path.size())
            return {};
        const std::string& key = path[depth];
        auto child = node->children.find(key);
        // An exact name wins over the capture, and the walk doesn't come back to try the other:
        // games/g1/state never binds $quiz.
        if (child != node->children.end()) {
            node = child->second.get();
        } else if (node->capture) {
            captures[node->captureName] = key;
            node = node->capture.get();
        } else {
            return {};
        }
        at.push_back(key);
    }
}

SecurityRules::Decision SecurityRules::Read(const std::string& instance, const std::vector<std::string>& path,
                                            const RuleContext& context) const {
    return Check(instance, path, context, false);
}

bool SecurityRules::Write(const std::string& instance, const std::vector<std::string>& path,
                          const RuleContext& context) const {
    return Check(instance, path, context, true).allowed;
}

// A player may be listed under auth.uid or the linked ID, so the game rules try both. gameInfo has
// no node of its own: a write to it binds $quiz to gameInfo, and beginsWith('quiz') refuses it.
// That matters because the other rules test the player list kept there.
const char* SecurityRules::DefaultText() {
    // The player's protocol ID is the social network ID once linked to one, else the user ID.
    return R"json({
  "rules": {
    "game": {
      "matchmaking": {
        "$pid": {
          ".read": "auth != null && (auth.uid == $pid || auth.token.social_id == $pid)",
          ".write": "auth != null && (auth.uid == $pid || auth.token.social_id == $pid)"
        }
      },
      "games": {
        "$gid": {
          ".read": "auth != null && (root.child('games/' + $gid + '/gameInfo/playersIds').val().contains(auth.uid) || root.child('games/' + $gid + '/gameInfo/playersIds').val().contains(auth.token.social_id))",
          "PlayerInfo": {
            "$pid": {".write": "auth != null && (auth.uid == $pid || auth.token.social_id == $pid) && root.child('games/' + $gid + '/gameInfo/playersIds').val().contains($pid)"}
          },
          "state": {
            "$pid": {".write": "auth != null && (auth.uid == $pid || auth.token.social_id == $pid) && root.child('games/' + $gid + '/gameInfo/playersIds').val().contains($pid)"}
          },
          "Play": {
            "$pid": {".write": "auth != null && (auth.uid == $pid || auth.token.social_id == $pid) && root.child('games/' + $gid + '/gameInfo/playersIds').val().contains($pid)"}
          },
          "$quiz": {
            ".write": "auth != null && $quiz.beginsWith('quiz') && (root.child('games/' + $gid + '/gameInfo/playersIds').val().contains(auth.uid) || root.child('games/' + $gid + '/gameInfo/playersIds').val().contains(auth.token.social_id))"
          }
        }
      }
    },
    "profile": {
      ".read": "auth != null && query != null && query.orderByChild == 'FBID' && query.equalTo != null",
      ".fields": ["FBID", "OneSignalId"],
      "$uid": {
        ".read": "auth != null && auth.uid == $uid",
        ".write": "auth != null && auth.uid == $uid"
      }
    },
    "leader": {
      ".read": "auth != null",
      "$uid": {
        ".write": "auth != null && auth.uid == $uid"
      }
    }
  }
})json";
}

}  // namespace bv::server
