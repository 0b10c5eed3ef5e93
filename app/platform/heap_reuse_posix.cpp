#include "app/platform/heap_reuse.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

void keep_large_blocks_in_the_heap()
{
#if defined(M_MMAP_THRESHOLD) && defined(M_TRIM_THRESHOLD)
    // The largest threshold the C library takes; a whole decoded picture, or
    // the decoded music, stays below it.
    constexpr int largest_heap_block = 32 * 1024 * 1024;
    // Freed memory at the top of the heap is given back only beyond this.
    constexpr int kept_free_memory = 256 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, largest_heap_block);
    mallopt(M_TRIM_THRESHOLD, kept_free_memory);
#endif
}
