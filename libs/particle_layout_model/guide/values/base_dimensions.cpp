/*
 * Keeps the component count and stores it ahead of the derived object's own data. A loading
 * constructor reads the count first, and the derived class then reads its body.
 */
#include "particle_layout_model/guide/values/base_dimensions.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

namespace Plm::Eg {

BaseDimensions::BaseDimensions(EmitterGuide& guide)
    : Base(guide)
{
}

BaseDimensions::BaseDimensions(EmitterGuide& guide, uint8_t n)
    : Base(guide)
    , dimensions_(n)
{
}

BaseDimensions::BaseDimensions(EmitterGuide& guide, Sl::Loader& loader)
    : Base(guide)
{
    Sl::LoaderGroup group(loader, 0);
    loader.readUInt8(&dimensions_);
}

void BaseDimensions::save(Sl::Saver& saver) const
{
    {
        // The inner scope closes the count group before saveBody, so the body follows the group
        // instead of being nested in it.
        Sl::SaverGroup group(saver, 0);
        saver.writeUInt8(nullptr, dimensions_);
    }
    saveBody(saver);
}

void BaseDimensions::syncReflection(const Base& source)
{
    dimensions_ = static_cast<const BaseDimensions&>(source).dimensions_;
}

bool BaseDimensions::supportsDimensions(uint8_t /*n*/) const
{
    return true;
}

void BaseDimensions::setDimensions(uint8_t n)
{
    if (n == dimensions_) {
        return;
    }
    // During reshape, dimensions() still returns the old count.
    reshape(n);
    dimensions_ = n;
}

} // namespace Plm::Eg
