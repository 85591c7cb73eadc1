/*
 * Adds two boolean options to the vec3 user parameter and drives their defaults, copying, merging
 * and storage from a single property list. The inherited work comes first each time, so the stored
 * form is the user section, the init section and then the options.
 */
#include "particle_layout_model/blocks/param/block_param_velocity.h"

#include "particle_layout_model/props/prop_list.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

const auto& BlockParamVelocity::optionList()
{
    // The position in this list is also the position in the stored section, "add_vel" before
    // "apply_rot"; swapping them would change the layout.
    static const PropList list(propField("add_vel", &BlockParamVelocity::addVel_, true),
                               propField("apply_rot", &BlockParamVelocity::applyRot_, true));
    return list;
}

BlockParamVelocity::BlockParamVelocity()
{
    optionList().initialise(*this);
}

BlockParamVelocity::BlockParamVelocity(LoadTag tag)
    : BlockKindExport(tag)
{
}

BlockParamVelocity::BlockParamVelocity(const BlockParamVelocity& other)
    : BlockKindExport(other)
{
    // The base constructor has already copied the user properties and "init", which leaves just
    // the options.
    optionList().copy(*this, other);
}

std::unique_ptr<BlockParamVelocity> BlockParamVelocity::create()
{
    return std::make_unique<BlockParamVelocity>();
}

const utils::HashedString& BlockParamVelocity::staticFactoryName()
{
    static const utils::HashedString name("param_velocity");
    return name;
}

void BlockParamVelocity::syncReflection(const ReflectionSources& sources)
{
    BlockParamUserTyped::syncReflection(sources);
    mergeReflectedProps(*this, sources, optionList());
}

std::unique_ptr<Block> BlockParamVelocity::clone() const
{
    return std::make_unique<BlockParamVelocity>(*this);
}

void BlockParamVelocity::saveBody(Sl::Saver& saver) const
{
    saveUserSection(saver);
    saveInitSection(saver);
    Sl::SaverGroup group("param_velocity", saver, 0);
    optionList().save(*this, saver);
}

void BlockParamVelocity::loadBody(Sl::Loader& loader)
{
    loadUserSection(loader);
    loadInitSection(loader);
    // No revision is examined here: the options are read for whatever version the group reports.
    Sl::LoaderGroup group(loader, 0);
    optionList().load(*this, loader);
}

} // namespace Plm
