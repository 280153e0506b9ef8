/*
 * Keeps one process-wide list of handlers in the order they were set and runs at most one per
 * press. Setting a handler removes the owner's earlier entry before appending, so an owner has at
 * most one entry and the newest stands at the back.
 */
#include "engine/BackKey.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace bv {
namespace {

struct Entry {
    std::weak_ptr<ObjectLife> owner;
    const Object* raw;
    std::function<void()> handler;
    bool overlay = false;
};

std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

bool Live(const Entry& e) {
    auto life = e.owner.lock();
    // The life record can outlast its object, so both are checked.
    return life && life->object;
}

void DropDead() {
    auto& entries = Entries();
    std::erase_if(entries, [](const Entry& e) { return !Live(e); });
}

}  // namespace

void BackKey::SetHandler(const Object& owner, std::function<void()> handler) {
    ClearHandler(owner);
    Entries().push_back({owner.Life(), &owner, std::move(handler), false});
}

void BackKey::SetOverlayHandler(const Object& owner, std::function<void()> handler) {
    ClearHandler(owner);
    Entries().push_back({owner.Life(), &owner, std::move(handler), true});
}

void BackKey::ClearHandler(const Object& owner) {
    // Dead entries go first, so a new object at a reused address cannot match an old owner's raw
    // pointer.
    DropDead();
    std::erase_if(Entries(), [&](const Entry& e) { return e.raw == &owner; });
}

bool BackKey::Press() {
    DropDead();
    auto& entries = Entries();
    if (entries.empty())
        return false;
    auto overlay = std::find_if(entries.rbegin(), entries.rend(), [](const Entry& e) { return e.overlay; });
    const Entry& top = overlay != entries.rend() ? *overlay : entries.back();
    // An empty function still holds the top place: the press is not passed to an earlier entry.
    if (!top.handler)
        return false;
    // Copied: the handler may set or clear handlers, or destroy its owner.
    auto handler = top.handler;
    handler();
    return true;
}

bool BackKey::HasHandler() {
    DropDead();
    return !Entries().empty();
}

}  // namespace bv
