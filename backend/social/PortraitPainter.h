#pragma once
// Generated profile pictures of the embedded social network, as PNG bytes. Any thread.
#include <string>

namespace bv::backend {

// The portrait of `userId`, width x height pixels (each 1..1024). With PNG pictures in
// `portraitsDir`, one of them chosen by the ID (always the same for one ID) scaled to the size;
// otherwise a silhouette on a background colour chosen by the ID. Empty when encoding failed.
std::string PaintPortrait(const std::string& userId, int width, int height, const std::string& portraitsDir);

}  // namespace bv::backend
