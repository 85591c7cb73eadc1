/*
 * Resolves a reference path to the effect, emitter or block held there, narrowing in steps that
 * each pass null on. The results are borrowed pointers into the resource, so they must not be
 * deleted or kept beyond it.
 */
#include "particle_layout_model/reflection/resource_map.h"

#include "particle_layout_model/project/project_resource_block.h"
#include "particle_layout_model/project/project_resource_emitter.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"

namespace Plm {

namespace {

// Null covers an unknown path, an empty handler entry and a handler without a resource. Keys match
// element by element, so "a/./b" does not find "a/b".
ProjectResource* resourceAt(const ResourceMap& resources, const boost::filesystem::path& path)
{
    const auto found = resources.find(path);
    return found != resources.end() && found->second ? found->second->resource() : nullptr;
}

} // namespace

System* findSystemAt(const ResourceMap& resources, const boost::filesystem::path& path)
{
    ProjectResource* resource = resourceAt(resources, path);
    ProjectResourceSystem* systemResource = resource ? resource->asSystemResource() : nullptr;
    return systemResource ? &systemResource->system() : nullptr;
}

Emitter* findEmitterAt(const ResourceMap& resources, const boost::filesystem::path& path)
{
    ProjectResource* resource = resourceAt(resources, path);
    ProjectResourceEmitter* emitterResource = resource ? resource->asEmitterResource() : nullptr;
    // The emitter comes as a pointer, so a null one reaches the caller unchanged.
    return emitterResource ? emitterResource->emitter() : nullptr;
}

Block* findBlockAt(const ResourceMap& resources, const boost::filesystem::path& path)
{
    ProjectResource* resource = resourceAt(resources, path);
    ProjectResourceBlock* blockResource = resource ? resource->asBlockResource() : nullptr;
    return blockResource ? &blockResource->block() : nullptr;
}

} // namespace Plm
