/*
 * Looks up one entry of an effect by id, passing from the handler to its loaded resource and on to
 * the effect at every call, so that no pointer into the model is kept between calls.
 */
#include "common/accessors/system_resource_accessor.h"

#include "particle_layout_model/effect/system.h"
#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"

namespace Ple {

SystemResourceAccessor::SystemResourceAccessor(const std::shared_ptr<Plm::ProjectResourceHandler>& handler,
                                               const boost::uuids::uuid& id)
    : handler_(handler)
    , resourcePath_(handler ? handler->path() : boost::filesystem::path())
    , id_(id)
{
}

Plm::SystemResource* SystemResourceAccessor::systemResource() const
{
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = handler_.lock();
    Plm::ProjectResource* resource = handler ? handler->resource() : nullptr;
    Plm::ProjectResourceSystem* effect = resource ? resource->asSystemResource() : nullptr;
    // Two different cases give the same null: no effect to search, or no entry of this id in it.
    return effect ? effect->system().findSystemResource(id_) : nullptr;
}

} // namespace Ple
