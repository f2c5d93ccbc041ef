// Module-wide state of the host interface: written at load and global setup, read afterwards.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
typedef void *HINSTANCE;
typedef void *HWND;
#endif

enum { kPluginFolderCapacity = 1024 };

extern HINSTANCE moduleInstance;
extern char pluginFolder[kPluginFolderCapacity];
extern HWND hostMainWindow;
