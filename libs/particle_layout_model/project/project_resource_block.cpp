/*
 * Wraps a single block as a project resource and acts as that block's owner. Both constructors and
 * load() finish by making the resource the owner, so that onBlockChanged() can hand the block's
 * changes on to the resource. Path, dependency and reflection requests go straight to the block,
 * which must not be null because no method tests for it. What saveBody() writes, readBody() has to
 * read back in the same order.
 */
#include "particle_layout_model/project/project_resource_block.h"

#include "particle_layout_model/blocks/block_registry.h"
#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/project/enum_resource_type.h"
#include "particle_layout_model/project/project_resource_handler.h"

#include "serializer/loader.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"

namespace Plm {

namespace {

constexpr uint32_t Type = static_cast<uint32_t>(EnumResourceType::Block);

} // namespace

// Bases are initialised before members, so the id is read while the parameter still holds the
// block, ahead of the move into block_.
ProjectResourceBlock::ProjectResourceBlock(std::unique_ptr<Block> block)
    : ProjectResource(Type, block->id())
    , block_(std::move(block))
{
    block_->setOwner(this);
}

ProjectResourceBlock::ProjectResourceBlock(Sl::RevisionLoader& loader)
    : ProjectResource(Type, loader)
    , block_(readBody(loader))
{
    block_->setOwner(this);
}

ProjectResourceBlock::~ProjectResourceBlock() = default;

const ProjectResource::Uuid& ProjectResourceBlock::blockRevision() const
{
    return block_->revision();
}

void ProjectResourceBlock::collectExternalPaths(std::vector<boost::filesystem::path>& paths) const
{
    block_->addReflSourcePath(paths);
}

void ProjectResourceBlock::renameExternalPath(const boost::filesystem::path& oldPath,
                                              const boost::filesystem::path& newPath)
{
    block_->replaceReflSourcePath(oldPath, newPath);
}

void ProjectResourceBlock::forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit)
{
    visit(*block_);
}

void ProjectResourceBlock::forEachDependencyHolderConst(
    const std::function<void(const ExternalDependencyHolder&)>& visit) const
{
    visit(*block_);
}

Emitter* ProjectResourceBlock::findEmitter(const Uuid& /*id*/) const
{
    return nullptr;
}

// Compares one id and searches nothing, so an id other than that of the held block gives null.
Block* ProjectResourceBlock::findBlock(const Uuid& id) const
{
    return block_->id() == id ? block_.get() : nullptr;
}

bool ProjectResourceBlock::isReflection() const
{
    return block_->reflSource().has_value();
}

void ProjectResourceBlock::syncReflection(const ResourceMap& resources)
{
    // Stays null when the block has no source path, when the map lacks that path, or when the
    // entry has no block resource. updateReflection() is called in these cases too, with a null
    // source.
    const Block* source = nullptr;
    const boost::optional<ReflSource>& reflSource = block_->reflSource();
    if (reflSource && reflSource->path) {
        const auto found = resources.find(*reflSource->path);
        if (found != resources.end() && found->second && found->second->resource()) {
            if (const ProjectResourceBlock* blockResource = found->second->resource()->asBlockResourceConst()) {
                source = &blockResource->block();
            }
        }
    }
    block_->updateReflection(nullptr, nullptr, source);
}

void ProjectResourceBlock::separateFromReflection(const ResourceMap& /*resources*/)
{
    block_->clearReflSource();
}

void ProjectResourceBlock::load(Sl::RevisionLoader& loader)
{
    // Reads into a local first: if the read throws, block_ still holds the old block with its
    // owner set.
    std::unique_ptr<Block> block = readBody(loader);
    block_ = std::move(block);
    block_->setOwner(this);
}

void ProjectResourceBlock::saveBody(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group("proj_resource_block", saver, 0);
    block_->save(saver);
}

void ProjectResourceBlock::onBlockChanged(bool deep)
{
    notifyChanged(deep);
}

bool ProjectResourceBlock::isReflected(const Block& /*block*/) const
{
    return false;
}

std::unique_ptr<Block> ProjectResourceBlock::readBody(Sl::RevisionLoader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    return loadBlock(loader);
}

} // namespace Plm
