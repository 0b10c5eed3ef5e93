#include "app/platform/heap_reuse.h"

// The Windows heap keeps freed blocks for reuse by itself.
void keep_large_blocks_in_the_heap() {}
