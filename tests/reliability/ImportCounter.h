// Counts the window-system objects a loaded module creates and frees, by pointing the module's
// import table entries for the calls that make and free them at counting stand-ins. Wine answers
// GetGuiResources with 0, so the objects are followed one by one instead.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace velumo::test {

struct CreatedObjects {
    // Fonts, brushes, bitmaps and device contexts the module has not freed itself (a class
    // background brush is freed by the system when its class is withdrawn).
    std::set<HGDIOBJ> liveObjects;
    std::vector<HGDIOBJ> objects;  // every one made since the last clear
    std::set<HWND> windows;        // made through CreateWindowExA
    std::set<std::string> registeredClasses;
    int objectsCreated = 0, objectsFreed = 0, failedFrees = 0;
    int classesRegistered = 0, classesWithdrawn = 0;
};

// What the counted module did so far; cleared by the test between openings.
CreatedObjects &createdObjects();

// Points the module's imports of the counted calls at the stand-ins. False when an entry the
// module imports could not be rewritten, or when it imports none of them.
bool countWindowSystemObjectsOf(HMODULE module);

}  // namespace velumo::test
