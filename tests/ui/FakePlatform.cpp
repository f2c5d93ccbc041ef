// Stand-ins for the platform layer and the module state, so the launchers can be driven step by
// step: each shell call records its target and waits until the test lets it return.
#include "tests/ui/FakePlatform.h"

#include <thread>

#include "host/ModuleState.h"

HINSTANCE moduleInstance = nullptr;
char pluginFolder[kPluginFolderCapacity] = {};
HWND hostMainWindow = nullptr;

FakePlatform fakePlatform;

bool shellOpen(void *ownerWindow, const char *target) {
    std::unique_lock<std::mutex> lock(fakePlatform.mutex);
    fakePlatform.opened.push_back(target);
    fakePlatform.owners.push_back(ownerWindow);
    fakePlatform.changed.notify_all();
    fakePlatform.changed.wait(lock, [] { return fakePlatform.released > 0; });
    --fakePlatform.released;
    return true;
}

bool startDetachedThread(ThreadBody body, void *argument) {
    if (fakePlatform.refuseThreads) return false;
    std::thread(body, argument).detach();
    return true;
}
