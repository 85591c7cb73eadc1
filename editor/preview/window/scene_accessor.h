#pragma once

#include <boost/filesystem/path.hpp>

namespace Plm {
class ProjectResourceHandler;
namespace Preview2 {
class Scene;
}
} // namespace Plm

namespace Ple {

// How the preview sees the scene of the effect being edited.
class Preview2SceneAccessor {
public:
    virtual ~Preview2SceneAccessor() = default;
    // The effect's scene, not owned; null while the effect is not loaded.
    virtual Plm::Preview2::Scene* scene() const = 0;
    // The effect's resource file.
    virtual const boost::filesystem::path& resourcePath() const = 0;
};

// The scene of an effect resource reached through its handler, which the project keeps alive
// while the effect is being edited.
class Preview2SceneAccessorFromSystemResource final : public Preview2SceneAccessor {
public:
    explicit Preview2SceneAccessorFromSystemResource(Plm::ProjectResourceHandler* handler);

    Plm::Preview2::Scene* scene() const override;
    const boost::filesystem::path& resourcePath() const override;

private:
    Plm::ProjectResourceHandler* handler_;
};

} // namespace Ple
