#pragma once
// Large buffers go back to the system when they are freed.
//
// A picture passes through buffers of a megabyte (the file, the decoder's working copies, its
// pixels, a crop) before the picture that is kept. glibc raises its mmap threshold after each such
// buffer is freed, so later ones come from the heap and stay resident after use: the pictures of
// the start-up screens kept 2 MB of freed buffers resident, a list of 100 friends' pictures 13 MB.
// A fixed threshold of 128 KiB maps every larger buffer on its own and unmaps it when freed.
//
// Process-wide and idempotent: the engine and the download pool set it when they are made.
namespace bv {

void ReturnLargeBuffersWhenFreed();

}  // namespace bv
