#pragma once

#include <boost/core/noncopyable.hpp>
#include <boost/filesystem/path.hpp>

#include <memory>

namespace Plm {
class ProjectResourceHandler;
class System;
} // namespace Plm

namespace Ple {

// How the effect windows reach an open effect: through the loaded resource of a weakly held
// handler, at each call. GUI thread only.
class SystemAccessor : private boost::noncopyable {
public:
    // Refers weakly to the handler (which may be null) and keeps a copy of its path.
    explicit SystemAccessor(const std::shared_ptr<Plm::ProjectResourceHandler>& handler);

    // The effect of the handler's loaded resource; null once the handler is gone, while the
    // resource is not loaded or when it is no effect.
    Plm::System* system() const;
    // The handler's path; kept after the handler is gone.
    const boost::filesystem::path& resourcePath() const { return resourcePath_; }

private:
    std::weak_ptr<Plm::ProjectResourceHandler> handler_;
    boost::filesystem::path resourcePath_;
};

} // namespace Ple
