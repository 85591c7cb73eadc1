#include "particle_layout_model/emitter/emitter.h"

#include "particle_layout_model/graph/block.h"
#include "particle_layout_model/effect/system.h"

#include <algorithm>

namespace Plm {

void Emitter::clearReflectionsOf(const Uuid& blockId)
{
    for (const auto& [id, block] : blocks_) {
        const boost::optional<ReflSource>& source = block->reflSource();
        if (source && source->id && *source->id == blockId
            && std::find(reflBlocks_.begin(), reflBlocks_.end(), id) == reflBlocks_.end()) {
            block->setReflSource(boost::none);
        }
    }
}

void Emitter::setReflectionSource(const boost::optional<ReflSource>& source)
{
    reflSource_ = source && !source->isEmpty() ? source : boost::none;
    renewRevisions();
    notify(false, false);
}

void Emitter::separate()
{
    reflSource_ = boost::none;
    links_.insert(links_.begin(), reflLinks_.begin(), reflLinks_.end());
    reflLinks_.clear();
    reflBlocks_.clear();
    renewRevisions();
    notify(false, false);
}

bool Emitter::isReflected(const Block& block) const
{
    return std::find(reflBlocks_.begin(), reflBlocks_.end(), block.id()) != reflBlocks_.end();
}

bool Emitter::isReflectedBy(const Uuid& target) const
{
    std::vector<Uuid> visited;
    return isReflectedBy(target, visited);
}

bool Emitter::isReflectedBy(const Uuid& target, std::vector<Uuid>& visited) const
{
    const System* effect = system();
    if (!effect) {
        return false;
    }
    visited.push_back(id_);
    const IdList<Emitter>& emitters = effect->emitters();
    for (const Emitter& other : emitters) {
        if (&other == this || !other.reflSource_ || !other.reflSource_->id || *other.reflSource_->id != id_) {
            continue;
        }
        if (other.id_ == target) {
            return true;
        }
        if (std::find(visited.begin(), visited.end(), other.id_) == visited.end()
            && other.isReflectedBy(target, visited)) {
            return true;
        }
    }
    return false;
}

void Emitter::collectExternalPaths(std::vector<boost::filesystem::path>& paths) const
{
    if (reflSource_ && reflSource_->path && std::find(paths.begin(), paths.end(), *reflSource_->path) == paths.end()) {
        paths.push_back(*reflSource_->path);
    }
    for (Block& block : allBlocks()) {
        block.addReflSourcePath(paths);
    }
}

void Emitter::renameExternalPath(const boost::filesystem::path& oldPath, const boost::filesystem::path& newPath)
{
    if (reflSource_ && reflSource_->path && *reflSource_->path == oldPath) {
        reflSource_ = ReflSource{newPath, boost::none};
        renewRevisions();
        notify(false, false);
        return;
    }
    for (Block& block : allBlocks()) {
        block.replaceReflSourcePath(oldPath, newPath);
    }
}

} // namespace Plm
