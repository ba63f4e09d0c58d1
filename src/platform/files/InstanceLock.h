#pragma once
// One running instance per user, and one per run folder: exclusive advisory locks (flock) on lock
// files. The kernel drops a lock when the process ends, however it ends, so a crashed instance
// never blocks the next start.

#include <filesystem>
#include <vector>

#include "startup/StartupSequence.h"

namespace velkora {

class InstanceLock final : public InstanceGuard {
public:
    // `candidates` in order of preference: the first one that can be used is the lock. A file can
    // be used when it is (or can be created as) a plain file of this user's own; a link, another
    // user's file planted in a shared folder or a folder that cannot be written is passed over.
    explicit InstanceLock(std::vector<std::filesystem::path> candidates);
    explicit InstanceLock(std::filesystem::path lockFile);
    ~InstanceLock() override;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False only when another process (or another InstanceLock) holds the lock. When no candidate
    // can be used at all, the start is allowed: better two instances than none.
    // Once acquired, the lock is held until this object is destroyed or the process ends.
    bool acquire() override;
    bool held() const { return fd_ >= 0; }

    // The file that is locked; empty while nothing is held.
    const std::filesystem::path& lockFile() const { return file_; }

private:
    std::vector<std::filesystem::path> candidates_;
    std::filesystem::path file_;
    int fd_ = -1;
};

// Several locks that must all be had: false as soon as one of them is held elsewhere.
class InstanceLocks final : public InstanceGuard {
public:
    explicit InstanceLocks(std::vector<InstanceGuard*> locks) : locks_(std::move(locks)) {}
    bool acquire() override
    {
        for (InstanceGuard* lock : locks_)
            if (!lock->acquire())
                return false;
        return true;
    }

private:
    std::vector<InstanceGuard*> locks_;
};

// Where this user's lock may be, in order: "$XDG_RUNTIME_DIR/jzyqfhdslinbc.lock" when
// XDG_RUNTIME_DIR names an existing directory by an absolute path; then
// "<temporary directory>/jzyqfhdslinbc-<uid>.lock"; then, for when that one is planted by someone
// else or cannot be made, "${XDG_CACHE_HOME:-$HOME/.cache}/velkora/jzyqfhdslinbc.lock" in the
// user's own home.
std::vector<std::filesystem::path> defaultInstanceLockFiles();

// The lock beside the database, so that two instances never work in one run folder, even when
// they do not share the per-user lock (started with another XDG_RUNTIME_DIR, say).
std::filesystem::path runFolderLockFile(const std::filesystem::path& runDir);

} // namespace velkora
