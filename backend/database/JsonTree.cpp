/*
 * Turns JSON text or parsed values into TreeNode trees, writes trees back as compact text or as
 * path and value rows, and compares nodes for equality and for query order. Text is first streamed
 * through TreeSax, which fills the caller's node directly; the first array abandons that pass, and
 * the whole text goes through the DOM and BuildTreeNode instead. The two routes must keep the same
 * rules for nulls, empty objects and keys, since the input alone decides which one runs.
 */
#include "backend/database/JsonTree.h"

#include "backend/database/DatabasePath.h"

namespace bv::backend {

const TreeNode* TreeNode::Child(std::string_view key) const {
    auto it = children.find(key);
    return it == children.end() ? nullptr : &it->second;
}

TreeNode* TreeNode::Child(std::string_view key) {
    auto it = children.find(key);
    return it == children.end() ? nullptr : &it->second;
}

std::string BuildTreeNode(const nlohmann::json& value, TreeNode& out) {
    out.leaf = nullptr;
    out.children.clear();
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Checked before the null test, so a refused key fails even when its value is null.
            std::string problem = CheckKey(it.key());
            if (!problem.empty())
                return problem;
            if (it.value().is_null())
                continue;
            TreeNode child;
            problem = BuildTreeNode(it.value(), child);
            if (!problem.empty())
                return problem;
            // Emptiness travels upwards: for {"a":{"b":null}} the child built for a has neither
            // leaf nor members, so a is not added either.
            if (child.Exists())
                out.children.emplace(it.key(), std::move(child));
        }
    } else if (!value.is_null()) {
        out.leaf = value;
    }
    return {};
}

namespace {

// Builds objects and primitives directly from the parser's events, skipping the intermediate
// nlohmann object (the common case of a set). Arrays are left to the DOM path.
class TreeSax {
  public:
    explicit TreeSax(TreeNode& root) : root_(root) {}

    bool null() { return Leaf(nullptr); }
    bool boolean(bool v) { return Leaf(v); }
    bool number_integer(nlohmann::json::number_integer_t v) { return Leaf(v); }
    bool number_unsigned(nlohmann::json::number_unsigned_t v) { return Leaf(v); }
    bool number_float(nlohmann::json::number_float_t v, const std::string&) { return Leaf(v); }
    bool string(std::string& v) { return Leaf(std::move(v)); }
    bool binary(nlohmann::json::binary_t&) { return Unsupported(); }
    bool start_array(std::size_t) { return Unsupported(); }
    bool end_array() { return Unsupported(); }
    bool start_object(std::size_t) {
        TreeNode* node = &root_;
        if (!stack_.empty()) {
            // A repeated key takes its last value: in {"a":1,"a":{"b":2}} the slot still holds the
            // leaf 1, which must go before members are added.
            node = &Slot();
            *node = TreeNode{};
        }
        stack_.push_back(node);
        keys_.emplace_back();
        return true;
    }
    bool key(std::string& k) {
        std::string problem = CheckKey(k);
        if (!problem.empty()) {
            error = problem;
            return false;
        }
        keys_.back() = std::move(k);
        return true;
    }
    bool end_object() {
        // Once both stacks are popped, keys_.back() is the parent's key for the object just
        // closed, which is the entry to erase.
        TreeNode* node = stack_.back();
        stack_.pop_back();
        keys_.pop_back();
        // An object left empty (only nulls and empty objects inside) does not exist.
        if (!stack_.empty() && !node->Exists())
            stack_.back()->children.erase(keys_.back());
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        malformed = true;
        return false;
    }

    std::string error;
    bool malformed = false;
    bool needsDom = false;

  private:
    TreeNode& Slot() { return stack_.back()->children[keys_.back()]; }
    bool Leaf(nlohmann::json value) {
        if (stack_.empty()) {
            if (!value.is_null())
                root_.leaf = std::move(value);
            return true;
        }
        // Erases rather than skips, because an earlier duplicate may have stored a value:
        // {"a":1,"a":null} leaves no a.
        if (value.is_null()) {
            stack_.back()->children.erase(keys_.back());
            return true;
        }
        TreeNode& slot = Slot();
        slot.children.clear();
        slot.leaf = std::move(value);
        return true;
    }
    bool Unsupported() {
        needsDom = true;
        return false;
    }

    TreeNode& root_;
    // The objects still open, outermost first. Each nested pointer aims into its parent's map, and
    // an entry is erased only after it has been popped.
    std::vector<TreeNode*> stack_;
    // Parallel to stack_: the key last read in each open object, empty until the first one
    // arrives.
    std::vector<std::string> keys_;
};

}  // namespace

