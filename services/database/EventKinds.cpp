/*
 * Translates listener kinds to engine event kinds and back with two switches that mirror each
 * other, so a new kind needs a case in both.
 */
#include "services/database/EventKinds.h"

namespace bv::services {

ListenerKind ToKind(backend::EventKind kind) {
    switch (kind) {
        case backend::EventKind::Value:
            return ListenerKind::Value;
        case backend::EventKind::ChildAdded:
            return ListenerKind::ChildAdded;
        case backend::EventKind::ChildChanged:
            return ListenerKind::ChildChanged;
        case backend::EventKind::ChildRemoved:
            return ListenerKind::ChildRemoved;
    }
    // The switch has no default, so compilers can warn about an unhandled enumerator; a value
    // outside the enum ends up here.
    return ListenerKind::Value;
}

backend::EventKind ToBackend(ListenerKind kind) {
    switch (kind) {
        case ListenerKind::Value:
            return backend::EventKind::Value;
        case ListenerKind::ChildAdded:
            return backend::EventKind::ChildAdded;
        case ListenerKind::ChildChanged:
            return backend::EventKind::ChildChanged;
        case ListenerKind::ChildRemoved:
            return backend::EventKind::ChildRemoved;
    }
    return backend::EventKind::Value;
}

}  // namespace bv::services
