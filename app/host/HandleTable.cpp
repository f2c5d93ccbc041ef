/*
 * A handle here is the address of a small heap cell, which in turn holds the address of the
 * block's bytes. Locking, unlocking and disposing first look the handle up in live_, so a bad
 * handle is recorded as a fault and never dereferenced.
 */
#include "app/host/HandleTable.h"

#include <cstring>

namespace velumo {

PF_Handle HandleTable::create(std::size_t size) {
    if (size == 0) return nullptr;
    Block block;
    block.bytes = std::make_unique_for_overwrite<std::byte[]>(size);
    std::memset(block.bytes.get(), 0xCD, size);
    block.master = std::make_unique<void *>(block.bytes.get());
    block.size = size;
    PF_Handle handle = block.master.get();
    // The handle was read before this move. Moving the unique_ptrs keeps their heap addresses, so
    // the handle and the address stored in its cell stay valid inside the map.
    live_.emplace(handle, std::move(block));
    ++created_;
    return handle;
}

void *HandleTable::lock(PF_Handle handle) {
    auto it = live_.find(handle);
    if (it == live_.end()) {
        report("lock of an unknown handle");
        return nullptr;
    }
    ++it->second.locks;
    ++lockBalance_;
    return *it->second.master;
}

void HandleTable::unlock(PF_Handle handle) {
    auto it = live_.find(handle);
    if (it == live_.end()) {
        report("unlock of an unknown handle");
        return;
    }
    if (it->second.locks == 0) {
        report("unlock of a handle that is not locked");
        return;
    }
    --it->second.locks;
    --lockBalance_;
}

void HandleTable::dispose(PF_Handle handle) {
    auto it = live_.find(handle);
    if (it == live_.end()) {
        report(handle == nullptr ? "dispose of a null handle"
                                 : "dispose of an unknown or already disposed handle");
        return;
    }
    // A held lock is reported but does not stop the disposal, and lockBalance_ keeps it: create,
    // lock, dispose leaves the balance at 1.
    if (it->second.locks != 0) report("dispose of a handle that is still locked");
    *it->second.master = nullptr;
    // The cell must leave the map before the erase, which frees the bytes and would free the cell
    // too.
    retired_.push_back(std::move(it->second.master));
    live_.erase(it);
    ++disposed_;
}

bool HandleTable::isLive(PF_Handle handle) const {
    return live_.count(handle) != 0;
}

std::size_t HandleTable::sizeOf(PF_Handle handle) const {
    auto it = live_.find(handle);
    return it == live_.end() ? 0 : it->second.size;
}

int HandleTable::lockCount(PF_Handle handle) const {
    auto it = live_.find(handle);
    return it == live_.end() ? 0 : it->second.locks;
}

}  // namespace velumo
