// The host's memory handles (host_new_handle and friends), with bookkeeping a test can read.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostapi/pf_types.h"

namespace velumo {

class HandleTable {
  public:
    HandleTable() = default;
    HandleTable(const HandleTable &) = delete;
    HandleTable &operator=(const HandleTable &) = delete;

    // A new handle of `size` bytes. The contents start as a fill pattern (0xCD), not zero, so a
    // plug-in that forgets to initialise its record is caught. Null when size is 0.
    PF_Handle create(std::size_t size);
    // The block's address, counted as one lock; null for an unknown handle (reported).
    void *lock(PF_Handle handle);
    // Reported when the handle is unknown or not locked.
    void unlock(PF_Handle handle);
    // Reported when the handle is unknown (a second dispose included) or still locked.
    void dispose(PF_Handle handle);

    bool isLive(PF_Handle handle) const;
    std::size_t sizeOf(PF_Handle handle) const;  // 0 for an unknown handle
    int lockCount(PF_Handle handle) const;       // locks not yet unlocked; 0 for an unknown handle
    std::size_t liveCount() const { return live_.size(); }
    int createdCount() const { return created_; }
    int disposedCount() const { return disposed_; }
    // Locks minus unlocks over every handle since the table was made.
    int lockBalance() const { return lockBalance_; }
    // One line for every misuse seen, in order ("dispose of an unknown handle", ...).
    const std::vector<std::string> &faults() const { return faults_; }

  private:
    struct Block {
        std::unique_ptr<void *> master;  // what the PF_Handle points at: the block's address
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
        int locks = 0;
    };
    void report(std::string fault) { faults_.push_back(std::move(fault)); }

    std::map<PF_Handle, Block> live_;
    // Master pointers of disposed handles stay allocated, so that no later handle gets the same
    // address and a second dispose is always recognised.
    std::vector<std::unique_ptr<void *>> retired_;
    int created_ = 0;
    int disposed_ = 0;
    int lockBalance_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace velumo
