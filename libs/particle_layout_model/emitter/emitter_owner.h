#pragma once

namespace Plm {

class Emitter;
class ProjectResource;
class SystemResource;

// What holds an emitter: an emitter resource of an effect or a stand-alone emitter resource.
class EmitterOwner {
public:
    virtual ~EmitterOwner() = default;

    // The project resource that holds the emitter.
    virtual ProjectResource* resource() const = 0;
    // The resource of the effect that holds the emitter, or null outside an effect.
    virtual SystemResource* systemResource() const = 0;
    // The emitter's content changed; flag is 1 when the change alters the export, else 0.
    virtual void notifyChanged(int flag) = 0;
    // Whether the holder counts the emitter among those that came from its reflection source.
    virtual bool isReflected(const Emitter& emitter) const = 0;

protected:
    EmitterOwner() = default;
    EmitterOwner(const EmitterOwner&) = default;
    EmitterOwner& operator=(const EmitterOwner&) = default;
};

} // namespace Plm
