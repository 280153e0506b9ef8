/*
 * Pins glibc's mmap threshold at 131072 bytes; does nothing where M_MMAP_THRESHOLD is undefined.
 */
#include "engine/LargeBuffers.h"

#include <malloc.h>

namespace bv {

void ReturnLargeBuffersWhenFreed() {
#ifdef M_MMAP_THRESHOLD
    constexpr int kLargeBufferBytes = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBufferBytes);
#endif
}

}  // namespace bv
