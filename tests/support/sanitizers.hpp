// Whether the tests (and so the program they run) are built with
// AddressSanitizer: it reserves terabytes of address space, so no
// address-space limit can be tested, and it takes SIGSEGV, SIGBUS and SIGFPE
// for its own reports.
#pragma once

namespace pepchain::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace pepchain::testing
