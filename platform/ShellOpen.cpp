/*
 * Turns away a null target, then offers the request to the test log, and only when that declines
 * starts the platform's opener.
 */
#include "ShellOpen.h"

#include <stdio.h>
#include <stdlib.h>

namespace {
#if !defined(VELUMO_TEST_SEAMS)
bool logInsteadOfOpening(const char *) {
    return false;
}
#else
bool logInsteadOfOpening(const char *target) {
    const char *log = getenv("VELUMO_SHELL_LOG");
    if (log == nullptr || log[0] == '\0') return false;
    if (FILE *f = fopen(log, "a")) {
        fprintf(f, "open %s\n", target);
        fclose(f);
    }
    // Also reached when the log file could not be opened, so nothing is launched while the
    // variable is set.
    return true;
}
#endif
}  // namespace

#if defined(_WIN32)
#include <windows.h>
#include <shellapi.h>

bool shellOpen(void *ownerWindow, const char *target) {
    if (target == nullptr) return false;
    if (logInsteadOfOpening(target)) return true;
    HINSTANCE r = ShellExecuteA(static_cast<HWND>(ownerWindow), "open", target, nullptr, nullptr,
                                SW_SHOW);
    // The HINSTANCE is really a status number: 33 and above mean success, 32 and below are error
    // codes.
    return reinterpret_cast<INT_PTR>(r) > 32;
}

#else
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

bool shellOpen(void *, const char *target) {
    if (target == nullptr) return false;
    if (logInsteadOfOpening(target)) return true;
    char program[] = "xdg-open";
    char *argv[] = {program, const_cast<char *>(target), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    // Collects the child so that it does not stay behind as a zombie, and gets the exit code that
    // decides the result.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif
