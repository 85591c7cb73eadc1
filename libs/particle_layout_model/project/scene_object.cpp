/*
 * Implements the objects of a preview scene: how they track changes and how they are stored.
 * Setters change a field and then call touch(), which renews the object's revision and tells the
 * scene. Saving writes a small record of type, id and revision and passes the body to a saver
 * looked up by that id and revision. Loading reads the record, creates the class its type code
 * selects and lets it read its body. Values are read back by position, so each load function must
 * follow the order of its save counterpart.
 */
#include "particle_layout_model/project/scene_object.h"

#include "particle_layout_model/graph/random_uuid.h"
#include "particle_layout_model/project/preview_scene.h"

#include "serializer/loader.h"
#include "serializer/revision_loader.h"
#include "serializer/revision_saver.h"
#include "serializer/saver.h"
#include "serializer/value_helpers.h"
#include "serializer/vector_serializers.h"

#include <cmath>

namespace Plm::Preview2 {

namespace {

// Revision 1 of the base group added visibility, 2 the rotation and 3 the lock. A further field
// needs a higher number, a write at the end of saveBase and a version check in loadBase.
constexpr uint32_t BaseRevision = 3;
// Revision 1 added the flag to the sequence group, and likewise to the video group below.
constexpr uint32_t SequenceRevision = 1;
constexpr uint32_t VideoRevision = 1;

// The angle in [0, 360).
float normalizedAngle(float degrees)
{
    // fmod keeps the sign of its argument: 725 gives 5, while -90 stays -90 and becomes 270 below.
    float angle = std::fmod(degrees, 360.0f);
    if (angle < 0.0f) {
        angle += 360.0f;
    }
    // A tiny negative remainder rounds up to 360; -0 becomes 0.
    if (angle >= 360.0f || angle == 0.0f) {
        angle = 0.0f;
    }
    return angle;
}

} // namespace

// A new object starts with random ids and no scene. loadSceneObject later replaces both ids with
// the stored ones.
SceneObject::SceneObject(SceneObjectType type)
    : type_(type)
    , id_(randomUuid())
    , revision_(randomUuid())
{
}

SceneObject::~SceneObject() = default;

void SceneObject::setPosition(const glm::vec3& position)
{
    position_ = position;
    touch();
}

void SceneObject::setRotation(float degrees)
{
    // fmod of an infinity is NaN, and NaN equals nothing, so without this check it would be stored
    // and every repeat would count as a change.
    if (!std::isfinite(degrees)) {
        return;
    }
    const float angle = normalizedAngle(degrees);
    // Compares the reduced angle, so setting 370 on an object at 10 keeps the revision.
    if (angle == rotation_) {
        return;
    }
    rotation_ = angle;
    touch();
}

void SceneObject::setVisible(bool visible)
{
    if (visible != visible_) {
        visible_ = visible;
        touch();
    }
}

void SceneObject::setLocked(bool locked)
{
    if (locked != locked_) {
        locked_ = locked;
        touch();
    }
}

void SceneObject::saveWithFactory(Sl::RevisionSaver& saver) const
{
    Sl::SaverGroup group("scene_object_factory", saver, 0);
    saver.writeUInt8("type", static_cast<uint8_t>(type_));
    Sl::saveUuid("id", saver, id_);
    Sl::saveUuid("revision", saver, revision_);
    // A null saver means the body is already held under this id and revision, so only the record
    // is written. A changed field therefore reaches the store only if the revision was renewed
    // too.
    if (std::shared_ptr<Sl::RevisionSaver> body = saver.objectSaver(id_, revision_)) {
        save(*body);
    }
}

// The revision is renewed first, so code reacting to the scene's notification already sees the new
// one. An object outside a scene just gets the new revision.
void SceneObject::touch()
{
    revision_ = randomUuid();
    if (scene_) {
        scene_->touch(0);
    }
}

void SceneObject::saveBase(Sl::Saver& saver) const
{
    Sl::SaverGroup group("scene_object", saver, BaseRevision);
    Sl::saveVec3("position", saver, position_);
    saver.writeBool(nullptr, visible_);
    saver.writeFloat(nullptr, rotation_);
    saver.writeBool(nullptr, locked_);
}

void SceneObject::loadBase(Sl::Loader& loader)
{
    Sl::LoaderGroup group(loader, BaseRevision);
    Sl::loadVec3(loader, position_);
    // Fields missing from older groups get these defaults. A version 1 group, for example,
    // supplies position and visibility and leaves the object unrotated and unlocked.
    visible_ = true;
    rotation_ = 0.0f;
    locked_ = false;
    if (group.version >= 1) {
        loader.readBool(&visible_);
    }
    if (group.version >= 2) {
        loader.readFloat(&rotation_);
    }
    if (group.version >= 3) {
        loader.readBool(&locked_);
    }
}

std::unique_ptr<SceneObject> loadSceneObject(Sl::RevisionLoader& loader)
{
    Sl::LoaderGroup group(loader, 0);
    uint8_t type = 0;
    loader.readUInt8(&type);
    boost::uuids::uuid id{};
    boost::uuids::uuid revision{};
    Sl::loadUuid(loader, id);
    Sl::loadUuid(loader, revision);
    std::unique_ptr<SceneObject> object;
    switch (static_cast<SceneObjectType>(type)) {
    case SceneObjectType::Picture:
        // Plain new is used because this default constructor is private: this function is a
        // friend, std::make_unique is not. SceneCurrentParticles has a public one.
        object.reset(new ScenePicture());
        break;
    case SceneObjectType::CurrentParticles:
        object = std::make_unique<SceneCurrentParticles>();
        break;
    case SceneObjectType::Video:
        object.reset(new SceneVideo());
        break;
    case SceneObjectType::Sequence:
        object.reset(new SceneSequence());
        break;
    // Takes the regular Particles code, 1, as well as unknown codes.
    default:
        object.reset(new SceneParticles());
        break;
    }
    std::shared_ptr<Sl::RevisionLoader> body = loader.objectLoader(id, revision);
    object->loadBody(*body);
    // Set directly, without touch(), so the loaded object keeps its stored identity and an
    // unchanged object saves under the same id and revision.
    object->id_ = id;
    object->revision_ = revision;
    return object;
}

SceneParticles::SceneParticles()
    : SceneObject(SceneObjectType::Particles)
{
}

SceneParticles::SceneParticles(boost::filesystem::path path)
    : SceneObject(SceneObjectType::Particles)
    , path_(std::move(path))
{
}

void SceneParticles::save(Sl::Saver& saver) const
{
    // The base group is closed when saveBase returns, so the subclass group follows it rather than
    // nesting inside it. The other subclasses use the same layout.
    saveBase(saver);
    Sl::SaverGroup group("particles", saver, 0);
    Sl::saveWString("path", saver, path_);
}

void SceneParticles::setPath(boost::filesystem::path path)
{
    path_ = std::move(path);
    touch();
}

void SceneParticles::loadBody(Sl::Loader& loader)
{
    loadBase(loader);
    Sl::LoaderGroup group(loader, 0);
    Sl::loadWString(loader, path_);
}

ScenePicture::ScenePicture()
    : SceneObject(SceneObjectType::Picture)
{
}

ScenePicture::ScenePicture(boost::filesystem::path path, const glm::vec2& size)
    : SceneObject(SceneObjectType::Picture)
    , size_(size)
    , path_(std::move(path))
{
}

void ScenePicture::save(Sl::Saver& saver) const
{
    saveBase(saver);
    Sl::SaverGroup group("picture", saver, 0);
    Sl::saveVec2("size", saver, size_);
    Sl::saveWString("path", saver, path_);
    saver.writeBool("rect_only", rectOnly_);
}

void ScenePicture::setSize(const glm::vec2& size)
{
    size_ = size;
    touch();
}

void ScenePicture::setPath(boost::filesystem::path path)
{
    path_ = std::move(path);
    touch();
}

void ScenePicture::setRectOnly(bool rectOnly)
{
    rectOnly_ = rectOnly;
    touch();
}

// The index is ignored because there is at most one file, and none is counted for a plain
// rectangle.
std::string ScenePicture::sceneFile(unsigned /*index*/) const
{
    return path_.string();
}

// Goes through setPath, so replacing a dependency also renews the revision. The rectangle setting
// stays as it is.
void ScenePicture::setSceneFile(unsigned /*index*/, const std::string& path)
{
    setPath(boost::filesystem::path(path));
}

// Fills the members directly instead of calling the setters, so loading neither renews the
// revision nor notifies a scene.
void ScenePicture::loadBody(Sl::Loader& loader)
{
    loadBase(loader);
    Sl::LoaderGroup group(loader, 0);
    Sl::loadVec2(loader, size_);
    Sl::loadWString(loader, path_);
    loader.readBool(&rectOnly_);
}

SceneSequence::SceneSequence()
    : SceneObject(SceneObjectType::Sequence)
{
}

SceneSequence::SceneSequence(boost::filesystem::path dirPath, const glm::vec2& size, float fps)
    : SceneObject(SceneObjectType::Sequence)
    , size_(size)
    , dirPath_(std::move(dirPath))
    , fps_(fps)
{
}

void SceneSequence::save(Sl::Saver& saver) const
{
    saveBase(saver);
    Sl::SaverGroup group("sequence", saver, SequenceRevision);
    Sl::saveVec2("size", saver, size_);
    Sl::saveWString("dir_path", saver, dirPath_);
    saver.writeFloat("fps", fps_);
    saver.writeBool(nullptr, flag_);
}

void SceneSequence::setSize(const glm::vec2& size)
{
    size_ = size;
    touch();
}

void SceneSequence::setDirPath(boost::filesystem::path path)
{
    dirPath_ = std::move(path);
    touch();
}

void SceneSequence::setFps(float fps)
{
    fps_ = fps;
    touch();
}

// Repeating the current value keeps the revision, so the body need not be stored again.
void SceneSequence::setFlag(bool flag)
{
    if (flag != flag_) {
        flag_ = flag;
        touch();
    }
}

// Reports the sequence's single path, whether it names an image or the folder, rather than listing
// the separate images.
std::string SceneSequence::sceneFile(unsigned /*index*/) const
{
    return dirPath_.string();
}

void SceneSequence::setSceneFile(unsigned /*index*/, const std::string& path)
{
    setDirPath(boost::filesystem::path(path));
}

void SceneSequence::loadBody(Sl::Loader& loader)
{
    loadBase(loader);
    Sl::LoaderGroup group(loader, SequenceRevision);
    Sl::loadVec2(loader, size_);
    Sl::loadWString(loader, dirPath_);
    loader.readFloat(&fps_);
    // Version 0 groups end after the frame rate, so sequences from them get the flag set.
    flag_ = true;
    if (group.version >= 1) {
        loader.readBool(&flag_);
    }
}

SceneVideo::SceneVideo()
    : SceneObject(SceneObjectType::Video)
{
}

SceneVideo::SceneVideo(boost::filesystem::path path, const glm::vec2& size)
    : SceneObject(SceneObjectType::Video)
    , size_(size)
    , path_(std::move(path))
{
}

void SceneVideo::save(Sl::Saver& saver) const
{
    saveBase(saver);
    Sl::SaverGroup group("video", saver, VideoRevision);
    Sl::saveVec2("size", saver, size_);
    Sl::saveWString("path", saver, path_);
    saver.writeBool(nullptr, flag_);
}

void SceneVideo::setSize(const glm::vec2& size)
{
    size_ = size;
    touch();
}

void SceneVideo::setPath(boost::filesystem::path path)
{
    path_ = std::move(path);
    touch();
}

void SceneVideo::setFlag(bool flag)
{
    if (flag != flag_) {
        flag_ = flag;
        touch();
    }
}

std::string SceneVideo::sceneFile(unsigned /*index*/) const
{
    return path_.string();
}

void SceneVideo::setSceneFile(unsigned /*index*/, const std::string& path)
{
    setPath(boost::filesystem::path(path));
}

void SceneVideo::loadBody(Sl::Loader& loader)
{
    loadBase(loader);
    Sl::LoaderGroup group(loader, VideoRevision);
    Sl::loadVec2(loader, size_);
    Sl::loadWString(loader, path_);
    // As with sequences, a version 0 group holds no flag and leaves it set.
    flag_ = true;
    if (group.version >= 1) {
        loader.readBool(&flag_);
    }
}

SceneCurrentParticles::SceneCurrentParticles()
    : SceneObject(SceneObjectType::CurrentParticles)
{
}

void SceneCurrentParticles::save(Sl::Saver& saver) const
{
    saveBase(saver);
    // The group has no fields but is still written, because loadBody opens a matching one.
    Sl::SaverGroup group("current_particles", saver, 0);
}

void SceneCurrentParticles::loadBody(Sl::Loader& loader)
{
    loadBase(loader);
    Sl::LoaderGroup group(loader, 0);
}

} // namespace Plm::Preview2
