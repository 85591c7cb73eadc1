#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/uuid/uuid.hpp>

#include <memory>

namespace Plm {
class Emitter;
class ProjectResourceHandler;
} // namespace Plm

namespace Ple {

// How a scene reaches the emitter it shows: by id in the loaded resource of a weakly held handler,
// at each call. GUI thread only.
class EmitterAccessor : private boost::noncopyable {
public:
    // Refers weakly to the handler (which may be null) and keeps a copy of its path.
    static std::shared_ptr<EmitterAccessor> create(const std::shared_ptr<Plm::ProjectResourceHandler>& handler,
                                                   const boost::uuids::uuid& emitterId);

    // The emitter of that id in the handler's loaded resource; null once the handler is gone, while
    // the resource is not loaded or when it holds no such emitter.
    Plm::Emitter* emitter() const;

    // The handler's path as it was at creation; kept after the handler is gone.
    const boost::filesystem::path& resourcePath() const { return resourcePath_; }
    const boost::uuids::uuid& emitterId() const { return emitterId_; }

private:
    EmitterAccessor(const std::shared_ptr<Plm::ProjectResourceHandler>& handler, const boost::uuids::uuid& emitterId);

    std::weak_ptr<Plm::ProjectResourceHandler> handler_;
    boost::filesystem::path resourcePath_;
    boost::uuids::uuid emitterId_;
};

} // namespace Ple
