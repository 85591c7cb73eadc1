/*
 * Holds the objects of a preview scene in a map by id and answers for their order through three id
 * lists: draw order, pictures and particles. The map is the truth. Whatever changes its contents,
 * loading included, calls syncLists so that the lists name objects the map has. Changes then take
 * a fresh revision, either quietly (most view settings) or through touch, which also tells the
 * owner. Saving writes id and revision first and the body through a saver asked for with that
 * pair, so a changed scene needs a new revision for its body to be written again.
 */
#include "particle_layout_model/project/preview_scene.h"

#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/project/scene_object.h"
#include "particle_layout_model/project/scene_owner.h"

#include "serializer/loader.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

namespace Plm::Preview2 {

namespace {

// A change to the body's layout needs a new number here, since save writes it and the loading
// constructor branches on the version it finds.
constexpr uint32_t Revision = 2;

} // namespace

Scene::Scene()
    : id_(randomUuid())
    , revision_(randomUuid())
{
    createLists();
}

Scene::Scene(Sl::RevisionLoader& loader)
{
    createLists();
    Sl::LoaderGroup group(loader, Revision);
    Sl::loadUuid(loader, id_);
    Sl::loadUuid(loader, revision_);
    // The body is looked up by id and revision, so both must have been read from the outer loader
    // first.
    std::shared_ptr<Sl::RevisionLoader> bodyLoader = loader.objectLoader(id_, revision_);
    Sl::RevisionLoader& body = *bodyLoader;
    Sl::loadVec2(body, viewPos_);
    body.readFloat(&viewScale_);
    body.readBool(&showGrid_);
    body.readUInt32(&backColor_);
    body.readBool(&snap_);
    // Version 0 bodies have one extra bool here and no stats flag, version 1 has both, version 2
    // the stats flag alone. The extra one must be skipped or later reads would be shifted.
    if (group.version <= 1) {
        body.skipBool();
    }
    showStats_ = true;
    if (group.version >= 1) {
        body.readBool(&showStats_);
    }
    Sl::LoaderGroup objectsGroup(body, 0);
    uint32_t count = 0;
    body.readUInt32(&count);
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<SceneObject> object = loadSceneObject(body);
        const Uuid id = object->id();
        // The first object with an id wins. A repeated one has been read in full by now, so the
        // loader stands at the next object.
        if (objects_.count(id) != 0) {
            continue;
        }
        object->setScene(this);
        objects_.emplace(id, std::move(object));
    }
    Sl::LoaderGroup orderGroup(body, 0);
    uint32_t orderCount = 0;
    body.readUInt32(&orderCount);
    for (uint32_t i = 0; i < orderCount; ++i) {
        Uuid id{};
        Sl::loadUuid(body, id);
        order_->appendUnique(id);
    }
    // Pictures and particles have no list of their own in the data; they are filled from the map
    // here, and order ids without an object go.
    syncLists();
}

Scene::~Scene() = default;

ProjectResource* Scene::resource() const
{
    return owner_ ? owner_->resource() : nullptr;
}

void Scene::touch(int flags)
{
    // Renewed first, so that the owner's callback already sees the new revision.
    renewRevision();
    if (owner_) {
        owner_->onSceneChanged(flags);
    }
}

bool Scene::addObject(std::unique_ptr<SceneObject> object)
{
    const Uuid id = object->id();
    if (objects_.count(id) != 0) {
        return false;
    }
    SceneObject& added = *object;
    objects_.emplace(id, std::move(object));
    syncLists();
    added.setScene(this);
    touch(0);
    return true;
}

bool Scene::removeObject(const Uuid& id)
{
    const auto found = objects_.find(id);
    if (found == objects_.end()) {
        return false;
    }
    objects_.erase(found);
    // Before touch: the lists look ids up with at(), which throws for the erased one if the owner
    // walks them.
    syncLists();
    touch(0);
    return true;
}

void Scene::setObjectOrder(uint32_t index, const boost::optional<Uuid>& anchor)
{
    order_->moveAfter(index, anchor);
    touch(0);
}

SceneObject* Scene::findObject(const Uuid& id) const
{
    const auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : found->second.get();
}

void Scene::setViewPos(const glm::vec2& pos)
{
    viewPos_ = pos;
    renewRevision();
}

void Scene::setViewScale(float scale)
{
    viewScale_ = scale;
    renewRevision();
}

