// A database write as a client sends it: the first line is the path, the rest the JSON value.
// Never a crash; an accepted value reads back as the tree serialises it, and that text is
// accepted again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/database/Database.h"
#include "backend/database/JsonTree.h"
#include "engine/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (bv::Log::SetConsole(false), true);
    (void)quiet;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string_view path =
        newline == std::string_view::npos ? std::string_view("a") : input.substr(0, newline);
    std::string_view json = newline == std::string_view::npos ? input : input.substr(newline + 1);

    bv::backend::TreeNode node;
    bool malformed = false;
    bv::backend::ParseTreeNode(json, node, &malformed);
    bv::backend::SerializeNode(node);

    auto db = bv::backend::Database::OpenInMemory();
    if (!db->Set(path, json).ok)
        return 0;
    auto first = db->Get(path);
    if (!first.status.ok)
        std::abort();  // a path accepted for a write must be readable
    if (!first.snapshot.exists)
        return 0;
    if (!db->Set(path, first.snapshot.json).ok)
        std::abort();  // the tree's own text must be accepted
    auto second = db->Get(path);
    if (second.snapshot.json != first.snapshot.json)
        std::abort();
    return 0;
}
