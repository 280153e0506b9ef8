/*
 * Keeps a tree of JSON values in memory, answers reads and queries from it, and tells listeners
 * what each write changed. A write is parsed and checked first, then either applied under the lock
 * or, with a shared store, only queued there; ApplyCommitted is the entry that puts a committed
 * change into the tree. ApplyLocked does the real work: it finds the target, records the old
 * state, changes the tree, queues the write for a file store and sends events. Reads and listener
 * bookkeeping use the same mutex, so they see the tree between writes.
 */
#include "backend/database/Database.h"

#include <algorithm>

#include "backend/database/DatabasePath.h"
#include "backend/database/PushIdGenerator.h"
#include "engine/JsonLimits.h"
#include "engine/Log.h"

namespace bv::backend {
namespace {

// The refusal goes out twice, to the completion and as the return value, so the completion has
// already run when the refused call returns.
Status Refuse(const Completion& done, std::string message) {
    Status status = Status::Error(std::move(message));
    if (done)
        done(status);
    return status;
}

// Returns null both for a path that leads nowhere and for a node that holds nothing, so callers
// need a single test. A null start is allowed.
const TreeNode* Descend(const TreeNode* node, const std::vector<std::string>& segments, size_t from) {
    for (size_t i = from; node && i < segments.size(); ++i)
        node = node->Child(segments[i]);
    return node && node->Exists() ? node : nullptr;
}

// A null or empty node gives a snapshot that has its key but does not exist.
Snapshot MakeSnapshot(std::string key, const TreeNode* node) {
    Snapshot s;
    s.key = std::move(key);
    if (node && node->Exists()) {
        s.exists = true;
        s.json = SerializeNode(*node);
    }
    return s;
}

// "rooms/a/score" gives "score"; the root's empty path gives an empty key.
std::string LastSegment(const std::string& canonicalPath) {
    size_t slash = canonicalPath.rfind('/');
    return slash == std::string::npos ? canonicalPath : canonicalPath.substr(slash + 1);
}

// Locations at or below a canonical path: the path itself and every key starting with "path/".
template <typename Map>
auto SubtreeRange(Map& locations, const std::string& path) {
    if (path.empty())
        return std::make_pair(locations.begin(), locations.end());
    auto first = locations.lower_bound(path);
    // The range for "a" runs from "a" up to "a0" and so also takes in a neighbour such as "a-b",
    // since '-' sorts before '/'. Callers have to skip those.
    auto last = locations.lower_bound(path + "0");  // '0' follows '/' in byte order
    return std::make_pair(first, last);
}

}  // namespace

// With neither kind of store set, writes are complete as soon as the tree has changed.
std::shared_ptr<Database> Database::OpenInMemory() {
    return std::shared_ptr<Database>(new Database());
}

std::shared_ptr<Database> Database::OpenFile(const std::string& file, std::string* error,
                                             std::chrono::milliseconds retryDelay) {
    std::shared_ptr<Database> db(new Database());
    auto store = DatabaseStore::Open(file, db->root_, error, retryDelay);
    if (!store)
        return nullptr;
    // Set only after the store has opened, so a database dropped on failure has nothing to flush.
    db->store_ = std::move(store);
    return db;
}

std::shared_ptr<Database> Database::OpenShared(const std::shared_ptr<SharedStore>& store,
                                               const std::string& name, std::string* error) {
    std::shared_ptr<Database> db(new Database());
    // Set before Attach, so when attaching fails, the destructor of the dropped database still
    // calls Flush and Detach on the store.
    db->shared_ = store;
    db->sharedName_ = name;
    if (!store->Attach(name, db.get(), db->root_, error))
        return nullptr;
    return db;
}

Database::~Database() {
    // Flushing comes before detaching, while the store still knows this database.
    Flush();
    if (shared_)
        shared_->Detach(this);
}

// Lets a write skip serializing snapshots for kinds of event that have no listener here.
bool Database::Location::Has(EventKind kind) const {
    for (const auto& l : listeners)
        if (l->kind == kind)
            return true;
    return false;
}

// An Ok return means the write was accepted; its final outcome comes through done.
Status Database::Set(std::string_view path, std::string_view json, Completion done) {
    ParsedPath parsed = ParsePath(path);
    if (!parsed.ok())
        return Refuse(done, parsed.error);
    // Depth is measured on the raw text, before a tree is built from it.
    if (JsonNestingDepth(json) > kMaxJsonDepth)
        return Refuse(done, "Invalid JSON value: nested deeper than 64 levels");
    TreeNode node;
    bool malformed = false;
    std::string problem = ParseTreeNode(json, node, &malformed);
    // Two kinds of refusal: text that is not JSON at all, quoted up to 80 characters, and valid
    // JSON that the tree cannot hold, explained by the parser's own message.
    if (malformed)
        return Refuse(done, "Invalid JSON text: \"" + std::string(json.substr(0, 80)) + "\"");
    if (!problem.empty())
        return Refuse(done, "Invalid JSON value: " + problem);
    // The tree is left alone here, so a Get straight after this may still show the old value.
    if (shared_) {
        SharedWrite write;
        write.instance = sharedName_;
        write.path = parsed.Canonical();
        // A value that holds nothing is a deletion and is sent as the text null, with the path
        // naming what goes.
        write.value = node.Exists() ? SerializeNode(node) : "null";
        CollectLeaves(node, write.path, write.leaves);
        write.done = std::move(done);
        shared_->Enqueue(std::move(write));
        return Status::Ok();
    }
    std::lock_guard lock(mutex_);
    ApplyLocked(parsed.segments, std::move(node), std::move(done));
    return Status::Ok();
}

// The completion is empty because Set already gave the caller's own to the shared store. Parsing
// is done before the lock is taken, and a change that does not parse leaves the tree as it is.
void Database::ApplyCommitted(const std::string& path, const std::string& json) {
    ParsedPath parsed = ParsePath(path);
    TreeNode node;
    bool malformed = false;
    if (!parsed.ok() || !ParseTreeNode(json, node, &malformed).empty() || malformed) {
        Log::Error("Committed change at \"" + path.substr(0, 80) + "\" cannot be applied; skipped");
        return;
    }
    std::lock_guard lock(mutex_);
    ApplyLocked(parsed.segments, std::move(node), {});
}

PushResult Database::Push(std::string_view path, std::string_view json, Completion done) {
    ParsedPath parsed = ParsePath(path);
    if (!parsed.ok())
        return {Refuse(done, parsed.error), {}};
    // The key is made before the value is checked, so a refused push merely uses one up. Set does
    // all the checking and calls done, also on refusal, so done must not be called again here.
    std::string key = PushIdGenerator::Shared().Next();
    std::string childPath = parsed.Canonical() + "/" + key;
    Status status = Set(childPath, json, std::move(done));
    if (!status.ok)
        return {status, {}};
    return {status, key};
}

// The caller must hold mutex_ for as long as it uses the result, which points into the live tree.
const TreeNode* Database::Find(const std::vector<std::string>& segments) const {
    return Descend(&root_, segments, 0);
}

ReadResult Database::Get(std::string_view path) const {
    ParsedPath parsed = ParsePath(path);
    if (!parsed.ok())
        return {Status::Error(parsed.error), {}};
    // The snapshot is serialized while the lock is held, so the result is independent of later
    // writes. A missing path is not an error: the status is Ok and the snapshot does not exist.
    std::lock_guard lock(mutex_);
    return {Status::Ok(),
            MakeSnapshot(parsed.segments.empty() ? "" : parsed.segments.back(), Find(parsed.segments))};
}

ReadResult Database::Query(std::string_view path, const QuerySpec& query) const {
    ParsedPath parsed = ParsePath(path);
    if (!parsed.ok())
        return {Status::Error(parsed.error), {}};
    ParsedPath child;
    // The order-by child may be a path of several segments, but not an empty one, which would name
    // the item itself.
    if (query.order == QuerySpec::Order::Child) {
        child = ParsePath(query.childPath);
        if (!child.ok() || child.segments.empty())
            return {Status::Error("Invalid order-by child \"" + query.childPath + "\""), {}};
    }
    // An equalTo of null leaves this node empty. It is then compared as a null pointer, the same
    // way as a child that lacks the order-by value, so it selects the children without one.
    TreeNode wanted;
    if (query.equalTo) {
        // Parsing runs with exceptions off and marks bad text as discarded. Objects and arrays are
        // refused, as only single values can be matched.
        auto value = nlohmann::json::parse(*query.equalTo, nullptr, false);
        if (value.is_discarded() || value.is_object() || value.is_array())
            return {Status::Error("Invalid equalTo value: " + *query.equalTo), {}};
        wanted.leaf = value;
    }

    std::lock_guard lock(mutex_);
    Snapshot result;
    result.key = parsed.segments.empty() ? "" : parsed.segments.back();
    const TreeNode* node = Find(parsed.segments);
    // A missing node or a plain value has no children to select, so the answer is an empty result
    // and not an error.
    if (!node || node->IsLeaf())
        return {Status::Ok(), result};

    // The pointers lead into the tree and stay good only because the lock is held until the result
    // is written.
    struct Item {
        const std::string* key;
        const TreeNode* node;
        const TreeNode* orderValue;
    };
    std::vector<Item> items;
    items.reserve(node->children.size());
    for (const auto& [key, childNode] : node->children) {
        const TreeNode* orderValue = nullptr;
        if (query.order == QuerySpec::Order::Child)
            orderValue = Descend(&childNode, child.segments, 0);
        if (query.equalTo) {
            if (query.order == QuerySpec::Order::Key) {
                // Keys are text, so a number is compared by its JSON form: both 7 and "7" match
                // the key 7.
                std::string keyText =
                    wanted.leaf.is_string() ? wanted.leaf.get<std::string>() : wanted.leaf.dump();
                if (key != keyText)
                    continue;
            } else if (CompareForOrdering(orderValue, wanted.Exists() ? &wanted : nullptr) != 0) {
                continue;
            }
        }
        items.push_back({&key, &childNode, orderValue});
    }
    if (query.order == QuerySpec::Order::Child) {
        // Children are already in key order, so a stable sort breaks ties by key.
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return CompareForOrdering(a.orderValue, b.orderValue) < 0;
        });
    }
    // Of 5 items with a limit of 2, first becomes 3 and items 3 and 4 are kept. A limit of 0 means
    // no limit.
    size_t first = 0;
    if (query.limitToLast > 0 && items.size() > query.limitToLast)
        first = items.size() - query.limitToLast;
    // True only when no item was selected, since a limit above 0 leaves at least one.
    if (first == items.size())
        return {Status::Ok(), result};

    result.exists = true;
    result.json.push_back('{');
    // The members are written in query order, so the order lives in the text; a parser that sorts
    // keys would lose it.
    for (size_t i = first; i < items.size(); ++i) {
        if (i > first)
            result.json.push_back(',');
        AppendJsonString(*items[i].key, result.json);
        result.json.push_back(':');
        AppendNode(*items[i].node, result.json);
    }
    result.json.push_back('}');
    return {Status::Ok(), result};
}

