#pragma once

#include "particle_layout_model/guide/core/base.h"

#include <cstdint>

namespace Sl {
class Loader;
} // namespace Sl

namespace Plm::Eg {

// A guide object with a component count: values, value kinds, value lists and custom values.
class BaseDimensions : public Base {
public:
    // An unnamed revision-0 group holding the count, then saveBody after it.
    void save(Sl::Saver& saver) const final;
    // Copies the source's count; derived classes extend it.
    void syncReflection(const Base& source) override;

    // Whether the object can take n components; true by default.
    virtual bool supportsDimensions(uint8_t n) const;
    // Adapts the object to n components.
    virtual void reshape(uint8_t n) = 0;
    virtual void saveBody(Sl::Saver& saver) const = 0;

    uint8_t dimensions() const { return dimensions_; }
    // Nothing for the current count; else reshape, then the count is stored.
    void setDimensions(uint8_t n);

protected:
    // The count is left to the derived class.
    explicit BaseDimensions(EmitterGuide& guide);
    BaseDimensions(EmitterGuide& guide, uint8_t n);
    // Reads the count group.
    BaseDimensions(EmitterGuide& guide, Sl::Loader& loader);

    void storeDimensions(uint8_t n) { dimensions_ = n; }

private:
    uint8_t dimensions_ = 0;
};

} // namespace Plm::Eg
