#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Plm {
class ProjectResourceHandler;
class SystemResource;
} // namespace Plm

namespace Ple {

// How the effect tree reaches one entry of an open effect (an emitter or a block resource): by id
// in the effect of a weakly held handler's loaded resource, at each call. GUI thread only.
class SystemResourceAccessor : private boost::noncopyable {
public:
    // Refers weakly to the handler (which may be null) and keeps a copy of its path.
    SystemResourceAccessor(const std::shared_ptr<Plm::ProjectResourceHandler>& handler, const boost::uuids::uuid& id);

    // The effect's entry of that id; null once the handler is gone, while the resource is not
    // loaded, when it is no effect or when the effect holds no such entry.
    Plm::SystemResource* systemResource() const;
    // The handler's path; kept after the handler is gone.
    const boost::filesystem::path& resourcePath() const { return resourcePath_; }
    const boost::uuids::uuid& id() const { return id_; }

private:
    std::weak_ptr<Plm::ProjectResourceHandler> handler_;
    boost::filesystem::path resourcePath_;
    boost::uuids::uuid id_;
};

} // namespace Ple