void Database::QueueEvents(const Location& location, EventKind kind, const Snapshot& snapshot,
                           std::vector<Dispatch>& out) {
    Dispatch d;
    // The dispatch shares ownership of the listeners, so one removed before delivery is still a
    // valid object whose active flag can be tested.
    for (const auto& l : location.listeners)
        if (l->kind == kind)
            d.listeners.push_back(l);
    if (d.listeners.empty())
        return;
    d.event.kind = kind;
    d.event.snapshot = snapshot;
    out.push_back(std::move(d));
}

// Events of one listened location at or below the written node, from its state before and after.
void Database::CompareBelow(const std::string& path, const TreeNode* before, const TreeNode* after,
                            const Location& location, std::vector<Dispatch>& out) {
    if (!before && !after)
        return;
    // A write above a listened location often leaves that location as it was, and its listeners
    // then hear nothing.
    if (before && after && NodesEqual(*before, *after))
        return;
    static const TreeNode kEmpty;
    // A missing side counts as having no children, so a subtree that appears is all additions and
    // one that vanishes all removals.
    const auto& oldChildren = before ? before->children : kEmpty.children;
    const auto& newChildren = after ? after->children : kEmpty.children;
    // Child events are queued before the Value event, so a listener of both kinds learns the
    // details first and the whole last.
    if (location.Has(EventKind::ChildRemoved)) {
        for (const auto& [key, child] : oldChildren)
            if (!newChildren.count(key))
                QueueEvents(location, EventKind::ChildRemoved, MakeSnapshot(key, &child), out);
    }
    if (location.Has(EventKind::ChildAdded)) {
        for (const auto& [key, child] : newChildren)
            if (!oldChildren.count(key))
                QueueEvents(location, EventKind::ChildAdded, MakeSnapshot(key, &child), out);
    }
    if (location.Has(EventKind::ChildChanged)) {
        for (const auto& [key, child] : newChildren) {
            // Only a key present on both sides can have changed; the other cases were dealt with
            // above.
            auto old = oldChildren.find(key);
            if (old != oldChildren.end() && !NodesEqual(old->second, child))
                QueueEvents(location, EventKind::ChildChanged, MakeSnapshot(key, &child), out);
        }
    }
    if (location.Has(EventKind::Value))
        QueueEvents(location, EventKind::Value, MakeSnapshot(LastSegment(path), after), out);
}

