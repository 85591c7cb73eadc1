#pragma once

#include "particle_layout_model/emitter/emitter_owner.h"
#include "particle_layout_model/effect/system_resource.h"

#include <memory>

namespace Plm {

class Emitter;

// An emitter of an effect; owns it and is its owner.
class SystemResourceEmitter : public SystemResource, public EmitterOwner {
public:
    explicit SystemResourceEmitter(std::unique_ptr<Emitter> emitter);
    // Reads the body group "system_resource_emitter" of revision 0 or 1.
    explicit SystemResourceEmitter(Sl::RevisionLoader& loader);
    ~SystemResourceEmitter() override;

    Emitter& emitter() const { return *emitter_; }

    boost::uuids::uuid id() const override;
    std::string name() const override;
    // Renames the emitter.
    void rename(const std::string& name) override;
    bool isReflection() const override;
    bool isReflected() const override;
    void separate() override;
    SystemResourceEmitter* asEmitterResource() override { return this; }
    void saveBody(Sl::RevisionSaver& saver) const override;

    ProjectResource* resource() const override;
    SystemResource* systemResource() const override { return const_cast<SystemResourceEmitter*>(this); }
    // Renews the effect's deep revision.
    void notifyChanged(int flag) override;
    bool isReflected(const Emitter& emitter) const override;

private:
    std::unique_ptr<Emitter> emitter_;
};

} // namespace Plm
