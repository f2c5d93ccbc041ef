// Closes the modal dialogs a command opens on the calling thread (Windows), so that a test can
// send PF_Cmd_ABOUT without a person to press "Close".
#pragma once

#if defined(_WIN32)
#include <windows.h>

#include <atomic>
#include <thread>

namespace velumo::test {

class DialogCloser {
  public:
    DialogCloser() : thread_(GetCurrentThreadId()), worker_([this] { run(); }) {}
    ~DialogCloser() {
        done_ = true;
        worker_.join();
    }
    int closed() const { return closed_; }

  private:
    static BOOL CALLBACK closeDialog(HWND window, LPARAM self) {
        char className[16] = {};
        GetClassNameA(window, className, sizeof className);
        if (lstrcmpA(className, "#32770") == 0 && IsWindowVisible(window)) {
            PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            ++reinterpret_cast<DialogCloser *>(self)->closed_;
        }
        return TRUE;
    }
    void run() {
        while (!done_) {
            EnumThreadWindows(thread_, closeDialog, reinterpret_cast<LPARAM>(this));
            Sleep(50);
        }
    }

    DWORD thread_;
    std::atomic<bool> done_{false};
    std::atomic<int> closed_{0};
    std::thread worker_;
};

}  // namespace velumo::test
#endif
