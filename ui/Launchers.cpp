/*
 * Both openers go through launch, which claims launcherBusy, starts a detached thread and returns;
 * the worker calls the shell and then clears the flag.
 */
#include "ui/Launchers.h"

#include "host/ModuleState.h"
#include "platform/ShellOpen.h"
#include "platform/Thread.h"
#include "ui/DocumentationPath.h"

std::atomic<uint8_t> launcherBusy{0};

namespace {
// Written only by the one worker that holds launcherBusy.
char documentationPath[kDocumentationPathCapacity];

void documentationWorker(void *) {
    if (composeDocumentationPath(pluginFolder, documentationPath, sizeof documentationPath)) {
        shellOpen(hostMainWindow, documentationPath);
    }
    // Cleared last, because the next worker may overwrite documentationPath from then on.
    launcherBusy.store(0);
}

void webPageWorker(void *address) {
    shellOpen(hostMainWindow, static_cast<const char *>(address));
    launcherBusy.store(0);
}

void launch(ThreadBody worker, void *argument) {
    // The exchange tests and claims in one step, so two simultaneous callers cannot both see 0.
    if (launcherBusy.exchange(1) != 0) return;
    if (!startDetachedThread(worker, argument)) launcherBusy.store(0);
}
}  // namespace

void openDocumentation(int32_t selector) {
    (void)selector;
    launch(documentationWorker, nullptr);
}

void openWebPage(const char *address) {
    launch(webPageWorker, const_cast<char *>(address));
}
