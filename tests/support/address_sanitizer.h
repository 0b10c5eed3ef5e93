#pragma once

// UNDER_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer (gcc or
// clang), whose own allocator and shadow memory some tests must step around.
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif
