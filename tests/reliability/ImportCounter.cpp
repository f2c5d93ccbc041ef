/*
 * Wraps a fixed list of GDI and window-class calls and diverts a loaded module to the wrappers.
 * countWindowSystemObjectsOf walks the module's import descriptors, looks each imported name up in
 * kStandIns and overwrites the matching address slots. From then on a wrapper makes the real call,
 * notes the outcome in `counted` and returns the result unchanged. `counted` is one plain object
 * for the whole process, with no lock, so the totals of several modules run together and the calls
 * should come from one thread at a time. Objects made before the entries are rewritten are not in
 * the counts.
 */
#include "tests/reliability/ImportCounter.h"

#include <cstring>

namespace velumo::test {
namespace {

CreatedObjects counted;

// Null means the real call failed, and it leaves the counts alone. The system may hand out a freed
// handle value again, so `objects` can hold one value twice while the set holds it once.
template <typename Handle>
Handle made(Handle handle) {
    if (handle != nullptr) {
        counted.liveObjects.insert(handle);
        counted.objects.push_back(handle);
        ++counted.objectsCreated;
    }
    return handle;
}

// The real free has already run when this is entered, since its result is an argument. A handle
// that did not come through made(), a stock object for example, is not in the set and so does not
// raise objectsFreed.
BOOL freed(HGDIOBJ handle, BOOL result) {
    if (counted.liveObjects.erase(handle) != 0) ++counted.objectsFreed;
    if (!result) ++counted.failedFrees;  // not an object (any more), or still selected somewhere
    return result;
}

HBITMAP WINAPI countedCreateCompatibleBitmap(HDC dc, int width, int height) {
    return made(CreateCompatibleBitmap(dc, width, height));
}
HDC WINAPI countedCreateCompatibleDC(HDC dc) {
    return made(CreateCompatibleDC(dc));
}
HFONT WINAPI countedCreateFontIndirectA(const LOGFONTA *font) {
    return made(CreateFontIndirectA(font));
}
HBRUSH WINAPI countedCreateSolidBrush(COLORREF colour) {
    return made(CreateSolidBrush(colour));
}
HBRUSH WINAPI countedCreateBrushIndirect(const LOGBRUSH *brush) {
    return made(CreateBrushIndirect(brush));
}
// `name` may be an integer resource id instead of a string, so it is passed on unread.
HBITMAP WINAPI countedLoadBitmapA(HINSTANCE instance, LPCSTR name) {
    return made(LoadBitmapA(instance, name));
}
BOOL WINAPI countedDeleteObject(HGDIOBJ object) {
    return freed(object, DeleteObject(object));
}
BOOL WINAPI countedDeleteDC(HDC dc) {
    return freed(dc, DeleteDC(dc));
}
HWND WINAPI countedCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style, int x,
                                   int y, int width, int height, HWND parent, HMENU menu,
                                   HINSTANCE instance, LPVOID param) {
    HWND window = CreateWindowExA(exStyle, className, name, style, x, y, width, height, parent,
                                  menu, instance, param);
    if (window != nullptr) counted.windows.insert(window);
    return window;
}
ATOM WINAPI countedRegisterClassA(const WNDCLASSA *cls) {
    const ATOM atom = RegisterClassA(cls);
    if (atom != 0) {
        ++counted.classesRegistered;
        // The set stores a std::string copy, so the name outlives the caller's WNDCLASSA.
        // Withdrawing the class does not remove it.
        counted.registeredClasses.insert(cls->lpszClassName);
    }
    return atom;
}
BOOL WINAPI countedUnregisterClassA(LPCSTR name, HINSTANCE instance) {
    const BOOL result = UnregisterClassA(name, instance);
    if (result) ++counted.classesWithdrawn;
    return result;
}

struct StandIn {
    const char *name;
    void *function;
};
// The module calls these through an untyped address, so each function must keep the exact
// signature and WINAPI convention of the call it is listed under. Names match whole and by case:
// an import of CreateWindowExW is not counted.
const StandIn kStandIns[] = {
    {"CreateCompatibleBitmap", reinterpret_cast<void *>(countedCreateCompatibleBitmap)},
    {"CreateCompatibleDC", reinterpret_cast<void *>(countedCreateCompatibleDC)},
    {"CreateFontIndirectA", reinterpret_cast<void *>(countedCreateFontIndirectA)},
    {"CreateSolidBrush", reinterpret_cast<void *>(countedCreateSolidBrush)},
    {"CreateBrushIndirect", reinterpret_cast<void *>(countedCreateBrushIndirect)},
    {"LoadBitmapA", reinterpret_cast<void *>(countedLoadBitmapA)},
    {"DeleteObject", reinterpret_cast<void *>(countedDeleteObject)},
    {"DeleteDC", reinterpret_cast<void *>(countedDeleteDC)},
    {"CreateWindowExA", reinterpret_cast<void *>(countedCreateWindowExA)},
    {"RegisterClassA", reinterpret_cast<void *>(countedRegisterClassA)},
    {"UnregisterClassA", reinterpret_cast<void *>(countedUnregisterClassA)},
};

const void *standInFor(const char *name) {
    for (const StandIn &s : kStandIns) {
        if (std::strcmp(s.name, name) == 0) return s.function;
    }
    return nullptr;
}

// The loader can leave the import table read-only, so the page is made writable for the one store.
bool rewrite(IMAGE_THUNK_DATA *entry, const void *function) {
    DWORD old = 0;
    if (!VirtualProtect(entry, sizeof *entry, PAGE_READWRITE, &old)) return false;
    entry->u1.Function = reinterpret_cast<ULONG_PTR>(function);
    // The last argument must point somewhere or VirtualProtect fails, hence `old` again.
    VirtualProtect(entry, sizeof *entry, old, &old);
    return true;
}

}  // namespace

CreatedObjects &createdObjects() {
    return counted;
}

bool countWindowSystemObjectsOf(HMODULE module) {
    // An HMODULE is the address the image is loaded at, so every relative address in its headers
    // is simply added to `base`.
    auto *base = reinterpret_cast<BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return false;
    int rewritten = 0;
    for (auto *d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         d->Name != 0; ++d) {
        if (d->OriginalFirstThunk == 0) continue;  // no names to match by
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        auto *entries = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        // The two arrays run in parallel: names[i] says which function entries[i] holds the
        // address of, so both must step together, also past skipped entries.
        for (; names->u1.AddressOfData != 0; ++names, ++entries) {
            // An import by ordinal carries a number where the others have the address of a name,
            // so it must be skipped before that field is followed.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto *byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            const void *standIn = standInFor(reinterpret_cast<const char *>(byName->Name));
            if (standIn == nullptr) continue;
            // Entries rewritten before the failure stay rewritten.
            if (!rewrite(entries, standIn)) return false;
            ++rewritten;
        }
    }
    // The name table is left as it was, so a second call for the same module matches the same
    // entries, stores the same addresses and returns true again.
    return rewritten > 0;
}

}  // namespace velumo::test