// The caller must hold mutex_. The order of the steps matters: whatever events need from the old
// tree is captured before it changes, and events go out only once the new tree is complete.
void Database::ApplyLocked(const std::vector<std::string>& segments, TreeNode value, Completion done) {
    const size_t n = segments.size();
    const std::string path = JoinPath(segments, n);

    // The chain of nodes from the root to the target as it is now; a leaf on the way ends it.
    std::vector<TreeNode*> chain(n + 1, nullptr);
    chain[0] = &root_;
    std::optional<size_t> leafAncestor;
    // Where the first missing child would go, so creating it needs no second descent.
    size_t missingDepth = n;
    std::map<std::string, TreeNode, KeyLess>::iterator missingHint;
    // For a/b/c with only a present, chain holds the root, a, null, null; missingDepth is 1 and
    // missingHint is the place in a's children where b belongs. A leaf on the way stops the walk
    // earlier and leaves missingDepth at n.
    for (size_t i = 0; i < n && chain[i]; ++i) {
        if (chain[i]->IsLeaf()) {
            leafAncestor = i;
            break;
        }
        auto& children = chain[i]->children;
        auto it = children.lower_bound(segments[i]);
        if (it != children.end() && it->first == segments[i]) {
            chain[i + 1] = &it->second;
        } else {
            missingDepth = i;
            missingHint = it;
        }
    }
    // Null when the path does not exist yet, including when a leaf cuts it short.
    TreeNode* target = chain[n];
    const bool oldExists = target && target->Exists();
    const bool newExists = value.Exists();
    if ((!oldExists && !newExists) || (oldExists && newExists && NodesEqual(*target, value))) {
        // Nothing changes, but the completion still waits for the writes queued before it.
        if (store_) {
            // The barrier carries no data; it only takes its turn in the store's queue so that
            // completions keep the order of the calls.
            StoreWrite barrier;
            barrier.barrier = true;
            barrier.done = std::move(done);
            store_->Enqueue(std::move(barrier));
        } else if (done) {
            done(Status::Ok());
        }
        return;
    }

    // Without listeners the bookkeeping for events is skipped altogether.
    const bool listened = !locations_.empty();
    // Taken now because the old target is moved away and emptied parents are erased further down,
    // after which the chain no longer tells what existed.
    std::vector<bool> existedBefore(n + 1, false);
    std::vector<const Location*> ancestorLocations(n, nullptr);
    std::vector<std::string> removedChildText(n);
    if (listened) {
        for (size_t i = 0; i <= n; ++i)
            existedBefore[i] = chain[i] && chain[i]->Exists();
        for (size_t i = 0; i < n; ++i) {
            auto it = locations_.find(JoinPath(segments, i));
            if (it == locations_.end())
                continue;
            ancestorLocations[i] = &it->second;
            // A removed child is reported as it was, so capture it before it goes.
            if (!newExists && it->second.Has(EventKind::ChildRemoved) && chain[i + 1])
                removedChildText[i] = SerializeNode(*chain[i + 1]);
        }
    }

    StoreWrite write;
    if (store_) {
        // A deletion is queued with its path and no leaves.
        write.path = path;
        if (newExists) {
            // Collected before value is moved into the tree. If a leaf stood on the way, its path
            // goes along as replacedLeaf, because that value disappears when the node gets
            // children.
            CollectLeaves(value, path, write.leaves);
            if (leafAncestor)
                write.replacedLeaf = JoinPath(segments, *leafAncestor);
            // Set when a single value takes the place of another or of nothing, so nothing is
            // stored below the path and no ancestor's value goes. The root is excluded.
            write.leafOverLeaf = value.IsLeaf() && !leafAncestor && !path.empty() &&
                                 (!target || (target->IsLeaf() && target->children.empty()));
        }
        write.done = std::move(done);
    }

    // Moving the old subtree out keeps it for the comparison without a deep copy. The node left
    // behind is then overwritten or erased.
    TreeNode before;
    if (target)
        before = std::move(*target);
    if (newExists) {
        TreeNode* cur = &root_;
        for (size_t i = 0; i < n; ++i) {
            if (chain[i + 1]) {
                cur = chain[i + 1];
                continue;
            }
            // A node holds a value or children, so a leaf on the way loses its value when it
            // becomes a parent.
            if (cur->IsLeaf())
                cur->leaf = nullptr;
            auto& children = cur->children;
            // The saved position fits only the children of the first missing node's parent. Deeper
            // levels are looked up in nodes made by this loop, and so is the level below a
            // replaced leaf, where no position was saved.
            auto it = i == missingDepth ? missingHint : children.lower_bound(segments[i]);
            if (it == children.end() || it->first != segments[i])
                it = children.emplace_hint(it, segments[i], TreeNode{});
            cur = &it->second;
        }
        *cur = std::move(value);
    } else if (n == 0) {
        root_ = TreeNode{};
    } else {
        // The target existed, or the early return would have been taken, so the whole chain down
        // to it is set.
        chain[n - 1]->children.erase(segments[n - 1]);
        // Parents left with nothing are removed too: deleting a/b/c where each is an only child
        // erases c, then b from a, then a from the root. The loop stops above index 0 because the
        // root itself stays.
        for (size_t i = n - 1; i >= 1 && !chain[i]->Exists(); --i)
            chain[i - 1]->children.erase(segments[i - 1]);
    }

    // Queued under the lock, so the store receives writes in the order the tree took them.
    if (store_)
        store_->Enqueue(std::move(write));

    if (listened) {
        std::vector<Dispatch> events;
        std::vector<const TreeNode*> after(n + 1, nullptr);
        after[0] = root_.Exists() ? &root_ : nullptr;
        // Each entry is the node in the new tree, or null from the first missing one down.
        for (size_t i = 0; i < n && after[i]; ++i)
            after[i + 1] = after[i]->Child(segments[i]);

        // The written node and the listened nodes below it.
        auto [first, last] = SubtreeRange(locations_, path);
        for (auto it = first; it != last; ++it) {
            const std::string& locationPath = it->first;
            // Drops the neighbours in the range: for the path "a", the location "a-b" has '-'
            // where a descendant has '/'.
            if (!path.empty() && locationPath.size() > path.size() && locationPath[path.size()] != '/')
                continue;
            // Only the part below the written node is followed, since both before and after[n]
            // start there: for "a/x/y" under "a" that is x, then y.
            ParsedPath below = ParsePath(std::string_view(locationPath).substr(path.size()));
            CompareBelow(locationPath, Descend(before.Exists() ? &before : nullptr, below.segments, 0),
                         Descend(after[n], below.segments, 0), it->second, events);
        }
        // Ancestors, nearest first: their child on the way was added, removed or changed.
        for (size_t i = n; i-- > 0;) {
            const Location* location = ancestorLocations[i];
            if (!location)
                continue;
            const bool childBefore = existedBefore[i + 1];
            // At least one of the two holds, because the target existed before the write or exists
            // after it, and its ancestors with it. The last branch below therefore means a child
            // that was there all along and changed.
            const bool childAfter = after[i + 1] != nullptr;
            if (childBefore && !childAfter) {
                if (location->Has(EventKind::ChildRemoved)) {
                    // The child is gone from the tree, so the text saved before the change stands
                    // in for it.
                    Snapshot s{segments[i], removedChildText[i], true};
                    QueueEvents(*location, EventKind::ChildRemoved, s, events);
                }
            } else if (!childBefore && childAfter) {
                if (location->Has(EventKind::ChildAdded))
                    QueueEvents(*location, EventKind::ChildAdded, MakeSnapshot(segments[i], after[i + 1]),
                                events);
            } else if (location->Has(EventKind::ChildChanged)) {
                QueueEvents(*location, EventKind::ChildChanged, MakeSnapshot(segments[i], after[i + 1]),
                            events);
            }
            // Each listened ancestor gets a Value event, as a change below it changes its own
            // value; the root's key is empty.
            if (location->Has(EventKind::Value))
                QueueEvents(*location, EventKind::Value,
                            MakeSnapshot(i == 0 ? "" : segments[i - 1], after[i]), events);
        }
        // Delivery waits until all comparisons are done, so handlers run against the finished
        // tree. The flag is tested just before each call, so a listener cancelled by an earlier
        // handler is passed over.
        for (const auto& d : events) {
            for (const auto& l : d.listeners)
                if (l->active)
                    l->handler(d.event);
        }
    }

    // With a file store, done was moved into the queued write and is the store's to call.
    if (!store_ && done)
        done(Status::Ok());
}

