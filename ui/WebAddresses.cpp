#include "ui/WebAddresses.h"

#include <stdlib.h>
#include <string.h>

#include "ui/FormEncode.h"
#include "ui/WebSite.h"

// VELUMO_WEB_SITE comes from the build setting of the same name, checked there to be a plain
// http(s) address, so nothing but these fixed addresses ever reaches the shell.
#ifndef VELUMO_WEB_SITE
#error "VELUMO_WEB_SITE must name the maker's web site"
#endif

const char kVersionText[] = "1.5";
const char kHomePageAddress[] = VELUMO_WEB_SITE;
const char kTutorialsAddress[] = VELUMO_WEB_SITE "/tutorials.php";
const char kUpdatePageAddress[] = VELUMO_WEB_SITE "/RegServer/updates/velumo/getupdates.php";

bool composeUpdateCheckAddress(const char *version, char *buffer, size_t capacity) {
    if (capacity == 0) return false;
    buffer[0] = '\0';
    char *encoded = formEncode(version);
    if (encoded == nullptr) return false;
    static const char query[] = "?vers=";
    const size_t page = strlen(kUpdatePageAddress), value = strlen(encoded);
    const bool fits = page + sizeof query - 1 + value < capacity;
    if (fits) {
        memcpy(buffer, kUpdatePageAddress, page);
        memcpy(buffer + page, query, sizeof query - 1);
        memcpy(buffer + page + sizeof query - 1, encoded, value + 1);
    }
    free(encoded);
    return fits;
}
