/*
 * Turns a position, a rotation in degrees and a uniform scale into a 3x3 matrix for 2D points, or
 * into its inverse. The three values are properties handled through one list, while the inverted
 * flag lies outside that list, so copying, saving and loading each deal with it separately.
 */
#include "particle_layout_model/blocks/func/block_func_transform.h"

#include "particle_layout_model/blocks/block_kind_impl.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"

#include <glm/matrix.hpp>

#include <cmath>

namespace Plm {

namespace {
constexpr float RadiansPerDegree = 0.017453292f;
}

const auto& BlockFuncTransform::propList()
{
    using B = BlockFuncTransform;
    static const PropList list(propField("position", &B::position_, glm::vec2(0.0f)),
                               propField("rotation", &B::rotation_, 0.0f), propField("scale", &B::scale_, 1.0f));
    return list;
}

BlockFuncTransform::BlockFuncTransform(bool inverted)
    : inverted_(inverted)
{
    propList().initialise(*this);
    updateConnectors();
}

BlockFuncTransform::BlockFuncTransform(const BlockFuncTransform& other)
    : BlockKind(other)
    , inverted_(other.inverted_)
{
    // Copies the listed properties; the flag has already been taken over in the initialiser list.
    propList().copy(*this, other);
}

std::unique_ptr<BlockFuncTransform> BlockFuncTransform::create(bool inverted)
{
    return std::make_unique<BlockFuncTransform>(inverted);
}

glm::mat3 BlockFuncTransform::matrix() const
{
    // Example: rotation 90, scale 2 and position (5, 0) send the point (1, 0) to (5, 2); the
    // inverted variant sends (5, 2) back to (1, 0).
    const float a = rotation() * RadiansPerDegree;
    const float s = scale();
    const float c = std::cos(a);
    const float n = std::sin(a);
    const glm::vec2 p = position();
    // Columns: x axis, y axis, translation.
    const glm::mat3 m(c * s, n * s, 0.0f, -n * s, c * s, 0.0f, p.x, p.y, 1.0f);
    if (!inverted_) {
        return m;
    }
    // Without scale there is no inverse: the zero matrix, never one of infinities.
    const float determinant = glm::determinant(m);
    // The determinant is the scale squared, so extreme scales end here too: in float, 1e-30
    // squared underflows to 0 and 1e20 squared overflows to infinity.
    if (determinant == 0.0f || !std::isfinite(determinant)) {
        return glm::mat3(0.0f);
    }
    return glm::inverse(m);
}

void BlockFuncTransform::updateConnectors()
{
    setConnectors(
        {inputConnector(EnumConnectorType::Vec2, InputKey), outputConnector(EnumConnectorType::Vec2, OutputKey)});
}

void BlockFuncTransform::syncReflection(const ReflectionSources& sources)
{
    BlockFunc::syncReflection(sources);
    mergeReflectedProps(*this, sources, propList());
}

void BlockFuncTransform::saveBody(Sl::Saver& saver) const
{
    BlockFunc::saveBody(saver);
    Sl::SaverGroup group("func_transform", saver, 0);
    propList().save(*this, saver);
    saver.writeBool("inverted", inverted_);
}

void BlockFuncTransform::loadBody(Sl::Loader& loader)
{
    BlockFunc::loadBody(loader);
    Sl::LoaderGroup group(loader, 0);
    // Reads in the order saveBody writes: base data, the properties, then the flag, which replaces
    // the one given at construction.
    propList().load(*this, loader);
    loader.readBool(&inverted_);
}

template class BlockKind<BlockFuncTransform, BlockFunc>;

} // namespace Plm
