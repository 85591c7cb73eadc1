#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Sl {
class RevisionLoader;
class RevisionSaver;
} // namespace Sl

namespace Plm {

class Project;
class System;
class SystemResourceBlock;
class SystemResourceEmitter;

// The handle through which an effect holds one emitter or one effect-level block.
class SystemResource : private boost::noncopyable {
public:
    static constexpr int32_t BlockType = 0;
    static constexpr int32_t EmitterType = 1;

    virtual ~SystemResource() = default;

    // The id of the held emitter or block.
    virtual boost::uuids::uuid id() const = 0;
    virtual std::string name() const = 0;
    virtual void rename(const std::string& name) = 0;
    // The held emitter or block has a reflection source.
    virtual bool isReflection() const = 0;
    // The holding effect lists this resource among those its reflection sync created.
    virtual bool isReflected() const = 0;
    // Makes the reflected content the held object's own.
    virtual void separate() = 0;
    virtual SystemResourceBlock* asBlockResource() { return nullptr; }
    virtual SystemResourceEmitter* asEmitterResource() { return nullptr; }
    // The subclass group of the stored record.
    virtual void saveBody(Sl::RevisionSaver& saver) const = 0;

    // Group "system_resource": uint8 "type", then the body.
    void save(Sl::RevisionSaver& saver) const;
    // Reads a record; a non-zero type reads an emitter resource. The caller owns the result and
    // gives it its effect.
    static std::unique_ptr<SystemResource> load(Sl::RevisionLoader& loader);
    // The project of the effect's resource; needs the effect, its resource and its handler.
    Project* project() const;

    // The holding effect, set when the effect adds the resource.
    System* system() const { return system_; }
    void setSystem(System* system) { system_ = system; }
    // BlockType or EmitterType.
    int32_t type() const { return type_; }

protected:
    explicit SystemResource(int32_t type)
        : type_(type)
    {
    }

private:
    System* system_ = nullptr;
    int32_t type_;
};

} // namespace Plm
