// The rasteriser's whole interface, bound when the module loads. A plug-in imports every one of
// Vexel3D's ten functions, __RasterSolid (never called) included, so that it loads only beside a
// library that has all of them, never beside one that would fail at the first frame.
#include "Vexel3D.h"

namespace {
using AnyFunction = void (*)();
}  // namespace

// External linkage keeps the table, and with it each import, in the module although nothing
// reads it.
extern const AnyFunction velumoRasteriserInterface[];
const AnyFunction velumoRasteriserInterface[] = {
    reinterpret_cast<AnyFunction>(&__SetQuality),
    reinterpret_cast<AnyFunction>(&__SetDrawMode),
    reinterpret_cast<AnyFunction>(&__GetDrawMode),
    reinterpret_cast<AnyFunction>(&__SetDeep),
    reinterpret_cast<AnyFunction>(&__GetDeep),
    reinterpret_cast<AnyFunction>(&__SetUseMultyRefract),
    reinterpret_cast<AnyFunction>(&__SetDubleSide),
    reinterpret_cast<AnyFunction>(&__Sort),
    reinterpret_cast<AnyFunction>(&__RasterScene),
    reinterpret_cast<AnyFunction>(&__RasterSolid),
};
