/*
 * Asks the system which loaded module covers an address and copies that module's path, through a
 * module handle on Windows and dladdr elsewhere. Failure gives 0 and an empty string; a capacity
 * of 0 leaves the buffer untouched.
 */
#include "ModulePath.h"

#include <string.h>

#if defined(_WIN32)
#include <windows.h>

size_t modulePathOf(const void *addressInModule, char *buffer, size_t capacity) {
    if (capacity == 0) return 0;
    HMODULE module = nullptr;
    // The first flag makes the name argument an address; the second leaves the module's reference
    // count alone, so no FreeLibrary has to follow.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(addressInModule), &module)) {
        buffer[0] = '\0';
        return 0;
    }
    DWORD n = GetModuleFileNameA(module, buffer, static_cast<DWORD>(capacity));
    if (n >= capacity) n = 0;
    buffer[n] = '\0';
    return n;
}

#else
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

size_t modulePathOf(const void *addressInModule, char *buffer, size_t capacity) {
    if (capacity == 0) return 0;
    buffer[0] = '\0';
    Dl_info info;
    if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) return 0;
    char resolved[PATH_MAX];
    // Symbolic links are followed to the real file; if that fails, the loader's own name is used.
    const char *path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    size_t n = strlen(path);
    if (n >= capacity) return 0;
    memcpy(buffer, path, n + 1);
    return n;
}
#endif
