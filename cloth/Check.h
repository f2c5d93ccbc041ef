// Checks of what the cloth's comments promise, run in the sanitizer builds only: there a broken
// promise stops the process at once with its place and condition; elsewhere the condition is
// compiled but never evaluated.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VELUMO_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELUMO_CHECKS 1
#endif
#endif

#if defined(VELUMO_CHECKS)
#include <stdio.h>
#include <stdlib.h>

#define VELUMO_CHECK(condition)                                                                   \
    ((condition) ? (void)0                                                                        \
                 : (fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition), \
                    abort()))
#else
#define VELUMO_CHECK(condition) ((void)sizeof(condition))
#endif
