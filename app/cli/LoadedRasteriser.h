// The Vexel3D that the plug-ins loaded, reached from the host side: never a second copy.
#pragma once

namespace velumo::cli {

// An export of the loaded Vexel3D, or null when it is not loaded or lacks it.
void *loadedRasteriserSymbol(const char *name);

}  // namespace velumo::cli
