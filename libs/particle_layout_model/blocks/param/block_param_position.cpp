/*
 * Adds one boolean option to the vec3 user parameter and carries it through construction, copying,
 * reflection and storage. The inherited part is handled first in each of these. The stored form is
 * the user section, the init section and then a section for the option, and loading must follow
 * that same order.
 */
#include "particle_layout_model/blocks/param/block_param_position.h"

#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

namespace {
// Stamped on the option's own group; the check in loadBody looks at the init section's revision
// instead.
constexpr uint32_t OptionsRevision = 1;
}

BlockParamPosition::BlockParamPosition()
{
    applyRot_.initialise(true, ExternalMode::Internal);
}

BlockParamPosition::BlockParamPosition(LoadTag tag)
    : BlockKindExport(tag)
{
}

BlockParamPosition::BlockParamPosition(const BlockParamPosition& other)
    : BlockKindExport(other)
{
    applyRot_.copyFrom(other.applyRot_);
}

std::unique_ptr<BlockParamPosition> BlockParamPosition::create()
{
    return std::make_unique<BlockParamPosition>();
}

const utils::HashedString& BlockParamPosition::staticFactoryName()
{
    static const utils::HashedString name("param_position");
    return name;
}

void BlockParamPosition::syncReflection(const ReflectionSources& sources)
{
    BlockParamUserTyped::syncReflection(sources);
    mergeReflectedProp(*this, sources, &BlockParamPosition::applyRot_);
}

std::unique_ptr<Block> BlockParamPosition::clone() const
{
    return std::make_unique<BlockParamPosition>(*this);
}

void BlockParamPosition::saveBody(Sl::Saver& saver) const
{
    saveUserSection(saver);
    saveInitSection(saver);
    Sl::SaverGroup group("param_position", saver, OptionsRevision);
    applyRot_.save("apply_rot", saver);
}

void BlockParamPosition::loadBody(Sl::Loader& loader)
{
    loadUserSection(loader);
    loadInitSection(loader);
    // The revision was set by loadInitSection just above, so this test cannot move before it. With
    // 0 the option is not read at all; with 1 the code goes on to the third section.
    if (storedRevision().value_or(0) < 1) {
        // initialise() takes a mode along with the value, so the current mode is read first and
        // handed back.
        const bool external = applyRot_.isExternal();
        applyRot_.initialise(true, external ? ExternalMode::External : ExternalMode::Internal);
        return;
    }
    Sl::LoaderGroup group(loader, OptionsRevision);
    applyRot_.load(loader);
}

} // namespace Plm
