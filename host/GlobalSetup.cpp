#include <string.h>

#include "cloth/StepThreads.h"
#include "host/Commands.h"
#include "host/ModuleState.h"
#include "platform/ModulePath.h"
#include "platform/PageAlloc.h"
#include "variants/Variant.h"

void cutPluginFolder(const char *modulePath, size_t pathLength, const char *shippedFileName,
                     char *folder, size_t capacity) {
    // The cut counts characters of the shipped name; it does not look for the last separator.
    const size_t nameLength = strlen(shippedFileName);
    size_t folderLength = pathLength > nameLength ? pathLength - nameLength : 0;
    if (folderLength >= capacity) folderLength = 0;
    memcpy(folder, modulePath, folderLength);
    folder[folderLength] = '\0';
}

namespace {
size_t readModulePath(char *buffer, size_t capacity) {
#if defined(_WIN32)
    DWORD n = GetModuleFileNameA(moduleInstance, buffer, static_cast<DWORD>(capacity));
    if (n >= capacity) n = 0;  // truncated: the path cannot be trusted
    buffer[n] = '\0';
    return n;
#else
    return modulePathOf(reinterpret_cast<const void *>(&readModulePath), buffer, capacity);
#endif
}
}  // namespace

PF_Err globalSetup(PF_HANDLER_ARGS) {
    (void)params, (void)output;
    char path[kPluginFolderCapacity];
    const size_t n = readModulePath(path, sizeof path);
    cutPluginFolder(path, n, thisVariant.shippedFileName, pluginFolder, sizeof pluginFolder);

    HWND window = hostMainWindow;
    if (in_data->utils->get_platform_data(in_data->effect_ref, PF_PlatData_MAIN_WND, &window) ==
        PF_Err_NONE) {
        hostMainWindow = window;
    }
    out_data->my_version = kPluginVersion;
    out_data->out_flags = kPluginOutFlags;
    return PF_Err_NONE;
}

PF_Err globalSetdown(PF_HANDLER_ARGS) {
    (void)in_data, (void)out_data, (void)params, (void)output;
    pageTrim();
    // The module may be unloaded next, and its worker threads must not run its code then.
    stopStepThreads();
    return PF_Err_NONE;
}
