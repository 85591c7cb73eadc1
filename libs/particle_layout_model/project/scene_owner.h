#pragma once

namespace Plm {

class ProjectResource;

namespace Preview2 {

// What holds a preview scene: the effect resource of the effect the scene shows.
class SceneOwner {
public:
    virtual ~SceneOwner() = default;

    virtual ProjectResource* resource() const = 0;
    // The scene changed; flags pass on to the resource's change notification.
    virtual void onSceneChanged(int flags) = 0;

protected:
    SceneOwner() = default;
    SceneOwner(const SceneOwner&) = default;
    SceneOwner& operator=(const SceneOwner&) = default;
};

} // namespace Preview2

} // namespace Plm
