/*
 * Tunes glibc's malloc for the whole process: a fixed threshold set once, and a trim on request.
 */
#include "platform/codec/TavCodecMemory.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>

namespace {

/// Whether the environment tunes the allocator's thresholds itself.
bool tunedByEnvironment() {
    // One variable is enough to leave everything alone, whatever its value.
    for (const char* name : {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_", "MALLOC_TOP_PAD_"}) {
        if (std::getenv(name))
            return true;
    }
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    return tunables && (std::strstr(tunables, "mmap_threshold") || std::strstr(tunables, "trim_threshold") ||
                        std::strstr(tunables, "top_pad"));
}

} // namespace

namespace TavCodecMemory {

void keepLargeBlocksApart() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Setting the threshold also stops glibc from raising it as large blocks are freed.
        if (!tunedByEnvironment())
            mallopt(M_MMAP_THRESHOLD, int(kOwnPagesBytes));
    });
}

void releaseFreed() {
    malloc_trim(0);
}

} // namespace TavCodecMemory