std::string ParseTreeNode(std::string_view text, TreeNode& out, bool* malformed) {
    out = TreeNode{};
    TreeSax sax(out);
    *malformed = false;
    // The final true demands that the whole text is consumed. With "1 2" the leaf 1 is already in
    // out when the error comes, hence the reset below.
    nlohmann::json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, true);
    if (!sax.needsDom) {
        *malformed = sax.malformed;
        if (sax.malformed)
            out = TreeNode{};
        return sax.malformed ? "not JSON" : sax.error;
    }
    auto value = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        *malformed = true;
        out = TreeNode{};
        return "not JSON";
    }
    return BuildTreeNode(value, out);
}

void AppendJsonString(std::string_view text, std::string& out) {
    static const char* hex = "0123456789abcdef";
    out.push_back('"');
    // Unsigned matters: as signed char, UTF-8 bytes above 0x7F would be negative, pass the c <
    // 0x20 test and index hex out of range.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

void AppendNode(const TreeNode& node, std::string& out) {
    if (node.IsLeaf()) {
        // Strings with invalid UTF-8 are written with replacement characters instead of throwing.
        out += node.leaf.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    // A node with neither leaf nor children would come out as {}, so SerializeNode tests Exists
    // first.
    out.push_back('{');
    bool first = true;
    for (const auto& [key, child] : node.children) {
        if (!first)
            out.push_back(',');
        first = false;
        AppendJsonString(key, out);
        out.push_back(':');
        AppendNode(child, out);
    }
    out.push_back('}');
}

std::string SerializeNode(const TreeNode& node) {
    if (!node.Exists())
        return {};
    std::string out;
    AppendNode(node, out);
    return out;
}

namespace {

bool LeavesEqual(const nlohmann::json& a, const nlohmann::json& b) {
    // 1 and 1.0 compare equal in nlohmann::json but are written differently, so types count too.
    if (a.type() != b.type())
        return false;
    // Comparing text keeps [1] and [1.0] apart, which == on arrays would not.
    if (a.is_array())
        return a.dump() == b.dump();
    return a == b;
}

}  // namespace

bool NodesEqual(const TreeNode& a, const TreeNode& b) {
    if (a.IsLeaf() || b.IsLeaf())
        return a.IsLeaf() && b.IsLeaf() && LeavesEqual(a.leaf, b.leaf);
    // Equal sizes let the loop test only ia for the end; both maps share one key order, so equal
    // trees match pair by pair.
    if (a.children.size() != b.children.size())
        return false;
    auto ia = a.children.begin();
    auto ib = b.children.begin();
    for (; ia != a.children.end(); ++ia, ++ib) {
        if (ia->first != ib->first || !NodesEqual(ia->second, ib->second))
            return false;
    }
    return true;
}

// Appends to out without clearing it. With prefix "a", the node {"b":1,"c":{"d":true}} adds
// ("a/b", "1") and ("a/c/d", "true"); a missing node adds nothing.
void CollectLeaves(const TreeNode& node, const std::string& prefix,
                   std::vector<std::pair<std::string, std::string>>& out) {
    if (node.IsLeaf()) {
        out.emplace_back(prefix, node.leaf.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
    for (const auto& [key, child] : node.children) {
        CollectLeaves(child, prefix.empty() ? key : prefix + "/" + key, out);
    }
}

namespace {

// Ranks settle comparisons between different kinds, so false (1) sorts before the number 0 (3).
// Missing, false and true need no further look on a tie; 3, 4 and 5 do.
int Rank(const TreeNode* n) {
    if (!n || !n->Exists())
        return 0;
    if (!n->IsLeaf())
        return 5;
    const auto& v = n->leaf;
    if (v.is_boolean())
        return v.get<bool>() ? 2 : 1;
    if (v.is_number())
        return 3;
    if (v.is_string())
        return 4;
    return 5;
}

}  // namespace

int CompareForOrdering(const TreeNode* a, const TreeNode* b) {
    int ra = Rank(a);
    int rb = Rank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 3) {
        // Doubles put integers and fractions on one scale; integers beyond 2^53 can tie, such as
        // 9007199254740992 and 9007199254740993.
        double x = a->leaf.get<double>();
        double y = b->leaf.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ra == 4) {
        const auto& x = a->leaf.get_ref<const std::string&>();
        const auto& y = b->leaf.get_ref<const std::string&>();
        return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
    }
    if (ra == 5) {
        // Text order, not element order: [10] sorts before [9], and arrays before objects because
        // '[' is below '{'.
        std::string x = SerializeNode(*a);
        std::string y = SerializeNode(*b);
        return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
    }
    return 0;
}

}  // namespace bv::backend
