#include "app/cli/LoadedRasteriser.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace velumo::cli {

#if defined(_WIN32)

void pinLoadedRasteriser() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "Vexel3D.dll", &module);
}

void *loadedRasteriserSymbol(const char *name) {
    HMODULE module = GetModuleHandleA("Vexel3D.dll");
    return module ? reinterpret_cast<void *>(GetProcAddress(module, name)) : nullptr;
}

#else

void pinLoadedRasteriser() {
    // The reference NODELETE takes is never given back, by design.
    dlopen("libVexel3D.so", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void *loadedRasteriserSymbol(const char *name) {
    void *module = dlopen("libVexel3D.so", RTLD_NOW | RTLD_NOLOAD);
    if (!module) return nullptr;
    void *symbol = dlsym(module, name);
    dlclose(module);  // drops only the reference NOLOAD added
    return symbol;
}

#endif

}  // namespace velumo::cli
