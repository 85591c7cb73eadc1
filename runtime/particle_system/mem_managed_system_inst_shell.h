#pragma once

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>

namespace Ps {

class System;
class SystemInst;

// One running instance of a loaded effect in a block of its own; must be destroyed before the
// system's shell.
class MemManagedSystemInstShell {
public:
    MemManagedSystemInstShell(const System* system, const glm::vec3& position, const glm::quat& rotation);
    ~MemManagedSystemInstShell();

    MemManagedSystemInstShell(const MemManagedSystemInstShell&) = delete;
    MemManagedSystemInstShell& operator=(const MemManagedSystemInstShell&) = delete;

    SystemInst* instance() const { return instance_; }

private:
    std::unique_ptr<uint8_t[]> block_;
    SystemInst* instance_;
};

} // namespace Ps
