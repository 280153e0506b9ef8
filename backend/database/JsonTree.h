#pragma once
// The in-memory node of a database tree. A node is a leaf (a string, number, boolean or array,
// kept exactly as written) or an object of children in key order. A node with neither does not
// exist: empty objects vanish and null removes, as in the database's model.
// Not thread-safe: the owning Database guards it.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/database/KeyOrder.h"

namespace bv::backend {

struct TreeNode {
    nlohmann::json leaf;  // null for an object node
    std::map<std::string, TreeNode, KeyLess> children;

    bool Exists() const { return !leaf.is_null() || !children.empty(); }
    bool IsLeaf() const { return !leaf.is_null(); }
    // The child under key, or nullptr.
    const TreeNode* Child(std::string_view key) const;
    TreeNode* Child(std::string_view key);
};

// Builds a node from parsed JSON. Null members and empty objects are dropped; object keys are
// checked like path segments. Returns an error text (and leaves out unspecified) when a key is refused.
std::string BuildTreeNode(const nlohmann::json& value, TreeNode& out);

// Parses JSON text straight into a node (same rules as BuildTreeNode). Returns "" on success,
// else the reason; *malformed tells a text that is not JSON from a refused key.
std::string ParseTreeNode(std::string_view text, TreeNode& out, bool* malformed);

// Compact JSON text of an existing node, object members in key order ("" for a missing node).
std::string SerializeNode(const TreeNode& node);
void AppendNode(const TreeNode& node, std::string& out);
void AppendJsonString(std::string_view text, std::string& out);

bool NodesEqual(const TreeNode& a, const TreeNode& b);

// Every leaf below node as (path relative to prefix, compact JSON text); prefix "" for the root.
void CollectLeaves(const TreeNode& node, const std::string& prefix,
                   std::vector<std::pair<std::string, std::string>>& out);

// The order of values in a query ordered by a child: missing, false, true, numbers by value,
// strings by bytes, then arrays and objects by their text. Returns <0, 0, >0.
int CompareForOrdering(const TreeNode* a, const TreeNode* b);

}  // namespace bv::backend
