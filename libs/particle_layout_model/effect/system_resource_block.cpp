/*
 * Holds one effect-level block for an effect and passes word of changes on to that effect. Until
 * the effect is set, resource gives null, isReflected gives false and changes go unreported.
 */
#include "particle_layout_model/effect/system_resource_block.h"

#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/effect/system.h"

namespace Plm {

SystemResourceBlock::SystemResourceBlock(std::unique_ptr<Block> block)
    : SystemResource(BlockType)
    , block_(std::move(block))
{
    // The block must not be null, as it is used at once.
    block_->setOwner(this);
}

SystemResourceBlock::~SystemResourceBlock() = default;

boost::uuids::uuid SystemResourceBlock::id() const
{
    return block_->id();
}

void SystemResourceBlock::rename(const std::string& name)
{
    name_ = name;
    // The name is kept here and not in the block, so the effect is told directly, with a touch
    // that is not deep.
    onBlockChanged(false);
}

bool SystemResourceBlock::isReflection() const
{
    return block_->reflSource().has_value();
}

bool SystemResourceBlock::isReflected() const
{
    return isReflected(*block_);
}

void SystemResourceBlock::separate()
{
    block_->clearReflSource();
}

ProjectResource* SystemResourceBlock::resource() const
{
    return system() ? system()->resource() : nullptr;
}

void SystemResourceBlock::onBlockChanged(bool deep)
{
    if (system()) {
        system()->touchDeep(deep);
    }
}

bool SystemResourceBlock::isReflected(const Block& block) const
{
    return system() && system()->isReflectedResource(block.id());
}

} // namespace Plm
