/*
 * Keeps one process-wide list of listeners and hands each touch to them in turn. Listening,
 * stopping and feeding first sweep out entries whose owner has died, so an owner need not
 * unregister before it goes. The raw address only identifies an owner for comparison; the weak
 * life handle tells whether it still exists.
 */
#include "engine/Touches.h"

#include <memory>
#include <vector>

namespace bv {
namespace {

struct Entry {
    std::weak_ptr<ObjectLife> owner;
    const Object* raw;
    Touches::Listener listener;
};

std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

void DropDead() {
    std::erase_if(Entries(), [](const Entry& e) {
        auto life = e.owner.lock();
        return !life || !life->object;
    });
}

}  // namespace

void Touches::Listen(const Object& owner, Listener listener) {
    StopListening(owner);
    Entries().push_back({owner.Life(), &owner, std::move(listener)});
}

void Touches::StopListening(const Object& owner) {
    DropDead();
    std::erase_if(Entries(), [&](const Entry& e) { return e.raw == &owner; });
}

void Touches::Feed(TouchPhase phase, Vec2 canvasPoint) {
    DropDead();
    // A snapshot: a listener may change pages, scenes or listeners.
    std::vector<Entry> snapshot = Entries();
    // Life is tested again per entry, since an earlier listener may have destroyed this owner. A
    // listener merely stopped during the feed still receives this touch.
    for (const Entry& entry : snapshot) {
        auto life = entry.owner.lock();
        if (life && life->object && entry.listener)
            entry.listener(phase, canvasPoint);
    }
}

}  // namespace bv
