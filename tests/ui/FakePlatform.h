#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ShellOpen.h"
#include "platform/Thread.h"

struct FakePlatform {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> opened;  // every target handed to the shell, in order
    std::vector<void *> owners;
    int released = 0;  // shell calls allowed to return
    bool refuseThreads = false;
};

extern FakePlatform fakePlatform;
