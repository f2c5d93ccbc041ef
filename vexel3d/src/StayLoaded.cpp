// The worker threads live as long as the process, so the library must too: unloading it under
// them would crash the host when its last plug-in is unloaded. (On Linux the link does this with
// -z nodelete.)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        HMODULE pinned = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCSTR>(instance), &pinned);
    }
    return TRUE;
}