void Scene::setShowGrid(bool show)
{
    showGrid_ = show;
    renewRevision();
}

void Scene::setBackColor(uint32_t color)
{
    backColor_ = color;
    touch(0);
}

void Scene::setSnap(bool snap)
{
    snap_ = snap;
    renewRevision();
}

void Scene::setShowStats(bool show)
{
    // An unchanged value keeps the revision, and with it the stored body.
    if (show == showStats_) {
        return;
    }
    showStats_ = show;
    renewRevision();
}

void Scene::forEachDependencyHolder(const std::function<void(ExternalDependencyHolder&)>& visit)
{
    if (!visit) {
        throw std::bad_function_call();
    }
    for (uint32_t i = 0; i < pictures_->size(); ++i) {
        visit(pictures_->get(i));
    }
    for (uint32_t i = 0; i < order_->size(); ++i) {
        SceneObject& object = order_->get(i);
        if (SceneVideo* video = object.asVideo()) {
            visit(*video);
        } else if (SceneSequence* sequence = object.asSequence()) {
            visit(*sequence);
        }
    }
}

void Scene::forEachDependencyHolder(const std::function<void(const ExternalDependencyHolder&)>& visit) const
{
    // The lambda below is never empty, so an empty visit must be caught here.
    if (!visit) {
        throw std::bad_function_call();
    }
    const_cast<Scene*>(this)->forEachDependencyHolder([&visit](ExternalDependencyHolder& holder) { visit(holder); });
}

void Scene::save(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group("p2scene", saver, Revision);
    Sl::saveUuid("id", saver, id_);
    Sl::saveUuid("rev", saver, revision_);
    std::shared_ptr<Sl::RevisionSaver> bodySaver = saver.objectSaver(id_, revision_);
    // Without a body saver the group ends after the two ids.
    if (!bodySaver) {
        return;
    }
    Sl::RevisionSaver& body = *bodySaver;
    Sl::saveVec2("view_pos", body, viewPos_);
    body.writeFloat("view_scale", viewScale_);
    body.writeBool("show_grid", showGrid_);
    body.writeUInt32("back_color", backColor_);
    body.writeBool("snap", snap_);
    body.writeBool(nullptr, showStats_);
    Sl::SaverGroup objectsGroup("objects", body, 0);
    body.writeUInt32("num_objects", static_cast<uint32_t>(objects_.size()));
    for (const auto& [id, object] : objects_) {
        object->saveWithFactory(body);
    }
    Sl::SaverGroup orderGroup("order", body, 0);
    body.writeUInt32("num_items", order_->size());
    for (const Uuid& id : order_->ids()) {
        Sl::saveUuid(nullptr, body, id);
    }
}

// Must come first in each constructor. The lookups dereference asPicture and asParticles
// unchecked, which holds as long as syncLists filters by the same tests.
void Scene::createLists()
{
    order_ = std::make_unique<IdList<SceneObject>>(&orderIds_,
                                                   [this](const Uuid& id) -> SceneObject& { return *objects_.at(id); });
    pictures_ = std::make_unique<IdList<ScenePicture>>(
        &pictureIds_, [this](const Uuid& id) -> ScenePicture& { return *objects_.at(id)->asPicture(); });
    particles_ = std::make_unique<IdList<SceneParticles>>(
        &particleIds_, [this](const Uuid& id) -> SceneParticles& { return *objects_.at(id)->asParticles(); });
}

// Drops ids that have no fitting object, then appends what is missing in map order. With objects
// a, b, c and the order c, x, a, the result is c, a, b: known places are kept.
void Scene::syncLists()
{
    const auto sync = [this](IdListBase& list, const std::function<bool(SceneObject&)>& test) {
        list.retainIf([this, &test](const Uuid& id) {
            const auto found = objects_.find(id);
            return found != objects_.end() && test(*found->second);
        });
        for (const auto& [id, object] : objects_) {
            if (test(*object)) {
                list.appendUnique(id);
            }
        }
    };
    sync(*order_, [](SceneObject&) { return true; });
    sync(*pictures_, [](SceneObject& object) { return object.asPicture() != nullptr; });
    sync(*particles_, [](SceneObject& object) { return object.asParticles() != nullptr; });
}

void Scene::renewRevision()
{
    revision_ = randomUuid();
}

} // namespace Plm::Preview2
