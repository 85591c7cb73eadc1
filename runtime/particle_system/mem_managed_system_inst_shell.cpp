#include "particle_system/mem_managed_system_inst_shell.h"

#include "particle_system/system.h"
#include "particle_system/system_inst.h"

namespace Ps {

MemManagedSystemInstShell::MemManagedSystemInstShell(const System* system, const glm::vec3& position,
    const glm::quat& rotation)
    // Zeroed: an output read before its operation has first run gives 0, not leftover bytes.
    : block_(new uint8_t[system->instanceBlockSize()]())
    , instance_(new (block_.get()) SystemInst(block_.get() + sizeof(SystemInst), system, position, rotation))
{
}

MemManagedSystemInstShell::~MemManagedSystemInstShell()
{
    instance_->~SystemInst();
}

} // namespace Ps
