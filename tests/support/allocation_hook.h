#pragma once

// Calls `observer` at every heap allocation this process makes from then on,
// from whichever thread makes it: malloc, calloc, realloc, and operator new,
// which goes through them. One observer at a time; it must not allocate.
// Without AddressSanitizer this replaces glibc's allocation functions with
// forwarding ones; under it, which owns them, the sanitizer's allocation hook
// calls the observer.
void observe_heap_allocations(void (*observer)());

// True for a code address inside the functions that call the observer. On
// the observer's stack the allocating code lies beyond the last such frame
// (under AddressSanitizer, with the sanitizer's own frames in between).
bool in_allocation_hook(const void* code_address);