// Registration and the first events happen under one lock, so no other thread's write can slip in
// between them and be missed or told twice.
ListenResult Database::Listen(std::string_view path, EventKind kind, EventHandler handler) {
    ParsedPath parsed = ParsePath(path);
    if (!parsed.ok())
        return {Status::Error(parsed.error), 0};
    std::lock_guard lock(mutex_);
    auto listener = std::make_shared<Listener>();
    listener->id = nextId_++;
    listener->kind = kind;
    listener->path = parsed.Canonical();
    listener->handler = std::move(handler);
    locations_[listener->path].listeners.push_back(listener);
    listenersById_.emplace(listener->id, listener);

    const TreeNode* node = Find(parsed.segments);
    // A Value listener gets its first event even when nothing is there, with a snapshot that does
    // not exist. ChildAdded reports each present child once, in key order; the other kinds begin
    // with later writes.
    if (kind == EventKind::Value) {
        DatabaseEvent e;
        e.kind = kind;
        e.snapshot = MakeSnapshot(parsed.segments.empty() ? "" : parsed.segments.back(), node);
        listener->handler(e);
    } else if (kind == EventKind::ChildAdded && node) {
        for (const auto& [key, child] : node->children) {
            // The handler may lead to its own listener being cancelled, after which the remaining
            // children are not reported.
            if (!listener->active)
                break;
            DatabaseEvent e;
            e.kind = kind;
            e.snapshot = MakeSnapshot(key, &child);
            listener->handler(e);
        }
    }
    return {Status::Ok(), listener->id};
}

