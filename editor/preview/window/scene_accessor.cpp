/*
 * Reaches an effect's scene through its project handler, which is asked anew on each call, so no
 * scene pointer is kept that could go stale.
 */
#include "preview/window/scene_accessor.h"

#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"
#include "particle_layout_model/project/project_resource_system.h"

namespace Ple {

Preview2SceneAccessorFromSystemResource::Preview2SceneAccessorFromSystemResource(Plm::ProjectResourceHandler* handler)
    : handler_(handler)
{
}

Plm::Preview2::Scene* Preview2SceneAccessorFromSystemResource::scene() const
{
    // Both a handler without a resource and a resource that is no system give null.
    Plm::ProjectResource* resource = handler_->resource();
    Plm::ProjectResourceSystem* system = resource ? resource->asSystemResource() : nullptr;
    return system ? &system->scene() : nullptr;
}

const boost::filesystem::path& Preview2SceneAccessorFromSystemResource::resourcePath() const
{
    return handler_->path();
}

} // namespace Ple
