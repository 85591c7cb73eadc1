#pragma once

#include "particle_layout_model/graph/id_list.h"

#include <boost/core/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Sl {
class RevisionLoader;
class RevisionSaver;
} // namespace Sl

namespace Plm {

class ExternalDependencyHolder;
class ProjectResource;

namespace Preview2 {

class SceneObject;
class SceneOwner;
class SceneParticles;
class ScenePicture;

// The arrangement in which the preview shows an effect with pictures, sequences, videos and other
// effects, and the view settings of the preview. Owns its objects.
class Scene : private boost::noncopyable {
public:
    using Uuid = boost::uuids::uuid;
    using Objects = std::map<Uuid, std::unique_ptr<SceneObject>>;

    Scene();
    // Reads "p2scene" of revision 0 to 2.
    explicit Scene(Sl::RevisionLoader& loader);
    virtual ~Scene();

    SceneOwner* owner() const { return owner_; }
    void setOwner(SceneOwner* owner) { owner_ = owner; }
    // The owner's resource, or null without an owner.
    ProjectResource* resource() const;

    const Uuid& id() const { return id_; }
    const Uuid& revision() const { return revision_; }
    // New revision, then the owner is told with the flags.
    void touch(int flags);

    // Takes the object in and puts it at the back of the draw order. An object whose id the scene
    // holds already is refused and destroyed; returns whether it was added.
    bool addObject(std::unique_ptr<SceneObject> object);
    // Destroys the object with that id; an unknown id changes nothing. Returns whether it removed.
    bool removeObject(const Uuid& id);
    // Moves the object at that index of the draw order directly after the anchor, or to the front
    // without one.
    void setObjectOrder(uint32_t index, const boost::optional<Uuid>& anchor);

    const Objects& objects() const { return objects_; }
    SceneObject* findObject(const Uuid& id) const;
    // The draw order of all objects, and the pictures and other effects in that order.
    const IdList<SceneObject>& order() const { return *order_; }
    const IdList<ScenePicture>& pictures() const { return *pictures_; }
    const IdList<SceneParticles>& particles() const { return *particles_; }

    const glm::vec2& viewPos() const { return viewPos_; }
    float viewScale() const { return viewScale_; }
    bool showGrid() const { return showGrid_; }
    // ARGB, alpha in the top byte.
    uint32_t backColor() const { return backColor_; }
    bool snap() const { return snap_; }
    bool showStats() const { return showStats_; }
    // View settings renew the revision; only the background colour also tells the owner.
    void setViewPos(const glm::vec2& pos);
    void setViewScale(float scale);
    void setShowGrid(bool show);
    void setBackColor(uint32_t color);
    void setSnap(bool snap);
    void setShowStats(bool show);

    // The pictures in their order, then the videos and sequences in draw order.
    void forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit);
    void forEachDependencyHolder(const std::function<void(const ExternalDependencyHolder&)>& visit) const;

    // Group "p2scene", revision 2; the body once per (id, revision) in a revision store.
    void save(Sl::RevisionSaver& saver) const;

private:
    void createLists();
    void syncLists();
    void renewRevision();

    SceneOwner* owner_ = nullptr;
    Uuid id_{};
    Uuid revision_{};
    glm::vec2 viewPos_{0.0f, 0.0f};
    float viewScale_ = 1.0f;
    bool showGrid_ = true;
    uint32_t backColor_ = 0;
    bool snap_ = false;
    bool showStats_ = true;
    Objects objects_;
    std::vector<Uuid> orderIds_;
    std::vector<Uuid> pictureIds_;
    std::vector<Uuid> particleIds_;
    std::unique_ptr<IdList<SceneObject>> order_;
    std::unique_ptr<IdList<ScenePicture>> pictures_;
    std::unique_ptr<IdList<SceneParticles>> particles_;
};

} // namespace Preview2

} // namespace Plm
