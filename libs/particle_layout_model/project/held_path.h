#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>

namespace Plm {

class Project;

// Holds the registered file at the path with the hold bit for the scope, so that it and what it
// references stay loaded; a hold the file had with that bit already stays after the scope.
// Taking the hold loads what it needs, and release() gives it back and unloads what nothing holds
// any more; both pass on what loading and unloading throw, to the caller that can show it. The
// destructor only gives back a hold not released: what it leaves loaded goes at the next sync.
class [[nodiscard]] HeldPath {
public:
    HeldPath(Project& project, boost::filesystem::path path, uint32_t bit);
    ~HeldPath() noexcept;
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;

    // Gives the hold back and syncs the project's loaded files. The hold is given back even when
    // the sync throws.
    void release();

private:
    void dropHold() noexcept;

    Project& project_;
    boost::filesystem::path path_;
    uint32_t bit_;
    bool heldAlready_ = false;
    bool released_ = false;
};

} // namespace Plm
