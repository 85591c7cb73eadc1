#include "particle_layout_model/blocks/param/block_param_position.h"

#include "particle_layout_model/export/emitter_export_validity_checker.h"
#include "particle_layout_model/export/emitter_export_writer_base.h"
#include "particle_layout_model/reflection/reflection_sources.h"

#include "serializer/loader.h"
#include "serializer/saver.h"
#include "utils/hash/hashed_string.h"

namespace Plm {

namespace {
constexpr uint32_t OptionsRevision = 1;
}

BlockParamPosition::BlockParamPosition()
{
    applyRot_.initialise(true, ExternalMode::Internal);
}

BlockParamPosition::BlockParamPosition(LoadTag tag)
    : BlockParamUserTyped(tag)
{
}

BlockParamPosition::BlockParamPosition(const BlockParamPosition& other)
    : BlockParamUserTyped(other)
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

bool BlockParamPosition::checkExport(EmitterExportValidityChecker& checker) const
{
    return checker.checkParamPosition(*this);
}

void BlockParamPosition::writeExport(EmitterExportWriterBase& writer, unsigned int key) const
{
    writer.writeBlock(*this, key);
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
    if (storedRevision().value_or(0) < 1) {
        const bool external = applyRot_.isExternal();
        applyRot_.initialise(true, external ? ExternalMode::External : ExternalMode::Internal);
        return;
    }
    Sl::LoaderGroup group(loader, OptionsRevision);
    applyRot_.load(loader);
}

} // namespace Plm
