#pragma once

// Set in the AddressSanitizer build. There, peak memory is not the program's own (the shadow memory
// and the quarantine of freed blocks count), and a picture of hundreds of millions of dots takes
// minutes to read: such checks run in the plain build.
#if defined(__SANITIZE_ADDRESS__)
#define QM_UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_UNDER_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QM_UNDER_ADDRESS_SANITIZER
#define QM_UNDER_ADDRESS_SANITIZER 0
#endif
