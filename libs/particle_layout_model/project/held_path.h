#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>

namespace Plm {

class Project;

// Holds the registered file at the path with the hold bit for the scope, so that it and what it
// references stay loaded; a hold the file had with that bit already stays after the scope.
// Resources are loaded and unloaded by their holds when the hold is taken and when it goes, except
// while an exception leaves the scope (the hold still goes; the next sync unloads).
class [[nodiscard]] HeldPath {
public:
    HeldPath(Project& project, boost::filesystem::path path, uint32_t bit);
    // Passes on what loading and unloading throw, except while an exception leaves the scope.
    ~HeldPath() noexcept(false);
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;

private:
    void dropHold();

    Project& project_;
    boost::filesystem::path path_;
    uint32_t bit_;
    bool heldAlready_ = false;
    int exceptions_;
};

} // namespace Plm
