// Where the documentation page lies: the folder "VelumoDoc" beside the plug-in file.
#pragma once

#include <stddef.h>

enum { kDocumentationPathCapacity = 1024 };

// Writes folder + separator (when the folder lacks one) + "VelumoDoc\velumodoc.htm" into buffer.
// Refuses, leaving an empty string, a path that would not fit and an empty folder (which would
// make the path relative to whatever folder the host happens to work in).
bool composeDocumentationPath(const char *folder, char *buffer, size_t capacity);
