/*
 * Percent-encodes text for a form in two passes, one to size the buffer and one to fill it; the
 * caller releases the result with free.
 */
#include "ui/FormEncode.h"

#include <stdlib.h>

namespace {
// The byte classes are ASCII's, whatever the locale says.
bool isAsciiAlphanumeric(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
}  // namespace

char *formEncode(const char *text) {
    size_t length = 0, escaped = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        ++length;
        if (!isAsciiAlphanumeric(*p)) ++escaped;
    }
    // Two extra bytes per escaped byte suffice, as a space needs none: "a b&" reserves 4 + 4 + 1 =
    // 9 and writes "a+b%26" with its terminator, 7.
    char *out = static_cast<char *>(malloc(length + 2 * escaped + 1));
    if (out == nullptr) return nullptr;
    static const char hex[] = "0123456789ABCDEF";
    char *q = out;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (isAsciiAlphanumeric(*p)) {
            *q++ = static_cast<char>(*p);
        } else if (isAsciiSpace(*p)) {
            *q++ = '+';
        } else {
            *q++ = '%';
            *q++ = hex[*p >> 4];
            *q++ = hex[*p & 15];
        }
    }
    *q = '\0';
    return out;
}
