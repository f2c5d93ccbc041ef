/*
 * Holds shell requests by pointing the seam's log variable at a named pipe with two listening
 * ends. While the hold lasts, the queries only peek at how many bytes wait, so the writers stay
 * blocked. Releasing first points the seam back at the log file, then reads both ends empty and
 * picks the targets out of the "open " lines. Destruction releases too if the test has not.
 */
#include "tests/ui/ShellHold.h"

#include <stdlib.h>

#include "tests/ui/PluginHarness.h"

namespace {
const char kPipe[] = "\\\\.\\pipe\\velumo-ui-shell-hold";

// A failed peek, as on an end that no writer has opened, counts as nothing waiting.
DWORD waiting(HANDLE end) {
    DWORD available = 0;
    return PeekNamedPipe(end, nullptr, 0, nullptr, &available, nullptr) ? available : 0;
}

std::string drain(HANDLE end) {
    std::string text;
    while (waiting(end) > 0) {
        char buffer[512];
        DWORD n = 0;
        OVERLAPPED reading = {};
        // On an overlapped handle, ERROR_IO_PENDING means the read has started;
        // GetOverlappedResult then waits for it to finish.
        if (!ReadFile(end, buffer, sizeof buffer, nullptr, &reading) &&
            GetLastError() != ERROR_IO_PENDING) {
            break;
        }
        if (!GetOverlappedResult(end, &reading, &n, TRUE) || n == 0) break;
        text.append(buffer, n);
    }
    return text;
}
}  // namespace

void ShellHold::open(End &end) {
    // Zero buffer sizes leave a write nowhere to complete early.
    end.pipe = CreateNamedPipeA(kPipe, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_BYTE | PIPE_WAIT, 2, 0, 0, 0, nullptr);
    end.listening = OVERLAPPED{};
    end.listening.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Being overlapped, this returns without waiting for a writer.
    ConnectNamedPipe(end.pipe, &end.listening);
}

ShellHold::ShellHold() {
    open(first_);
    open(second_);
    _putenv_s("VELUMO_SHELL_LOG", kPipe);
}

ShellHold::~ShellHold() {
    if (!released_) release();
    for (End *end : {&first_, &second_}) {
        // Ends a listen that may still be pending before its event is closed.
        CancelIo(end->pipe);
        CloseHandle(end->pipe);
        CloseHandle(end->listening.hEvent);
    }
}

bool ShellHold::requestWaiting(DWORD timeoutMs) {
    return waitUntil([&] { return waiting(first_.pipe) > 0 || waiting(second_.pipe) > 0; },
                     timeoutMs);
}

bool ShellHold::secondRequestArrives(DWORD waitMs) {
    Sleep(waitMs);
    return waiting(first_.pipe) > 0 && waiting(second_.pipe) > 0;
}

std::vector<std::string> ShellHold::release() {
    released_ = true;
    useShellLogFile();
    std::vector<std::string> requests;
    for (const End *end : {&first_, &second_}) {
        const std::string text = drain(end->pipe);
        // "open a\r\n" stops at 7, loses its '\r' and yields "a"; start becomes 8 and the loop
        // ends.
        for (size_t start = 0; start < text.size();) {
            size_t stop = text.find('\n', start);
            if (stop == std::string::npos) stop = text.size();
            std::string line = text.substr(start, stop - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();  // written in text mode
            if (line.rfind("open ", 0) == 0) requests.push_back(line.substr(5));
            start = stop + 1;
        }
    }
    return requests;
}
