/*
 * Makes an emitter an entry of an effect by forwarding identity, name and reflection queries to
 * the owned Emitter. Changes travel the other way: the emitter calls notifyChanged on this object
 * as its owner, and the call is passed on to the System. Whether the emitter is reflected is
 * answered by the System, looked up by the emitter's id.
 */
#include "particle_layout_model/effect/system_resource_emitter.h"

#include "particle_layout_model/emitter/emitter.h"
#include "particle_layout_model/effect/system.h"

namespace Plm {

SystemResourceEmitter::SystemResourceEmitter(std::unique_ptr<Emitter> emitter)
    : SystemResource(EmitterType)
    , emitter_(std::move(emitter))
{
    emitter_->setOwner(this);
}

SystemResourceEmitter::~SystemResourceEmitter() = default;

boost::uuids::uuid SystemResourceEmitter::id() const
{
    return emitter_->id();
}

std::string SystemResourceEmitter::name() const
{
    return emitter_->name();
}

void SystemResourceEmitter::rename(const std::string& name)
{
    emitter_->setName(name);
}

bool SystemResourceEmitter::isReflection() const
{
    return emitter_->reflectionSource().has_value();
}

bool SystemResourceEmitter::isReflected() const
{
    return isReflected(*emitter_);
}

void SystemResourceEmitter::separate()
{
    emitter_->separate();
}

ProjectResource* SystemResourceEmitter::resource() const
{
    return system() ? system()->resource() : nullptr;
}

void SystemResourceEmitter::notifyChanged(int flag)
{
    // An emitter can report changes before setSystem has been called, for instance while it loads;
    // those reports are dropped.
    if (system()) {
        system()->touchDeep(flag != 0);
    }
}

bool SystemResourceEmitter::isReflected(const Emitter& emitter) const
{
    return system() && system()->isReflectedResource(emitter.id());
}

} // namespace Plm