void Database::RemoveListener(ListenerId id) {
    std::lock_guard lock(mutex_);
    auto it = listenersById_.find(id);
    // An unknown or already removed id is ignored.
    if (it == listenersById_.end())
        return;
    auto listener = it->second;
    listenersById_.erase(it);
    // Clearing the flag holds back events that were queued for this listener but not yet
    // delivered.
    listener->active = false;
    auto loc = locations_.find(listener->path);
    if (loc != locations_.end()) {
        auto& list = loc->second.listeners;
        list.erase(std::remove(list.begin(), list.end(), listener), list.end());
        // Empty locations are erased because writes use an empty map as the sign that there is
        // nobody to tell.
        if (list.empty())
            locations_.erase(loc);
    }
}

void Database::CancelListeners(std::string_view path, const std::string& message) {
    ParsedPath parsed = ParsePath(path);
    if (!parsed.ok())
        return;
    std::lock_guard lock(mutex_);
    const std::string canonical = parsed.Canonical();
    // Works in two passes: first all listeners in the subtree are unregistered, then each is told.
    // A handler called during the first pass could change the map being walked.
    std::vector<std::shared_ptr<Listener>> cancelled;
    auto [first, last] = SubtreeRange(locations_, canonical);
    for (auto it = first; it != last;) {
        const std::string& p = it->first;
        // Passes over neighbours that merely share the prefix, as ApplyLocked does.
        if (!canonical.empty() && p.size() > canonical.size() && p[canonical.size()] != '/') {
            ++it;
            continue;
        }
        for (auto& l : it->second.listeners) {
            l->active = false;
            listenersById_.erase(l->id);
            cancelled.push_back(l);
        }
        // erase returns the next position, so this path must not advance the iterator itself.
        it = locations_.erase(it);
    }
    for (const auto& l : cancelled) {
        DatabaseEvent e;
        e.kind = l->kind;
        // The event carries the message and no snapshot data, and it is the last one the listener
        // gets.
        e.error = message;
        l->handler(e);
    }
}

size_t Database::ListenerCount() const {
    std::lock_guard lock(mutex_);
    return listenersById_.size();
}

// Holds the lock for the whole of work, so no other thread can read or change the tree between its
// steps. With a shared store, writes made inside are still only queued.
void Database::Atomically(const std::function<void()>& work) {
    std::lock_guard lock(mutex_);
    work();
}

// Does nothing for a database that lives in memory alone, whose writes are complete once they
// return.
void Database::Flush() {
    if (store_)
        store_->Flush();
    if (shared_)
        shared_->Flush();
}

}  // namespace bv::backend
