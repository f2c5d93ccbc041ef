// The full path of the module (shared library or DLL) that contains a given address.
#pragma once

#include <stddef.h>

// Writes the path into buffer (at most capacity - 1 characters and a terminator) and returns its
// length, or 0 when the path cannot be read.
size_t modulePathOf(const void *addressInModule, char *buffer, size_t capacity);
