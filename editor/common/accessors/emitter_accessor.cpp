/*
 * Finds an emitter by id in whatever resource the handler has loaded at the time of the call, so a
 * reload needs no notice to the accessor.
 */
#include "common/accessors/emitter_accessor.h"

#include "particle_layout_model/project/project_resource.h"
#include "particle_layout_model/project/project_resource_handler.h"

namespace Ple {

EmitterAccessor::EmitterAccessor(const std::shared_ptr<Plm::ProjectResourceHandler>& handler,
                                 const boost::uuids::uuid& emitterId)
    : handler_(handler)
    , resourcePath_(handler ? handler->path() : boost::filesystem::path())
    , emitterId_(emitterId)
{
}

std::shared_ptr<EmitterAccessor> EmitterAccessor::create(const std::shared_ptr<Plm::ProjectResourceHandler>& handler,
                                                         const boost::uuids::uuid& emitterId)
{
    // std::make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<EmitterAccessor>(new EmitterAccessor(handler, emitterId));
}

Plm::Emitter* EmitterAccessor::emitter() const
{
    // Each missing link, be it handler, resource or emitter, ends in null.
    const std::shared_ptr<Plm::ProjectResourceHandler> handler = handler_.lock();
    const Plm::ProjectResource* resource = handler ? handler->resource() : nullptr;
    return resource ? resource->findEmitter(emitterId_) : nullptr;
}

} // namespace Ple
