// What a signal that stops velumo must clean up before the process ends: the temporary files
// that would otherwise stay behind, and first the child processes that write them (an encoder),
// so that none can write its file again as it finishes. SIGINT, SIGTERM and SIGHUP are handled
// alike; a signal that was ignored when the program started (nohup) stays ignored. SIGKILL
// cannot be handled: the next run into the folder removes what it leaves.
#pragma once

#include <filesystem>

namespace velumo::cli {

// A slot to pass to releaseTemporary(), or -1 when the registry is full or the path too long
// (the file is then only removed by the next run).
int registerTemporary(const std::filesystem::path &path);
void releaseTemporary(int slot);

void watchChild(long pid);
void unwatchChild(long pid);

}  // namespace velumo::cli
