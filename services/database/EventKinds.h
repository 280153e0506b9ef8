#pragma once
// The game's listener kinds and the database engine's event kinds, one for one; both the
// in-process adapter and the network adapter's local cache listen to the engine.
#include "backend/database/DatabaseTypes.h"
#include "services/database/DatabaseTypes.h"

namespace bv::services {

backend::EventKind ToBackend(ListenerKind kind);
ListenerKind ToKind(backend::EventKind kind);

}  // namespace bv::services
