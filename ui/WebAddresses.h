// The maker's web pages, and the version text the About box shows and the update check sends.
#pragma once

#include <stddef.h>

extern const char kVersionText[];        // "1.5"
extern const char kHomePageAddress[];    // the site itself; also the hyperlink's text
extern const char kTutorialsAddress[];   // the site's tutorials page
extern const char kUpdatePageAddress[];  // the update check, without its query

enum { kUpdateCheckCapacity = 1024 };

// Writes the update page address with "?vers=" and the form-encoded version into buffer. Returns
// false, leaving an empty string, when memory is short or the address would not fit.
bool composeUpdateCheckAddress(const char *version, char *buffer, size_t capacity);
