// The Vexel3D that the plug-ins loaded, reached from the host side: never a second copy.
#pragma once

namespace velumo::cli {

// Keeps the loaded Vexel3D in the process until it exits. Its worker threads outlive every
// render, so unloading it with the last plug-in would pull the code out from under them.
void pinLoadedRasteriser();
// An export of the loaded Vexel3D, or null when it is not loaded or lacks it.
void *loadedRasteriserSymbol(const char *name);

}  // namespace velumo::cli
