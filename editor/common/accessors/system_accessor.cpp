/*
 * Reaches an open effect through a chain of null checks: handler, loaded resource, effect
 * resource.
 */
#include "common/accessors/system_accessor.h"

#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"

namespace Ple {

SystemAccessor::SystemAccessor(const std::shared_ptr<Plm::ProjectResourceHandler>& handler)
    : handler_(handler)
    , resourcePath_(handler ? handler->path() : boost::filesystem::path())
{
}

Plm::System* SystemAccessor::system() const
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = handler_.lock();
    Plm::ProjectResource* resource = handler ? handler->resource() : nullptr;
    Plm::ProjectResourceSystem* effect = resource ? resource->asSystemResource() : nullptr;
    // The address lies inside the loaded resource, so it must be asked for again after an unload
    // or reload.
    return effect ? &effect->system() : nullptr;
}

} // namespace Ple
