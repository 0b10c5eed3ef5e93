#pragma once

// Start-up decodes and uploads pictures of several megabytes each, one after
// another. Left to the C library's defaults, each such block is mapped fresh
// from the system and given back when freed, so every page of the next one
// faults in again; kept in the heap, the next block reuses pages already
// mapped. Called once, first thing in main.
void keep_large_blocks_in_the_heap();
