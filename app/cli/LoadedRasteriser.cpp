#include "app/cli/LoadedRasteriser.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace velumo::cli {

#if defined(_WIN32)

void *loadedRasteriserSymbol(const char *name) {
    HMODULE module = GetModuleHandleA("Vexel3D.dll");
    return module ? reinterpret_cast<void *>(GetProcAddress(module, name)) : nullptr;
}

#else

void *loadedRasteriserSymbol(const char *name) {
    void *module = dlopen("libVexel3D.so", RTLD_NOW | RTLD_NOLOAD);
    if (!module) return nullptr;
    void *symbol = dlsym(module, name);
    dlclose(module);  // drops only the reference NOLOAD added
    return symbol;
}

#endif

}  // namespace velumo::cli
