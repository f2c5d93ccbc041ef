// Keeps a launcher's worker inside its shell call for as long as a test needs: while a hold
// lives, the shell seam writes its requests into a pipe that nobody reads, and a write to a pipe
// returns only once it has been read.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ShellHold {
  public:
    ShellHold();
    ~ShellHold();
    // A request has reached the shell and waits there.
    bool requestWaiting(DWORD timeoutMs = 5000);
    // A second request reached the shell while the first still waits. One that the C runtime
    // holds back behind the first shows up in the log file after the release instead.
    bool secondRequestArrives(DWORD waitMs = 300);
    // Lets the waiting requests return; what they asked for, in order.
    std::vector<std::string> release();

  private:
    // Two ends, so a second request has somewhere to go and is seen. Each listens from the start
    // with its own pending connection record, which must outlive the wait.
    struct End {
        HANDLE pipe;
        OVERLAPPED listening;
    };
    End first_, second_;
    bool released_ = false;
    static void open(End &end);
};
