#pragma once

#include "platform/codec/TavAVCodecExport.h"

/// How the memory of the codecs' large buffers (pictures, frames, packets) goes back to the
/// system, so that a process that encodes and decodes all day keeps no more than it uses.
///
/// Left to itself, the C library's allocator raises the size from which a block gets pages of its
/// own each time such a block is freed, until pictures come from the heaps of the threads that
/// make them; each export starts new threads, and their heaps keep what the pictures took after
/// the export has ended (measured: 70 MB before the first export, 500 to 650 MB after each).
namespace TavCodecMemory {

/// Blocks of kOwnPagesBytes and more get pages of their own, which go back to the system when the
/// block is freed. Takes effect once per process, when the first encoder or decoder opens; a
/// threshold that the environment sets (MALLOC_MMAP_THRESHOLD_, GLIBC_TUNABLES) is left alone.
TAVAVCODEC_EXPORT void keepLargeBlocksApart();
constexpr long kOwnPagesBytes = 1 << 20;

/// Gives back to the system what the allocator holds freed; for the end of an export.
TAVAVCODEC_EXPORT void releaseFreed();

} // namespace TavCodecMemory
