// The launchers: they hand a document or web address to the shell on a short-lived worker
// thread, so the host's thread never waits for a browser. One launch runs at a time; a request
// that comes while one is under way is dropped.
#pragma once

#include <stdint.h>

#include <atomic>

// 1 from the moment a launcher accepts a request until its worker's shell call has returned.
extern std::atomic<uint8_t> launcherBusy;

// Opens the documentation page beside the plug-in; every selector opens the same page.
void openDocumentation(int32_t selector);
// The address must stay valid and unchanged until the worker is done with it: a constant, or
// updateCheckAddress.
void openWebPage(const char *address);
